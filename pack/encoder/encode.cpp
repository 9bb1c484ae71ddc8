#include "pack/encoder/encode.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "pack/encoder/bit_writer.h"
#include "pack/encoder/block_splitter.h"
#include "pack/encoder/block_writer.h"
#include "pack/encoder/hash_chain.h"
#include "pack/encoder/match_probe.h"
#include "pack/encoder/parse.h"

namespace encoder {

namespace {
// Symbols per starting piece when the quicker methods choose their blocks.
constexpr size_t kLazySplitPiece = 4096;
constexpr size_t kGreedySplitPiece = 16384;

void CheckMethod(int method) {
  // Method 0 is stored data and 4 is not ours: quietly writing some other method's stream
  // would make an archive whose headers lie.
  if (method < 1 || method > 3) throw std::invalid_argument("EncodeEntry: method must be 1, 2 or 3");
}
}  // namespace

SegmentBits EncodeSegment(const uint8_t* data, size_t begin, size_t end, int method) {
  CheckMethod(method);
  // Only the window's reach of what came before matters; dropping the rest keeps a
  // segment's stream the same however much of the input the caller holds.
  size_t skip = begin > kDictionaryBytes ? begin - kDictionaryBytes : 0;
  data += skip;
  begin -= skip;
  end -= skip;
  BitWriter out;
  auto write = [&](const Parse& parse) {
    const auto& starts = parse.blockStarts;
    for (size_t b = 0; b < starts.size(); ++b) {
      size_t last = b + 1 < starts.size() ? starts[b + 1] : parse.symbols.size();
      WriteBlock(parse.symbols.data() + starts[b], last - starts[b], out, method == 1);
    }
  };
  if (begin < end && HasAlmostNoRepeats(data, begin, end)) {
    // Nothing for a match search to find: literals only, under codes fitted to their counts.
    Parse parse;
    for (size_t pos = begin; pos < end; ++pos) parse.symbols.push_back({data[pos], 0});
    parse.blockStarts = SplitBlocks(parse.symbols.data(), parse.symbols.size(), kGreedySplitPiece);
    write(parse);
  } else if (begin < end) {
    if (method == 1) {
      ParseOptimal(data, begin, end, write);
    } else {
      HashChain chain(data, end);
      for (size_t pos = 0; pos < begin; ++pos) chain.Insert(uint32_t(pos));
      Parse parse;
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
  SegmentBits s;
  s.bytes = out.TakeBits(s.bits);
  return s;
}

void SegmentJoiner::Add(const SegmentBits& s) {
  out_.Append(s.bytes, s.bits);
}

std::vector<uint8_t> EncodeEntry(const uint8_t* data, size_t n, int method, size_t segmentBytes) {
  CheckMethod(method);
  if (segmentBytes == 0) throw std::invalid_argument("EncodeEntry: segments of 0 bytes");
  // The decoder counts produced bytes against a signed 32-bit size.
  if (n > size_t(INT32_MAX)) throw std::length_error("EncodeEntry: input of 2 GiB or more");
  SegmentJoiner joined;
  for (size_t begin = 0; begin < n; begin += segmentBytes)
    joined.Add(EncodeSegment(data, begin, std::min(n, begin + segmentBytes), method));
  return joined.Finish();
}

}  // namespace encoder
