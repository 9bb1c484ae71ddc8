# The libraries and the sfx command that the native build and the sfx.exe build share: the
# installer's code over the Win32 stand-in (stubcore), the package builder (sfxpack) and the
# command. The including build says which host file layer the stand-in sits on, by the regular
# expression SFX_HOST_FS_EXCLUDE of the layer sources to leave out, and adds its own settings
# to these targets afterwards.
file(GLOB STANDIN_SOURCES CONFIGURE_DEPENDS win32/*.cpp)
list(FILTER STANDIN_SOURCES EXCLUDE REGEX "${SFX_HOST_FS_EXCLUDE}")
add_library(stubcore STATIC ${STUB_SOURCES} ${STANDIN_SOURCES})
target_include_directories(stubcore PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/win32/include)
sfx_warnings(stubcore)

file(GLOB_RECURSE PACK_SOURCES CONFIGURE_DEPENDS pack/*.cpp)
add_library(sfxpack STATIC ${PACK_SOURCES})
target_link_libraries(sfxpack PUBLIC stubcore)
sfx_warnings(sfxpack)

# Each platform reads signatures with its own PKCS #7 decoder (tools/signature_info.h): the
# including build adds its reader to sfx.
file(GLOB TOOL_SOURCES CONFIGURE_DEPENDS tools/*.cpp)
list(FILTER TOOL_SOURCES EXCLUDE REGEX "tools/pkcs7_[a-z0-9]+\\.cpp$")
add_executable(sfx ${TOOL_SOURCES})
target_link_libraries(sfx PRIVATE sfxpack)
sfx_warnings(sfx)

# The version, from VERSION (CMakeLists.txt), for sfx version and sfx.exe's version resource.
configure_file(${CMAKE_SOURCE_DIR}/tools/sfx_version.h.in ${CMAKE_BINARY_DIR}/generated/tools/sfx_version.h @ONLY)
target_include_directories(sfx PRIVATE ${CMAKE_BINARY_DIR}/generated)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/VERSION)

# Where the installed sfx finds its stub: the install's data directory, relative to its bin
# directory (GNU conventions; make install sets both), so that the installed tree can move.
include(GNUInstallDirs)
file(RELATIVE_PATH SFX_STUB_FROM_BIN "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_DATADIR}/brantor-sfx")
set_property(SOURCE tools/stub_location.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             SFX_STUB_FROM_BIN="${SFX_STUB_FROM_BIN}")
