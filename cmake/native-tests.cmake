# The native build's unit tests (one executable per folder under tests/, one process per
# test) and Google Benchmark programs, included by cmake/native.cmake when SFX_TESTS asks.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB SUPPORT_SOURCES CONFIGURE_DEPENDS tests/support/*.cpp)
add_library(testsupport STATIC ${SUPPORT_SOURCES})
target_link_libraries(testsupport PUBLIC sfxpack GTest::gtest)
target_compile_definitions(testsupport PUBLIC
  SFX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  SFX_WINDOWS_BIN_DIR="${SFX_WINDOWS_BIN_DIR}"
  SFX_TOOL_PATH="$<TARGET_FILE:sfx>")
sfx_warnings(testsupport)

file(GLOB TEST_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir IN LISTS TEST_DIRS)
  get_filename_component(name ${dir} NAME)
  if(NOT IS_DIRECTORY ${dir} OR name MATCHES "^(e2e|support|programs|fixtures)$")
    continue()
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT test_sources)
    continue()
  endif()
  add_executable(test_${name} ${test_sources})
  set_target_properties(test_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE testsupport GTest::gtest_main)
  add_dependencies(test_${name} sfx)
  sfx_warnings(test_${name})
  # The bound catches a hang, not slowness: method 1's many passes over many small segments
  # take about four minutes under the sanitizers on a 2-core machine.
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES PROPERTIES TIMEOUT 900)
endforeach()

# sfx's own SHA-256, JSON writer and signature report are part of the command, not of a
# library: their tests compile them in.
if(TARGET test_tools)
  target_sources(test_tools PRIVATE ${CMAKE_SOURCE_DIR}/tools/sha256.cpp ${CMAKE_SOURCE_DIR}/tools/json_writer.cpp
                 ${CMAKE_SOURCE_DIR}/tools/signature_report.cpp ${CMAKE_SOURCE_DIR}/tools/printable_path.cpp)
endif()

# ---- Benchmarks ----
if(NOT SFX_SANITIZE AND NOT SFX_FUZZ)
  find_package(benchmark QUIET)
  file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS bench/*_bench.cpp)
  list(FILTER BENCH_SOURCES EXCLUDE REGEX "/stub_run_bench\\.cpp$")
  if(benchmark_FOUND)
    foreach(src IN LISTS BENCH_SOURCES)
      get_filename_component(name ${src} NAME_WE)
      add_executable(${name} ${src})
      set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
      target_link_libraries(${name} PRIVATE testsupport benchmark::benchmark)
      target_compile_options(${name} PRIVATE -O2)
    endforeach()
    # The installer's own run, timed as the installer is built: its code without the speed
    # paths and with its code generation flags (cmake/stub-code-flags.cmake; not the i686
    # target's own, nor the link-time optimisation over the whole stub), beside the stand-in
    # as the tool builds it. Neither the tool's stub code nor the test support that links it.
    include(cmake/stub-code-flags.cmake)
    add_library(stubcode_small OBJECT ${STUB_SOURCES})
    target_compile_options(stubcode_small PRIVATE ${SFX_FREESTANDING_FLAGS} ${SFX_STUB_CODE_FLAGS})
    target_compile_definitions(stubcode_small PUBLIC SFX_SMALL_CODE=1)
    target_include_directories(stubcode_small PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/win32/include)
    sfx_warnings(stubcode_small)
    add_library(standin_bench OBJECT ${STANDIN_SOURCES})
    target_include_directories(standin_bench PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/win32/include)
    sfx_warnings(standin_bench)
    add_executable(stub_run_bench bench/stub_run_bench.cpp tests/support/archive_builder.cpp
                                  pack/installer_texts.cpp)
    set_target_properties(stub_run_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    target_link_libraries(stub_run_bench PRIVATE stubcode_small standin_bench benchmark::benchmark)
    target_compile_options(stub_run_bench PRIVATE -O2)
    sfx_warnings(stub_run_bench)
    # The side-by-side figures measure zlib and libdeflate on the same inputs.
    if(TARGET corpus_bench)
      find_package(ZLIB REQUIRED)
      find_library(LIBDEFLATE_LIBRARY deflate REQUIRED)
      target_link_libraries(corpus_bench PRIVATE ZLIB::ZLIB ${LIBDEFLATE_LIBRARY})
      sfx_warnings(corpus_bench)
    endif()
  endif()
endif()


# The scripts' own tests (Python, no GoogleTest): each prints "N passed, N failed".
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB SCRIPT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/scripts/*_test.py)
foreach(script IN LISTS SCRIPT_TESTS)
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME scripts.${name} COMMAND ${Python3_EXECUTABLE} ${script})
endforeach()
