// A DLL planted beside a package under the name of a system DLL that a windowing process loads
// on demand. If a process loads it from there, its DllMain appends that process's path to the
// mark file named by SFX_PLANT_MARK, so the harness can tell which program fell for it.
#include <windows.h>

// The DLL's entry point, named to the linker; nothing calls it by name.
extern "C" BOOL WINAPI PlantedDllMain(HINSTANCE, DWORD, LPVOID);
extern "C" BOOL WINAPI PlantedDllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char markPath[MAX_PATH];
  if (GetEnvironmentVariableA("SFX_PLANT_MARK", markPath, MAX_PATH) == 0) return TRUE;
  char line[MAX_PATH + 2];
  DWORD length = GetModuleFileNameA(nullptr, line, MAX_PATH);
  line[length] = '\r';
  line[length + 1] = '\n';
  HANDLE mark = CreateFileA(markPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (mark == INVALID_HANDLE_VALUE) return TRUE;
  DWORD written;
  WriteFile(mark, line, length + 2, &written, nullptr);
  CloseHandle(mark);
  // Loading goes on: the caller finds none of the exports it wants and falls back.
  return TRUE;
}
