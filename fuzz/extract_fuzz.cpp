// Arbitrary bytes as the payload, extracted entry by entry into a scratch work directory
// with the installer's own loop. Afterwards nothing may exist outside the work directory but
// what was there before, and the file planted beside it must be untouched.
#include <unistd.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/crc_output.h"
#include "archive/entry_extract.h"
#include "archive/header_reader.h"
#include "common/state.h"
#include "decode/window_decoder.h"
#include "fuzz/fuzz_support.h"
#include "win32/host.h"

namespace fs = std::filesystem;

namespace {

// A hostile size could make one entry write gigabytes of zero bits; a full "disk" after a
// few megabytes ends such a run through the installer's own write failure.
uint64_t written = 0;
bool LimitWrites(HANDLE, const void*, DWORD n) {
  written += n;
  return written <= (8u << 20);
}

fs::path root, work, outside;
const char Sentinel[] = "planted beside the work directory";

void Prepare() {
  if (!root.empty()) return;
  std::string pattern = (fs::temp_directory_path() / "sfx-extract-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  root = pattern;
  work = root / "work";
  outside = root / "outside";
  fs::create_directory(work);
  fs::create_directory(outside);
  std::ofstream(outside / "system.dll") << Sentinel;
  fs::create_symlink(outside / "system.dll", work / "LINK.DLL");
  atexit([] {
    std::error_code ec;
    fs::remove_all(root, ec);
  });
}

void CheckConfinement() {
  size_t entries = 0;
  for (auto& e : fs::directory_iterator(root)) {
    ++entries;
    if (e.path() != work && e.path() != outside) {
      std::fprintf(stderr, "created outside the work directory: %s\n", e.path().c_str());
      std::abort();
    }
  }
  std::ifstream in(outside / "system.dll");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (entries != 2 || content != Sentinel || !fs::is_symlink(work / "LINK.DLL") ||
      std::distance(fs::directory_iterator(outside), fs::directory_iterator()) != 1) {
    std::fprintf(stderr, "something outside the work directory changed\n");
    std::abort();
  }
}

void EmptyWork() {
  for (auto& e : fs::directory_iterator(work))
    if (e.path().filename() != "LINK.DLL") fs::remove_all(e.path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Prepare();
  fuzzing::UseModule(data, size, "PAYLOAD.ARJ");
  host::SetWriteHook(LimitWrites);
  host::SetSleepHook([](DWORD) {});
  written = 0;
  OverwriteAll = -1;
  LastOutputName[0] = 0;
  OutputFile = INVALID_HANDLE_VALUE;
  DecodeWindow = nullptr;
  fs::path caller = fs::current_path();  // the fuzzer reads and writes its corpus from here
  fs::current_path(work);
  try {
    OpenArchive("");
    for (int i = 0; i < 1000000 && NextEntry(); ++i) {
    }
  } catch (const fuzzing::Exited&) {
    // A fatal end leaves the output file open and the window allocated, as the process end
    // would take them; here the run goes on, so give them back.
    if (OutputFile != INVALID_HANDLE_VALUE && OutputFile != NULL) CloseHandle(OutputFile);
    if (DecodeWindow) GlobalFree(DecodeWindow);
  }
  OutputFile = INVALID_HANDLE_VALUE;
  CheckConfinement();
  EmptyWork();
  fs::current_path(caller);
  return 0;
}
