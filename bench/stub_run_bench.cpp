// The installer's own run in the stand-in, over a package with one large entry: the dialog's
// package check tick by tick, then the extraction, with the time of every message the dialog
// reads. The stub's code is built as the stub builds it (without the speed paths and with its
// code generation flags, cmake/native-tests.cmake), so the speeds are the installer's, not
// the sfx tool's.
//
// Usage: stub_run_bench [--mib=N] [PACKAGE...] [Google Benchmark flags]
//   --mib=N      a package of one stored entry of N MiB (default 1024, 0 for none) and
//                SETUP.EXE, made in memory: its archive is the running module, its file a
//                handle over memory
//   PACKAGE      a package file as sfx pack makes it, read from disk as the installer reads
//                itself (scripts/bench.sh gives it the 1 GiB file it packs with method 1)
// Counters of each run, each time on the wall clock (_ms) and in the thread's own processor
// time (_cpu_ms, which other work on a shared machine does not stretch):
//   check_tick_max      the longest tick of the package check (one slice, read and summed)
//   verdict_tick        the tick that ends the check: the last sums, the archive opened (its
//                       one-second pause left out, as every Sleep is)
//   read_gap_max        the longest time between two message reads while extracting, a read
//                       being the dialog loop's (a tick delivered) or one between two writes
// and, by processor time, check_MBps (the covered bytes over the slices' time) and copy_MBps
// or decode_MBps (the largest entry's bytes over its tick), with entry_MiB, that entry's
// size, and message_reads, the reads between writes.
// The files written go nowhere (host::SetDiscardOutput): the installer's copying, decoding and
// CRC-32 are timed, not a disk. MB is 10^6 bytes.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/state.h"
#include "integrity/trailer_sum.h"
#include "shell/extraction_dialog.h"
#include "shell/installer_run.h"
#include "tests/support/archive_builder.h"
#include "tests/support/installer_texts.h"
#include "win32/dialog_record.h"
#include "win32/host.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
namespace dlg = host::dialog;

// What the installer is given: its running module and its own file.
struct Package {
  HMODULE module = nullptr;
  std::string path;  // the file on disk; empty for one in memory
  Bytes file;        // the file in memory: the archive and its trailer
};

// A stored entry of `mib` MiB of bytes from a fixed generator, and a small SETUP.EXE (never
// started here), as the running module with the texts of a package of two entries.
Package StoredInMemory(uint32_t mib) {
  Bytes data(size_t(mib) << 20);
  uint64_t x = 0x9E3779B97F4A7C15u;
  for (size_t i = 0; i + 8 <= data.size(); i += 8) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    std::memcpy(&data[i], &x, 8);
  }
  fixture::ArchiveBuilder b;
  b.MainHeader("BENCH.ARJ").Stored("BIG.DAT", data);
  data = Bytes();
  b.Stored("SETUP.EXE", fixture::ToBytes("MZ")).End();
  Package p;
  p.file = b.bytes();
  uint32_t words[2];
  ComputeTrailerWords(p.file.data(), uint32_t(p.file.size()), words);
  Bytes archive = p.file;
  for (uint32_t w : words)
    for (int s = 0; s < 32; s += 8) p.file.push_back(uint8_t(w >> s));
  p.module = host::LoadModuleBytes(std::move(archive), "BENCH.EXE");
  host::AddModuleResource(p.module, 4444, 2, fixture::TextsResource(2));
  return p;
}

Package FromFile(const std::string& path) {
  Package p;
  p.path = path;
  std::string error;
  p.module = host::LoadModuleFile(path, &error);
  if (!p.module) {
    std::fprintf(stderr, "stub_run_bench: %s\n", error.c_str());
    std::exit(2);
  }
  return p;
}

std::vector<std::string>& Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}

// Any box is a failure here: the run shows none when the package is sound.
int RecordBox(HWND, const char* text, const char*, UINT type) {
  Boxes().push_back(text);
  return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
}

[[noreturn]] void Exited(UINT code) {
  for (const std::string& box : Boxes())
    std::fprintf(stderr, "stub_run_bench: the installer said: %s\n", box.c_str());
  std::fprintf(stderr, "stub_run_bench: the installer ended the process (%u)\n", code);
  std::exit(1);
}

// A moment on two clocks: the wall's, which a user waits by, and the thread's own processor
// time, which other work on a shared machine does not stretch.
struct Stamp {
  double wall, cpu;
};

Stamp Now() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return {std::chrono::duration<double>(Clock::now().time_since_epoch()).count(),
          double(t.tv_sec) + t.tv_nsec / 1e9};
}

struct Span {
  double wall = 0, cpu = 0;
  void Longest(Stamp from, Stamp to) {
    wall = std::max(wall, to.wall - from.wall);
    cpu = std::max(cpu, to.cpu - from.cpu);
  }
  void Add(Stamp from, Stamp to) {
    wall += to.wall - from.wall;
    cpu += to.cpu - from.cpu;
  }
};

// The times of one run of the dialog.
struct Run {
  Stamp lastRead{};
  bool readWhileExtracting = false;  // whether the time since lastRead is extraction's
  Span longestGap, longestSlice, checking, verdict, entry;
  long reads = 0;
  int32_t entryBytes = -1;
  uint16_t entryMethod = 0;

  void Read(bool extracting) {
    Stamp now = Now();
    if (readWhileExtracting) longestGap.Longest(lastRead, now);
    lastRead = now;
    readWhileExtracting = extracting;
  }
};

// The installer's values as a fresh process has them, for the next run in the same process.
void FreshInstallerState(HMODULE module) {
  ModuleInstance = module;
  host::SetRunningModule(module);
  StreamCount = 0;
  ExtractionState = StateIdle;
  CheckStarted = 0;
  ShownPercent = 0;
  FilesDone = 0;
  GlobalFree(ExtractedList);
  ExtractedList = nullptr;
  ExtractedUsed = 0;
  ExtractedCapacity = 0;
  LastOutputName[0] = 0;
  OverwriteAll = 0;
  SetupWritten = 0;
}

void RunDialog(benchmark::State& state, const Package& package) {
  host::SetMessageBoxHook(RecordBox);
  host::SetExitHook(Exited);
  host::SetSleepHook([](DWORD) {});
  host::SetDiscardOutput(true);
  Run run;
  // The dialog loop's reads, one per message delivered; the entry's reads between writes.
  dlg::SetDriver([&run](HWND d) {
    while (!dlg::Ended(d)) {
      int32_t phase = ExtractionState;
      bool slice = phase == StateChecking && CheckPosition < CoveredLength;
      run.Read(phase == StateExtracting);
      Stamp start = Now();
      if (dlg::DeliverPosted(d)) continue;
      if (!dlg::DeliverTick(d)) break;
      Stamp end = Now();
      if (slice) {
        run.checking.Add(start, end);
        run.longestSlice.Longest(start, end);
      } else if (phase == StateChecking) {
        run.verdict.Longest(start, end);
      } else if (phase == StateExtracting && ExtractionState == StateExtracting &&
                 OriginalSize > run.entryBytes) {
        run.entry = Span();
        run.entry.Add(start, end);
        run.entryBytes = OriginalSize;
        run.entryMethod = Method;
      }
    }
    run.Read(false);  // the last tick's gap ends with the dialog
  });
  dlg::SetPeekHook([&run](MSG*) {
    ++run.reads;
    run.Read(true);
    return false;
  });

  int32_t covered = 0;
  for (auto _ : state) {
    run = Run();
    Boxes().clear();
    dlg::Calls().clear();
    FreshInstallerState(package.module);
    if (!ReadInstallerTexts()) {
      state.SkipWithError("the package has no installer texts");
      break;
    }
    PackageFile = package.path.empty() ? host::OpenBytes(package.file.data(), package.file.size())
                                       : CreateFileA(package.path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                     NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    INT_PTR result = DialogBoxParamA(ModuleInstance, MAKEINTRESOURCE(DialogTemplateId), NULL, InitDialog, 0);
    covered = CoveredLength;
    if (result != 1 || !Boxes().empty() || run.entryBytes < 0) {
      state.SkipWithError(Boxes().empty() ? "the dialog did not end with every entry extracted"
                                          : Boxes().front().c_str());
      break;
    }
  }
  dlg::SetDriver(nullptr);
  dlg::SetPeekHook(nullptr);
  host::SetDiscardOutput(false);

  // Times in milliseconds, wall and the thread's processor time; speeds by processor time.
  auto both = [&state](const std::string& name, const Span& span) {
    state.counters[name + "_ms"] = span.wall * 1e3;
    state.counters[name + "_cpu_ms"] = span.cpu * 1e3;
  };
  both("check_tick_max", run.longestSlice);
  both("verdict_tick", run.verdict);
  both("read_gap_max", run.longestGap);
  state.counters["check_MBps"] = run.checking.cpu > 0 ? covered / 1e6 / run.checking.cpu : 0;
  state.counters[run.entryMethod == 0 ? "copy_MBps" : "decode_MBps"] =
      run.entry.cpu > 0 ? run.entryBytes / 1e6 / run.entry.cpu : 0;
  state.counters["entry_MiB"] = run.entryBytes / 1048576.0;
  state.counters["message_reads"] = double(run.reads);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  uint32_t mib = 1024;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--mib=", 6) == 0) {
      mib = uint32_t(std::strtoul(argv[i] + 6, nullptr, 10));
      // The check refuses a package of 2 GiB or more.
      if (mib > 2000) {
        std::fprintf(stderr, "stub_run_bench: --mib takes 0 to 2000\n");
        return 2;
      }
    } else {
      paths.push_back(argv[i]);
    }
  }
  static std::vector<Package> packages;
  std::vector<std::string> names;
  if (mib > 0) {
    packages.push_back(StoredInMemory(mib));
    names.push_back("stored_" + std::to_string(mib) + "MiB");
  }
  for (const std::string& path : paths) {
    packages.push_back(FromFile(path));
    names.push_back(path.substr(path.find_last_of('/') + 1));
  }
  // One pass is one whole run of the dialog, seconds long for a large entry.
  for (size_t i = 0; i < packages.size(); ++i)
    benchmark::RegisterBenchmark(("StubRun/" + names[i]).c_str(),
                                 [i](benchmark::State& s) { RunDialog(s, packages[i]); })
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
