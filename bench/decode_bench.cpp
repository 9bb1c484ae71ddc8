// Output speed of DecodeEntry on a few hundred KB of compressed data. Until the project's own
// encoder exists, the streams come from a greedy matcher written with fixed codes (9-bit
// literals, 8- or 9-bit lengths, 4- or 5-bit position classes), so the decoder sees real
// blocks, tables and matches; only the code lengths are less varied than an encoder's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "archive/crc_output.h"
#include "archive/header_reader.h"
#include "decode/window_decoder.h"
#include "tests/decode/bit_writer.h"
#include "tests/support/harness.h"

namespace {

// Text-like input: words from a small vocabulary, chosen by a fixed generator.
std::vector<uint8_t> Text(size_t size) {
  static const char* words[] = {"the ",     "setup ",   "file ", "window ", "of ",  "install ",   "and ",
                                "program ", "data ",    "to ",   "system ", "a ",   "directory ", "is ",
                                "copy ",    "version ", "in ",   "user ",   "for ", "archive\r\n"};
  std::vector<uint8_t> out;
  uint32_t state = 12345;
  while (out.size() < size) {
    state = state * 1103515245u + 12345u;
    for (const char* p = words[(state >> 16) % 20]; *p; ++p) out.push_back(uint8_t(*p));
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> Noise(size_t size) {
  std::vector<uint8_t> out(size);
  uint32_t state = 99;
  for (auto& b : out) {
    state = state * 1664525u + 1013904223u;
    b = uint8_t(state >> 24);
  }
  return out;
}

// Greedy matching over the window with a one-entry hash table; blocks of at most 65535
// symbols, each with its own head.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& in) {
  fixture::BitWriter w;
  fixture::BlockWriter block(w);
  std::vector<int64_t> last(1 << 16, -1);
  struct Symbol {
    int length;  // 0 for a literal
    uint32_t value;
  };
  std::vector<Symbol> symbols;
  for (size_t i = 0; i < in.size();) {
    int best = 0;
    uint32_t position = 0;
    if (i + 3 <= in.size()) {
      uint32_t h = (uint32_t(in[i]) << 8 ^ uint32_t(in[i + 1]) << 4 ^ in[i + 2]) & 0xFFFF;
      int64_t candidate = last[h];
      last[h] = int64_t(i);
      if (candidate >= 0 && i - size_t(candidate) <= 26624) {
        size_t limit = std::min<size_t>(256, in.size() - i);
        size_t n = 0;
        while (n < limit && in[size_t(candidate) + n] == in[i + n]) ++n;
        if (n >= 3) {
          best = int(n);
          position = uint32_t(i - size_t(candidate) - 1);
        }
      }
    }
    if (best) {
      symbols.push_back({best, position});
      i += size_t(best);
    } else {
      symbols.push_back({0, in[i]});
      ++i;
    }
  }
  for (size_t first = 0; first < symbols.size(); first += 65535) {
    size_t count = std::min<size_t>(65535, symbols.size() - first);
    block.Head(uint16_t(count), fixture::FlatLiteralLengths(), fixture::FlatPositionLengths());
    for (size_t k = first; k < first + count; ++k) {
      if (symbols[k].length)
        block.Match(symbols[k].length, symbols[k].value);
      else
        block.Literal(symbols[k].value);
    }
  }
  return w.bytes();
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& original) {
  std::vector<uint8_t> packed = Compress(original);
  harness::UsePayload(packed, "BENCH.ARJ");
  BuildCrcTable();
  ArchiveStream = OpenPayloadStream("", "rb");
  OutputFile = CreateFileA("/dev/null", GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  for (auto _ : state) {
    ArchiveStream->position = 0;
    CompressedLeft = int32_t(packed.size());
    OriginalSize = int32_t(original.size());
    RunningCrc = 0xFFFFFFFFu;
    DecodeEntry();
  }
  CloseHandle(OutputFile);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(original.size()));
  state.counters["ratio"] = double(packed.size()) / double(original.size());
  state.counters["packed_kb"] = double(packed.size()) / 1024.0;
}

void BM_DecodeText(benchmark::State& state) {
  static const auto text = Text(1 << 20);
  Decode(state, text);
}
BENCHMARK(BM_DecodeText);

void BM_DecodeNoise(benchmark::State& state) {
  static const auto noise = Noise(300 << 10);
  Decode(state, noise);
}
BENCHMARK(BM_DecodeNoise);

}  // namespace

BENCHMARK_MAIN();
