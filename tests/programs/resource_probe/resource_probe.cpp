// A program that does nothing but carry resources the way a package does: resource 4444/1,
// a dialog and an icon, compiled by windres, for the tests of the resource reader.
#include <windows.h>

// The entry point, named to the linker; nothing calls it by name.
extern "C" void ProbeMain();
extern "C" void ProbeMain() {
  ExitProcess(0);
}
