# The stub itself: sfxstub.exe, a PE32 GUI program for i686 with its own entry point, the
# dialog and icon resources, kernel32/user32/gdi32 only and no run-time library.
enable_language(RC)

add_executable(sfxstub WIN32 ${CMAKE_SOURCE_DIR}/shell/entry_point.cpp ${CMAKE_SOURCE_DIR}/shell/stub.rc)
target_link_libraries(sfxstub PRIVATE stubcore_win)
sfx_freestanding_program(sfxstub StubStart)

# Every byte counts: unreferenced routines are dropped (not data: -fdata-sections would put
# zero-filled arrays into initialised .data$ sections on this target and grow the file), and no compiler
# identification strings are kept in .rdata. The link map lets the tests show what was
# pulled in, and from which library.
target_compile_options(stubcore_win PRIVATE -ffunction-sections -fno-ident -malign-data=abi -mpreferred-stack-boundary=2 -mno-accumulate-outgoing-args -mno-stack-arg-probe -Wframe-larger-than=2048)
target_compile_options(sfxstub PRIVATE -ffunction-sections -fno-ident -malign-data=abi -mpreferred-stack-boundary=2 -mno-accumulate-outgoing-args -mno-stack-arg-probe -Wframe-larger-than=2048)
target_link_options(sfxstub PRIVATE -Wl,--gc-sections -Wl,-Map,${SFX_BIN_DIR}/sfxstub.map)
