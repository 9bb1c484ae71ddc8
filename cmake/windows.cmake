# Windows build (MinGW-w64, i686): the stub and the small Windows programs the tests use.
include(cmake/warnings.cmake)
option(SFX_WERROR "Treat warnings as errors" OFF)

include(cmake/stub-code-flags.cmake)

add_library(stubcore_win STATIC ${STUB_SOURCES})
target_compile_options(stubcore_win PRIVATE ${SFX_FREESTANDING_FLAGS})
target_include_directories(stubcore_win PUBLIC ${CMAKE_SOURCE_DIR})
# The stub's pace is its dialog's 50 ms timer and every byte of its code is in every package:
# the decoder, CRC-32 and the trailer sums are built without their speed paths (`#if !SFX_SMALL_CODE`).
target_compile_definitions(stubcore_win PUBLIC SFX_SMALL_CODE=1)
# Its process-wide values in one block reached through a base register (common/state.h says why).
target_compile_definitions(stubcore_win PUBLIC SFX_SHARED_BLOCK=1)
# Its calls to Windows through the import slots in that block, under their own names
# (common/import_calls.h), in every source file. A call that still went to an import library's
# routine would bring that library's import table in: the stub's checks fail on it.
target_compile_options(stubcore_win PUBLIC -include ${CMAKE_SOURCE_DIR}/common/import_calls.h)
sfx_warnings(stubcore_win)

# Link options of every freestanding program: own entry point, three system libraries,
# libgcc for the compiler's helper routines only.
function(sfx_freestanding_program target entry)
  target_compile_options(${target} PRIVATE ${SFX_FREESTANDING_FLAGS})
  # No link time stamp in the header: the same sources give the same program (make dist).
  target_link_options(${target} PRIVATE -nostdlib -s -Wl,--subsystem,windows -Wl,--no-insert-timestamp
                      -Wl,-e,_${entry} -Wl,--enable-stdcall-fixup)
  target_link_libraries(${target} PRIVATE kernel32 user32 gdi32 gcc)
  sfx_warnings(${target})
endfunction()

file(GLOB WINDOWS_CMAKE_PARTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/windows-*.cmake)
foreach(part IN LISTS WINDOWS_CMAKE_PARTS)
  include(${part})
endforeach()
