# Windows programs of the end-to-end runs and of the demo: the test SETUP.EXE, the planted DLL
# and its control program, and the demo product's SETUP.EXE. Freestanding like the stub, so that
# what they do under Wine is exactly what their few calls say.
set(SETUP_PROBE_DIR ${CMAKE_SOURCE_DIR}/tests/programs/setup_probe)
add_executable(setup_probe WIN32 ${SETUP_PROBE_DIR}/setup_probe.cpp ${SETUP_PROBE_DIR}/setup_probe.rc)
sfx_freestanding_program(setup_probe ProbeStart)

add_executable(plant_control WIN32 ${CMAKE_SOURCE_DIR}/tests/programs/dll_plant/plant_control.cpp)
sfx_freestanding_program(plant_control ControlStart)

add_library(planted_dll SHARED ${CMAKE_SOURCE_DIR}/tests/programs/dll_plant/planted_dll.cpp)
set_target_properties(planted_dll PROPERTIES PREFIX "" OUTPUT_NAME planted
                      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/implib)
target_compile_options(planted_dll PRIVATE ${SFX_FREESTANDING_FLAGS})
target_link_options(planted_dll PRIVATE -nostdlib -s -Wl,-e,_PlantedDllMain@12)
target_link_libraries(planted_dll PRIVATE kernel32 gcc)
sfx_warnings(planted_dll)

set(DEMO_SETUP_DIR ${CMAKE_SOURCE_DIR}/examples/demo/setup)
add_executable(demo_setup WIN32 ${DEMO_SETUP_DIR}/demo_setup.cpp ${DEMO_SETUP_DIR}/demo_setup.rc)
sfx_freestanding_program(demo_setup DemoSetupStart)

# Both SETUP.EXEs carry an asInvoker manifest; windres reads it without the build seeing it.
set_source_files_properties(${SETUP_PROBE_DIR}/setup_probe.rc PROPERTIES OBJECT_DEPENDS
  ${SETUP_PROBE_DIR}/setup_probe.manifest)
set_source_files_properties(${DEMO_SETUP_DIR}/demo_setup.rc PROPERTIES OBJECT_DEPENDS
  ${DEMO_SETUP_DIR}/setup.manifest)
