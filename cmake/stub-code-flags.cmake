# How the stub's own code is compiled, in one place: the stub's build (cmake/windows.cmake,
# cmake/windows-stub.cmake) takes all of it; stub_run_bench, which times that code natively in
# the stand-in, takes the flags that are not the i686 target's (cmake/native-tests.cmake).

# No C or C++ run-time: nothing may pull in memcpy/memset, exceptions, RTTI or unwinding.
set(SFX_FREESTANDING_FLAGS
  -Os -ffreestanding -fno-builtin -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
  -fno-tree-loop-distribute-patterns -fno-threadsafe-statics)

# Every byte counts (the goal is 16 KiB):
# - link-time optimisation over the whole stub, which drops unreferenced routines itself: so
#   no -ffunction-sections, whose one section per routine the assembler pads to 4 bytes;
# - arguments pushed rather than stored into a reserved area, which needs no stack probes:
#   frames over 2 KB fail the build instead (big buffers belong in process-wide arrays);
# - the stack kept at the 4-byte alignment that 32-bit Windows guarantees anyway, and data
#   at its ABI alignment (not padded to 32 bytes per string);
# - no compiler identification strings in .rdata;
# - -Oz rather than -Os (constants loaded in fewer bytes, fewer inlined copies) and no frame
#   pointer, which this target otherwise keeps in every routine: about 430 bytes together;
#   the run's pace is its 50 ms timer, not the code's speed;
# - no if-conversion (conditional moves and set-on-condition sequences in place of a branch)
#   and no loop header copying (a loop's test duplicated before its first pass): both buy
#   speed with bytes even under -Oz, about 110 here together;
# - no shrink-wrapping (a prologue moved past the early exits), loop-invariant motion, code
#   sinking into the paths that use it, or caller-saved registers kept across calls with a
#   save and restore around them: speed measures that cost bytes here; and no tail merging
#   of identical statement sequences, which came out 20 bytes larger. About 250 together,
#   with the process-wide values in one block (common/state.h);
# - no splitting of aggregate arguments into scalars between routines (ipa-sra), register
#   allocation over every loop region at once rather than loop by loop, and no forward
#   propagation or scalar-evolution constant propagation: about 40 bytes together, each
#   measured against the build without it.
# Not -fdata-sections: on this target it puts zero-filled arrays into initialised .data$
# sections, which take room in the file.
set(SFX_STUB_CODE_FLAGS
  -Oz -fomit-frame-pointer -fno-if-conversion -fno-tree-ch -fno-shrink-wrap -fno-move-loop-invariants
  -fno-tree-sink -fno-caller-saves -fno-tree-tail-merge -fno-ipa-sra -fira-region=all -fno-forward-propagate
  -fno-tree-scev-cprop -fno-ident -malign-data=abi)
# The i686 target's own: arguments pushed, the 4-byte stack, no stack probes.
set(SFX_STUB_TARGET_FLAGS
  -mpreferred-stack-boundary=2 -mno-accumulate-outgoing-args -mno-stack-arg-probe -Wframe-larger-than=2048)
