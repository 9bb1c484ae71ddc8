// The SETUP.EXE of the end-to-end packages. The installer starts it without a command line in
// the directory it extracted into; it writes what it finds there (every file's name, size and
// CRC-32) to the report file named by SFX_PROBE_REPORT, which lies outside that directory so
// that the report survives the installer's clean-up.
#include <windows.h>

namespace {

// Its exit status must not reach the installer's own exit code; a distinctive value shows it.
constexpr UINT kProbeExitCode = 42;

char ReportPath[MAX_PATH];
char Line[MAX_PATH + 64];
unsigned char Block[16384];
unsigned CrcTable[256];

void BuildCrcTable() {
  for (unsigned n = 0; n < 256; ++n) {
    unsigned c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    CrcTable[n] = c;
  }
}

void Put(HANDLE out, const char* text) {
  DWORD written;
  WriteFile(out, text, lstrlenA(text), &written, nullptr);
}

// Returns false when the file cannot be read, so that the report says so instead of a CRC.
bool FileCrc(const char* name, unsigned* crc) {
  HANDLE in = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  unsigned c = 0xFFFFFFFFu;
  DWORD got;
  while (ReadFile(in, Block, sizeof Block, &got, nullptr) && got != 0) {
    for (DWORD i = 0; i < got; ++i) c = CrcTable[(c ^ Block[i]) & 0xFF] ^ (c >> 8);
  }
  CloseHandle(in);
  *crc = c ^ 0xFFFFFFFFu;
  return true;
}

}  // namespace

// The entry point, named to the linker; nothing calls it by name.
extern "C" void ProbeStart();
extern "C" void ProbeStart() {
  if (GetEnvironmentVariableA("SFX_PROBE_REPORT", ReportPath, MAX_PATH) == 0) ExitProcess(2);
  HANDLE out =
      CreateFileA(ReportPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) ExitProcess(3);
  BuildCrcTable();

  char dir[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, dir);
  wsprintfA(Line, "dir\t%s\r\n", dir);
  Put(out, Line);

  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("*", &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      unsigned crc;
      if (FileCrc(found.cFileName, &crc)) {
        wsprintfA(Line, "file\t%s\t%lu\t%08lx\r\n", found.cFileName, found.nFileSizeLow, crc);
      } else {
        wsprintfA(Line, "unreadable\t%s\r\n", found.cFileName);
      }
      Put(out, Line);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  // The last line tells the harness that the report is complete.
  Put(out, "end\r\n");
  CloseHandle(out);
  ExitProcess(kProbeExitCode);
}
