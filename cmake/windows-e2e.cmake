# Windows programs of the end-to-end runs and of the demo: the test SETUP.EXE, the planted DLL
# and its control program, and the demo product's SETUP.EXE. Freestanding like the stub, so that
# what they do under Wine is exactly what their few calls say.
add_executable(setup_probe WIN32 ${CMAKE_SOURCE_DIR}/tests/programs/setup_probe/setup_probe.cpp)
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

add_executable(demo_setup WIN32 ${CMAKE_SOURCE_DIR}/examples/demo/setup/demo_setup.cpp)
sfx_freestanding_program(demo_setup DemoSetupStart)
