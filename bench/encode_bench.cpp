// Encoder speed per method on sample inputs (Google Benchmark), and, with
// `--corpus DIR [METHOD...]`, the total compressed size and time of every file in DIR per
// method, in the form scripts/bench-encoder.sh prints beside gzip; `--per-file --corpus ...`
// adds a line per file: compressed size, original size, a hash of the compressed bytes (to
// see that a change to the encoder kept every byte), name.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pack/encoder/encode.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program-like sample: runs of text, zeros, near-repeats and noise.
const Bytes& Sample() {
  static const Bytes sample = [] {
    std::mt19937 rng(42);
    Bytes b;
    const char* text = "The archive holds the installer's files; SETUP.EXE starts when all are out. ";
    while (b.size() < (1u << 20)) {
      switch (rng() % 4) {
        case 0: b.insert(b.end(), text, text + std::strlen(text)); break;
        case 1: b.insert(b.end(), 64 + rng() % 512, 0); break;
        case 2:
          for (int i = 0; i < 200; ++i) b.push_back(uint8_t(rng() % 16));
          break;
        default:
          if (b.size() > 5000) {
            size_t from = b.size() - 1 - rng() % 5000;
            for (int i = 0; i < 300; ++i) b.push_back(uint8_t(b[from + i] ^ (i % 37 == 0)));
          }
      }
    }
    return b;
  }();
  return sample;
}

void BM_Encode(benchmark::State& state) {
  const Bytes& in = Sample();
  int method = int(state.range(0));
  size_t packed = 0;
  for (auto _ : state) {
    Bytes out = EncodeEntry(in.data(), in.size(), method);
    packed = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
  state.counters["ratio"] = double(packed) / double(in.size());
}
BENCHMARK(BM_Encode)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

int CorpusTotals(const char* dir, std::vector<int> methods, bool perFile) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<Bytes> inputs;
  size_t total = 0;
  for (const auto& f : files) {
    inputs.push_back(ReadAll(f));
    total += inputs.back().size();
  }
  if (methods.empty()) methods = {1, 2, 3};
  std::printf("files %zu, bytes %zu\n", files.size(), total);
  for (int method : methods) {
    size_t packed = 0;
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < inputs.size(); ++i) {
      Bytes out = EncodeEntry(inputs[i].data(), inputs[i].size(), method);
      size_t size = out.size();
      if (perFile) {
        uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
        for (uint8_t b : out) hash = (hash ^ b) * 0x100000001b3u;
        std::printf("%zu %zu %016llx %s\n", size, inputs[i].size(), (unsigned long long)hash,
                    files[i].filename().c_str());
      }
      packed += size;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("method %d: %zu bytes (%.2f%%), %.2f s, %.1f MB/s\n", method, packed,
                100.0 * double(packed) / double(total), seconds, double(total) / seconds / 1e6);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool perFile = argc >= 2 && std::strcmp(argv[1], "--per-file") == 0;
  if (perFile) {
    --argc;
    ++argv;
  }
  if (argc >= 3 && std::strcmp(argv[1], "--corpus") == 0) {
    std::vector<int> methods;
    for (int i = 3; i < argc; ++i) methods.push_back(std::atoi(argv[i]));
    return CorpusTotals(argv[2], methods, perFile);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
