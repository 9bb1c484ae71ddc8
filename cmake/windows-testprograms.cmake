# PE32 images made by windres for the tests of the stand-in's resource reader and of the
# package builder's resource writer. One program, three layouts:
# - resource_probe: resource 4444/1, a dialog, an icon, named and two-language entries, with
#   .reloc after .rsrc, as the stub is linked;
# - resource_probe_last: the same without .reloc, so .rsrc is the last section;
# - resource_probe_bare: no resources at all.
set(PROBE_DIR ${CMAKE_SOURCE_DIR}/tests/programs/resource_probe)
add_executable(resource_probe WIN32 ${PROBE_DIR}/resource_probe.cpp ${PROBE_DIR}/resource_probe.rc)
sfx_freestanding_program(resource_probe ProbeMain)

add_executable(resource_probe_last WIN32 ${PROBE_DIR}/resource_probe.cpp ${PROBE_DIR}/resource_probe.rc)
sfx_freestanding_program(resource_probe_last ProbeMain)
target_link_options(resource_probe_last PRIVATE -Wl,--disable-reloc-section)

add_executable(resource_probe_bare WIN32 ${PROBE_DIR}/resource_probe.cpp)
sfx_freestanding_program(resource_probe_bare ProbeMain)
