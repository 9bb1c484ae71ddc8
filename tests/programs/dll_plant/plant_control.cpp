// The control of the DLL-planting test: it does what the installer does first, a question in a
// message box, but leaves the DLL search order as the platform sets it. Beside a planted DLL it
// must be caught, or the test that the installer is not caught would prove nothing.
#include <windows.h>

// The entry point, named to the linker; nothing calls it by name.
extern "C" void ControlStart();
extern "C" void ControlStart() {
  int answer = MessageBoxA(nullptr, "Plant control: continue?", "Plant control", MB_YESNO);
  ExitProcess(answer == IDYES ? 1 : 0);
}
