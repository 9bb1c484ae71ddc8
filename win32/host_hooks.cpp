// Message boxes, the end of the process and sleeping: what the desktop and the loader would
// do, handed to the host (the sfx tool or a test).
#include <chrono>
#include <cstdlib>
#include <thread>

#include "win32/host.h"
#include "win32/internal.h"

static int DefaultMessageBox(HWND, const char*, const char*, UINT type) {
  return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
}
static host::MessageBoxHook messageBox = DefaultMessageBox;
void host::SetMessageBoxHook(MessageBoxHook hook) {
  messageBox = hook ? hook : DefaultMessageBox;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return messageBox(owner, text ? text : "", caption, type);
}

[[noreturn]] static void DefaultExit(UINT code) {
  std::exit(int(code));
}
static host::ExitHook exitHook = DefaultExit;
void host::SetExitHook(ExitHook hook) {
  exitHook = hook ? hook : DefaultExit;
}

void WINAPI ExitProcess(UINT code) {
  exitHook(code);
  std::exit(int(code));  // a hook that returned gets the real exit all the same
}

static void DefaultSleep(DWORD milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
static host::SleepHook sleepHook = DefaultSleep;
void host::SetSleepHook(SleepHook hook) {
  sleepHook = hook ? hook : DefaultSleep;
}
void WINAPI Sleep(DWORD milliseconds) {
  sleepHook(milliseconds);
}

void host::SetRefuseSymlinks(bool refuse) {
  standin::SetRefuseSymlinksFlag(refuse);
}
