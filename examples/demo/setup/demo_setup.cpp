// SETUP.EXE of the demo product. The installer has extracted the product into its work
// directory and started this program there; a real setup would copy the files to their place.
// This one shows what arrived: every file with its size, in one message box.
#include <windows.h>

namespace {

char Text[4096];
int Used;

void Add(const char* piece) {
  int length = lstrlenA(piece);
  if (Used + length >= static_cast<int>(sizeof Text)) return;
  lstrcpyA(Text + Used, piece);
  Used += length;
}

}  // namespace

// The entry point, named to the linker; nothing calls it by name.
extern "C" void DemoSetupStart();
extern "C" void DemoSetupStart() {
  char dir[MAX_PATH];
  char line[MAX_PATH + 40];
  GetCurrentDirectoryA(MAX_PATH, dir);
  wsprintfA(line, "Pelox 1.52 has been unpacked into\n%s\n\n", dir);
  Add(line);

  int files = 0;
  DWORD bytes = 0;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("*", &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      wsprintfA(line, "%s\t%lu bytes\n", found.cFileName, found.nFileSizeLow);
      Add(line);
      ++files;
      bytes += found.nFileSizeLow;
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  wsprintfA(line, "\n%d files, %lu bytes. They are removed when you press OK.", files, bytes);
  Add(line);
  MessageBoxA(nullptr, Text, "Pelox 1.52 Setup", MB_OK | MB_ICONINFORMATION);
  ExitProcess(0);
}
