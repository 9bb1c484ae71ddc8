# sfx.exe: the sfx command as a 64-bit Windows console program. The installer's code runs
# against the stand-in here too (so message boxes become terminal questions and a package is
# read as the running module, exactly as on Linux); only the host's file system, clock and
# console underneath it are Windows' own (win32/host_fs_windows.cpp).
include(cmake/warnings.cmake)
option(SFX_WERROR "Treat warnings as errors" OFF)

# The real <windows.h> must not meet the stand-in's: the Win32 side of the host layer is a
# library of its own, without the stand-in's include directory.
add_library(hostfs STATIC win32/host_fs_windows.cpp)
target_include_directories(hostfs PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(hostfs PRIVATE WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
target_link_libraries(hostfs PUBLIC shell32)
sfx_warnings(hostfs)

set(SFX_HOST_FS_EXCLUDE "win32/host_fs_(posix|windows)\\.cpp$")
include(cmake/tool-targets.cmake)
# Signatures are read with Windows' own crypto API (crypt32), which Windows keeps up to date:
# Debian's MinGW-w64 packages have no OpenSSL. It needs the real <windows.h> too.
add_library(pkcs7crypt32 STATIC tools/pkcs7_crypt32.cpp)
target_include_directories(pkcs7crypt32 PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(pkcs7crypt32 PRIVATE WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
target_link_libraries(pkcs7crypt32 PUBLIC crypt32)
sfx_warnings(pkcs7crypt32)
target_link_libraries(sfx PRIVATE pkcs7crypt32)
# The tool decodes and checks whole packages: the speed paths of the decoder, CRC-32 and the
# trailer sums, as in sfx.
target_compile_definitions(stubcore PUBLIC SFX_SMALL_CODE=0)
target_link_libraries(stubcore PUBLIC hostfs)
# One file to copy: the C++ library and the threads library linked in, no DLLs beside it. No
# link time stamp in the header: the same sources give the same sfx.exe (make dist).
target_link_options(sfx PRIVATE -static -s -Wl,--no-insert-timestamp)

# Its manifest and version resource (tools/sfx.rc), the version from VERSION.
enable_language(RC)
target_sources(sfx PRIVATE ${CMAKE_SOURCE_DIR}/tools/sfx.rc)
set_source_files_properties(${CMAKE_SOURCE_DIR}/tools/sfx.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_SOURCE_DIR}/tools/sfx.manifest;${CMAKE_BINARY_DIR}/generated/tools/sfx_version.h")
# No thread_local object with a destructor: MinGW's run-time frees their storage before it
# runs their destructors when a thread ends, so a packing thread's exit can free garbage and
# crash sfx.exe. Every such object registers its destructor through __cxa_thread_atexit;
# wrapping that name, with no wrapper defined, makes any use of it a link error.
target_link_options(sfx PRIVATE -Wl,--wrap=__cxa_thread_atexit)

# The end-to-end runs of sfx.exe name a folder by its short (8.3) form, which only Windows (or
# Wine) can tell.
add_executable(short_name ${CMAKE_SOURCE_DIR}/tests/programs/short_name/short_name.cpp)
target_link_libraries(short_name PRIVATE shell32)
target_link_options(short_name PRIVATE -static -s)
sfx_warnings(short_name)
