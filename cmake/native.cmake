# Native build: the stub's code against the win32/ stand-in, the sfx tool, tests, benchmarks
# and (with clang) fuzz targets.
include(cmake/warnings.cmake)

option(SFX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SFX_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(SFX_WERROR "Treat warnings as errors" OFF)
# The sfx tool decodes and checks whole packages and gets the speed paths of the decoder, CRC-32
# and the trailer sums; ON builds the stub's smallest code instead, so that the tests and fuzz
# targets can run that too.
option(SFX_SMALL_CODE "Build the stub's code without its speed paths, as the stub is built" OFF)
# Where the tests find the Windows build's programs (the stub, the PE test programs).
set(SFX_WINDOWS_BIN_DIR "${CMAKE_SOURCE_DIR}/build/bin" CACHE PATH "Windows build's executables")

if(SFX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()
if(SFX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(SFX_HOST_FS_EXCLUDE "win32/host_fs_windows\\.cpp$")
include(cmake/tool-targets.cmake)
# Signatures are read with OpenSSL's decoder (libssl-dev). A release's sfx links it in, as it
# does the C++ run-time, so that it needs nothing but glibc where it runs.
if(SFX_RELEASE)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_sources(sfx PRIVATE tools/pkcs7_openssl.cpp)
target_link_libraries(sfx PRIVATE OpenSSL::Crypto)
if(SFX_SMALL_CODE)
  target_compile_definitions(stubcore PUBLIC SFX_SMALL_CODE=1)
else()
  target_compile_definitions(stubcore PUBLIC SFX_SMALL_CODE=0)
endif()

# ---- Unit tests and benchmarks (cmake/native-tests.cmake) ----
# Building sfx needs neither GoogleTest nor Google Benchmark: AUTO builds the tests where
# GoogleTest is installed, ON insists (make check), OFF leaves them out (make install, make dist).
set(SFX_TESTS AUTO CACHE STRING "Build the unit tests and benchmarks: ON, OFF or AUTO (where GoogleTest is installed)")
set_property(CACHE SFX_TESTS PROPERTY STRINGS AUTO ON OFF)
if(SFX_TESTS STREQUAL "AUTO")
  find_package(GTest QUIET)
  set(SFX_BUILD_TESTS ${GTest_FOUND})
  if(NOT GTest_FOUND)
    message(STATUS "GoogleTest not found: sfx alone, without the unit tests and benchmarks")
  endif()
else()
  set(SFX_BUILD_TESTS ${SFX_TESTS})
endif()
if(SFX_BUILD_TESTS)
  include(cmake/native-tests.cmake)
endif()

# ---- Fuzz targets (libFuzzer) ----
if(SFX_FUZZ)
  file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS fuzz/*_fuzz.cpp)
  foreach(src IN LISTS FUZZ_SOURCES)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_link_libraries(${name} PRIVATE sfxpack)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    sfx_warnings(${name})
  endforeach()
  # The certificate table's reader is the sfx command's, with OpenSSL's decoder under it.
  if(TARGET signature_table_fuzz)
    target_sources(signature_table_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/tools/signature_table.cpp
                   ${CMAKE_SOURCE_DIR}/tools/pkcs7_openssl.cpp ${CMAKE_SOURCE_DIR}/tools/signature_report.cpp
                   ${CMAKE_SOURCE_DIR}/tools/printable_path.cpp ${CMAKE_SOURCE_DIR}/tools/json_writer.cpp)
    target_link_libraries(signature_table_fuzz PRIVATE OpenSSL::Crypto)
  endif()
  # The encode-then-decode round trip runs the stub's decoder through the tests' helper.
  if(TARGET roundtrip_fuzz)
    target_sources(roundtrip_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/stub_decode.cpp)
  endif()
endif()
