# The stub itself: sfxstub.exe, a PE32 GUI program for i686 with its own entry point, the
# dialog and icon resources, kernel32/user32/gdi32 only and no run-time library.
enable_language(RC)

# The stub's code generation (cmake/stub-code-flags.cmake says why each flag): the flags of its
# code, then the i686 target's own.
set(SFX_STUB_SIZE_FLAGS ${SFX_STUB_CODE_FLAGS} ${SFX_STUB_TARGET_FLAGS})
# sfx_stub_image(TARGET LINK_OPTIONS...): one link of the stub, with the rules below.
function(sfx_stub_image target)
  add_executable(${target} WIN32 ${CMAKE_SOURCE_DIR}/shell/entry_point.cpp ${CMAKE_SOURCE_DIR}/shell/stub.rc)
  target_link_libraries(${target} PRIVATE stubcore_win)
  sfx_freestanding_program(${target} StubStart)
  set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
  target_compile_options(${target} PRIVATE ${SFX_STUB_SIZE_FLAGS})
  # The link-time compilation gets the same code generation rules as the compile.
  target_link_options(${target} PRIVATE ${SFX_FREESTANDING_FLAGS} ${SFX_STUB_SIZE_FLAGS} -Wl,--gc-sections
                      -Wl,-Map,${SFX_BIN_DIR}/${target}.map ${ARGN})
  # Large-address-aware: a package maps whole into the address space, so under WoW64 a 32-bit
  # process with 4 GiB of it can install one nearly twice as large. Every size and offset the
  # stub keeps is below 2 GiB and counted in unsigned or range-checked arithmetic, and no
  # pointer is ever compared or shifted as a signed number (ARCHITECTURE.md, the audit).
  target_link_options(${target} PRIVATE -Wl,--large-address-aware)
  # Three sections instead of seven (cmake/sfxstub.ld says which and why).
  target_link_options(${target} PRIVATE -Wl,-T,${CMAKE_SOURCE_DIR}/cmake/sfxstub.ld)
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/sfxstub.ld
                        RULE_LAUNCH_LINK ${CMAKE_SOURCE_DIR}/cmake/stub_link.sh)
  # What ld cannot be told to write: the base relocation directory (the relocations end .text),
  # a shorter MS-DOS message, read-only resources (cmake/finish_stub_image.py).
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/finish_stub_image.py $<TARGET_FILE:${target}>
            ${SFX_BIN_DIR}/${target}.map
    VERBATIM)
  if(SFX_WERROR)
    target_link_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# windres reads these files; the build does not see that without being told.
set_source_files_properties(${CMAKE_SOURCE_DIR}/shell/stub.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/shell/stub.manifest;${CMAKE_SOURCE_DIR}/shell/icons/stub.ico")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set_target_properties(stubcore_win PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
target_compile_options(stubcore_win PRIVATE ${SFX_STUB_SIZE_FLAGS})
sfx_stub_image(sfxstub)
# The same stub linked for another base address, for the test that proves the relocations:
# every 4-byte word that differs between the two links must be one the relocations name, by
# exactly the difference of the bases, and every word they name must differ so. Wine maps a
# program at its preferred address, so no run under it exercises them.
sfx_stub_image(sfxstub_rebased -Wl,--image-base,0x20000000)

