// short_name PATH: prints the short (8.3) form of PATH as the system gives it, for the
// end-to-end runs of sfx.exe that name a folder by it. Exit code 1 when there is none.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <string>

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args || count != 2) return 1;
  DWORD n = GetShortPathNameW(args[1], nullptr, 0);
  if (n == 0) return 1;
  std::wstring shortPath(n, L'\0');
  n = GetShortPathNameW(args[1], shortPath.data(), n);
  if (n == 0 || n >= shortPath.size()) return 1;
  char text[4 * 32768];
  int bytes = WideCharToMultiByte(CP_UTF8, 0, shortPath.data(), int(n), text, sizeof text, nullptr, nullptr);
  if (bytes <= 0) return 1;
  std::fwrite(text, 1, size_t(bytes), stdout);
  return 0;
}
