# A PE32 with resource 4444/1 made by windres, for the tests of the stand-in's resource reader.
add_executable(resource_probe WIN32 ${CMAKE_SOURCE_DIR}/tests/programs/resource_probe/resource_probe.cpp
                                    ${CMAKE_SOURCE_DIR}/tests/programs/resource_probe/resource_probe.rc)
sfx_freestanding_program(resource_probe ProbeMain)
