// Throughput of the package checksum over realistic bytes. Zero bytes add nothing, and a loop
// that skipped them would be flattered by zeros: the data are a real program's bytes (or, when
// none can be read, a pseudo-random mix with the zero share of a typical executable).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/crc_output.h"
#include "common/state.h"
#include "decode/format_constants.h"
#include "integrity/package_check.h"
#include "integrity/trailer_sum.h"
#include "tests/support/harness.h"

namespace {

constexpr size_t DataBytes = 4 << 20;

std::vector<uint8_t> PseudoRandomMix(size_t n) {
  std::vector<uint8_t> b(n);
  uint32_t x = 0x9E3779B9u;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b[i] = (x & 0xF00) < 0x400 ? 0 : uint8_t(x >> 24);  // about a quarter zeros
  }
  return b;
}

const std::vector<uint8_t>& ProgramBytes() {
  static const std::vector<uint8_t> bytes = [] {
    for (const char* path : {"/usr/bin/cmake", "/usr/bin/ld", "/bin/bash"}) {
      std::ifstream in(path, std::ios::binary);
      std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (b.size() >= DataBytes) {
        b.resize(DataBytes);
        return b;
      }
    }
    return PseudoRandomMix(DataBytes);
  }();
  return bytes;
}

void ReportZeroShare(benchmark::State& state, const std::vector<uint8_t>& data) {
  size_t zeros = 0;
  for (uint8_t b : data) zeros += b == 0;
  state.counters["zero_share"] = double(zeros) / double(data.size());
}

// The builder's side: both trailer words over the covered bytes, in one pass.
void BM_TrailerWords_ProgramBytes(benchmark::State& state) {
  const auto& data = ProgramBytes();
  for (auto _ : state) {
    uint32_t words[2];
    ComputeTrailerWords(data.data(), uint32_t(data.size()), words);
    benchmark::DoNotOptimize(words);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  ReportZeroShare(state, data);
}
BENCHMARK(BM_TrailerWords_ProgramBytes)->Unit(benchmark::kMillisecond);

void BM_TrailerWords_NoZeros(benchmark::State& state) {
  std::vector<uint8_t> data = PseudoRandomMix(DataBytes);
  for (uint8_t& b : data) b |= 1;
  for (auto _ : state) {
    uint32_t words[2];
    ComputeTrailerWords(data.data(), uint32_t(data.size()), words);
    benchmark::DoNotOptimize(words);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_TrailerWords_NoZeros)->Unit(benchmark::kMillisecond);

// The sum over the same bytes two ways: the stub's loop, one byte after the other, and the
// tool's many-byte path (the same two words), each from a starting offset past 2^16.
void BM_TrailerSum_ByteLoop(benchmark::State& state) {
  const auto& data = ProgramBytes();
  for (auto _ : state) {
    uint32_t sums[2] = {0, InitialSecondSum};
    for (uint32_t i = 0; i < data.size(); ++i) AddByteToSums(sums, 70000u + i, data[i]);
    benchmark::DoNotOptimize(sums);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_TrailerSum_ByteLoop)->Unit(benchmark::kMillisecond);

void BM_TrailerSum_ManyBytes(benchmark::State& state) {
  const auto& data = ProgramBytes();
  for (auto _ : state) {
    uint32_t sums[2] = {0, InitialSecondSum};
    AddBytesToSums(sums, 70000u, data.data(), uint32_t(data.size()));
    benchmark::DoNotOptimize(sums);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_TrailerSum_ManyBytes)->Unit(benchmark::kMillisecond);

// CRC-32 over the same bytes in the pieces WriteOutput is given (a window's worth), by each
// route the sfx tool has: folding 64 bytes a step where the processor can, the sixteen-byte
// table step otherwise.
void Crc32(benchmark::State& state, bool folding) {
  const auto& data = ProgramBytes();
  BuildCrcTable();
#if SFX_CRC_FOLDING
  if (folding && !ProcessorCanFoldCrc()) return state.SkipWithError("this processor cannot fold");
  CrcByFolding = folding;
#else
  if (folding) return state.SkipWithError("folding is built for x86-64 only");
#endif
  for (auto _ : state) {
    RunningCrc = 0xFFFFFFFFu;
    for (size_t at = 0; at < data.size(); at += WindowSize)
      UpdateCrc(data.data() + at, uint32_t(std::min<size_t>(WindowSize, data.size() - at)));
    benchmark::DoNotOptimize(RunningCrc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
void BM_Crc32_Folding(benchmark::State& state) {
  Crc32(state, true);
}
BENCHMARK(BM_Crc32_Folding)->Unit(benchmark::kMillisecond);
void BM_Crc32_Table(benchmark::State& state) {
  Crc32(state, false);
}
BENCHMARK(BM_Crc32_Table)->Unit(benchmark::kMillisecond);

// The stub's side, as the dialog runs it: read the package once, then about 50 slices.
void BM_PackageCheck_File(benchmark::State& state) {
  harness::ScratchDir dir;
  std::vector<uint8_t> file = ProgramBytes();
  file.resize(file.size() + 8, 0);
  dir.Write("PACKAGE.EXE", file);
  const std::string path = dir.path() + "/PACKAGE.EXE";
  for (auto _ : state) {
    PackageFile = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    int32_t slice = StartPackageCheck(50);
    while (CheckPosition < CoveredLength) CheckPackageSlice(slice);
    benchmark::DoNotOptimize(FinishPackageCheck());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_PackageCheck_File)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
