#include "pack/encoder/encode.h"

#include <cstdint>
#include <stdexcept>

#include "pack/encoder/bit_writer.h"
#include "pack/encoder/block_splitter.h"
#include "pack/encoder/block_writer.h"
#include "pack/encoder/hash_chain.h"
#include "pack/encoder/parse.h"

namespace encoder {

namespace {
// Symbols per starting piece when the quicker methods choose their blocks.
constexpr size_t kLazySplitPiece = 4096;
constexpr size_t kGreedySplitPiece = 16384;
// Input parsed and split at a time by the quicker methods; bounds the symbols held at once.
constexpr size_t kQuickSegmentBytes = size_t(1) << 22;
}  // namespace

std::vector<uint8_t> EncodeEntry(const uint8_t* data, size_t n, int method) {
  // Method 0 is stored data and 4 is not ours: quietly writing some other method's stream
  // would make an archive whose headers lie.
  if (method < 1 || method > 3) throw std::invalid_argument("EncodeEntry: method must be 1, 2 or 3");
  // The decoder counts produced bytes against a signed 32-bit size.
  if (n > size_t(INT32_MAX)) throw std::length_error("EncodeEntry: input of 2 GiB or more");
  if (n == 0) return {};
  BitWriter out;
  auto write = [&](const Parse& parse) {
    const auto& starts = parse.blockStarts;
    for (size_t b = 0; b < starts.size(); ++b) {
      size_t end = b + 1 < starts.size() ? starts[b + 1] : parse.symbols.size();
      WriteBlock(parse.symbols.data() + starts[b], end - starts[b], out);
    }
  };
  if (method == 1) {
    ParseOptimal(data, n, write);
  } else {
    HashChain chain(data, n);
    Parse parse;
    for (size_t begin = 0; begin < n; begin += kQuickSegmentBytes) {
      size_t end = n - begin < kQuickSegmentBytes ? n : begin + kQuickSegmentBytes;
      parse.symbols.clear();
      if (method == 2) {
        ParseLazy(data, begin, end, chain, parse.symbols);
      } else {
        ParseGreedy(data, begin, end, chain, parse.symbols);
      }
      size_t piece = method == 2 ? kLazySplitPiece : kGreedySplitPiece;
      parse.blockStarts = SplitBlocks(parse.symbols.data(), parse.symbols.size(), piece);
      write(parse);
    }
  }
  return out.Finish();
}

}  // namespace encoder
