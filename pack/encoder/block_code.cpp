#include "pack/encoder/block_code.h"

#include <algorithm>

#include "pack/encoder/huffman_lengths.h"

namespace encoder {

namespace {

// A length of a small code: 0-6 in three bits, 7 and up as 111, then (length - 7) ones and a 0.
int SmallLengthCost(int len) {
  return len < SmallLengthEscape ? SmallLengthBits : len - SmallLengthEscape + SmallLengthBits + 1;
}

void PutSmallLength(int len, BitWriter& out) {
  int bits = SmallLengthCost(len);
  if (len < SmallLengthEscape) {
    out.Put(uint32_t(len), bits);
  } else {
    out.Put(((1u << (bits - 1)) - 1) << 1, bits);  // all ones, then a 0
  }
}

void MakeCode(const uint32_t* freq, int n, int maxBits, PrefixCode& code) {
  int used = 0;
  code.single = 0;
  for (int s = 0; s < n; ++s) {
    code.lengths[s] = 0;
    if (freq[s]) {
      ++used;
      code.single = uint16_t(s);
    }
  }
  code.isSingle = used < 2;
  if (code.isSingle) return;
  LimitedLengths(freq, n, maxBits, code.lengths);
}

int SentCount(const uint8_t* lengths, int n) {
  while (n > 0 && lengths[n - 1] == 0) --n;
  return n;
}

// The code-length code may skip up to three zero lengths right after its third one.
int ZeroRunAfterThird(const uint8_t* lengths, int sent) {
  int k = 0;
  while (k < (1 << SmallZeroRunBits) - 1 && SmallZeroRunAfter + k < sent &&
         lengths[SmallZeroRunAfter + k] == 0)
    ++k;
  return k;
}

uint64_t SmallCodeHeadBits(const PrefixCode& code, int n, bool zeroRun) {
  if (code.isSingle) return 2 * SmallCountBits;
  int sent = SentCount(code.lengths, n);
  int skipped = zeroRun ? ZeroRunAfterThird(code.lengths, sent) : 0;
  uint64_t bits = SmallCountBits;
  for (int i = 0; i < sent; ++i)
    if (i < SmallZeroRunAfter || i >= SmallZeroRunAfter + skipped) bits += SmallLengthCost(code.lengths[i]);
  if (zeroRun && sent >= SmallZeroRunAfter) bits += SmallZeroRunBits;
  return bits;
}

void WriteSmallCode(const PrefixCode& code, int n, bool zeroRun, BitWriter& out) {
  if (code.isSingle) {
    out.Put(0, SmallCountBits);
    out.Put(code.single, SmallCountBits);
    return;
  }
  int sent = SentCount(code.lengths, n);
  int skipped = zeroRun ? ZeroRunAfterThird(code.lengths, sent) : 0;
  out.Put(uint32_t(sent), SmallCountBits);
  for (int i = 0; i < sent; ++i) {
    if (i >= SmallZeroRunAfter && i < SmallZeroRunAfter + skipped) continue;
    PutSmallLength(code.lengths[i], out);
    if (zeroRun && i == SmallZeroRunAfter - 1) out.Put(uint32_t(skipped), SmallZeroRunBits);
  }
}

int TokenExtraBits(int symbol) {
  return symbol == 1 ? ShortZeroRunBits : symbol == 2 ? LongZeroRunBits : 0;
}

// The literal/length code lengths as code-length symbols: 0 one zero, 1 three to 18 zeros,
// 2 twenty to 531 zeros, 3-18 the lengths 1-16. Without `symbolBits`, a run takes the longest
// symbols that fit; with the code-length code's lengths, the cheapest split of each run.
void LengthTokens(const uint8_t* lengths, int sent, std::vector<std::pair<uint8_t, uint16_t>>& tokens,
                  const uint8_t* symbolBits = nullptr) {
  tokens.clear();
  std::vector<uint32_t> cost;
  std::vector<uint16_t> piece;
  std::vector<int> longQueue;
  for (int i = 0; i < sent;) {
    if (lengths[i]) {
      tokens.push_back({uint8_t(lengths[i] + LengthSymbolBias), 0});
      ++i;
      continue;
    }
    int run = 0;
    while (i + run < sent && lengths[i + run] == 0) ++run;
    i += run;
    if (symbolBits) {
      // cost[r]: the cheapest way to send r zeros; piece[r]: the last run symbol's length.
      // A symbol the code does not hold cannot be sent.
      auto bits = [&](int sym) {
        return symbolBits[sym] ? uint32_t(symbolBits[sym]) + uint32_t(TokenExtraBits(sym)) : UINT32_MAX / 4;
      };
      cost.assign(size_t(run) + 1, UINT32_MAX / 2);
      piece.assign(size_t(run) + 1, 0);
      cost[0] = 0;
      // A run symbol costs the same whatever count it carries, so the long symbol's best
      // start is the cheapest of a sliding range of earlier counts, kept in a queue of
      // rising costs (the latest of equal ones, i.e. the shortest piece, wins a tie).
      longQueue.clear();
      size_t queueHead = 0;
      const uint32_t zero = bits(0), shortRun = bits(1), longRun = bits(2);
      for (int r = 1; r <= run; ++r) {
        uint32_t best = UINT32_MAX / 2;  // none of the ways: too dear to be taken
        int take = 0;
        if (cost[size_t(r - 1)] + zero < best) {
          best = cost[size_t(r - 1)] + zero;
          take = 1;
        }
        for (int k = ShortZeroRunBase; k <= ShortZeroRunMax && k <= r; ++k) {
          if (cost[size_t(r - k)] + shortRun < best) {
            best = cost[size_t(r - k)] + shortRun;
            take = k;
          }
        }
        if (r >= LongZeroRunBase) {
          int added = r - LongZeroRunBase;
          while (longQueue.size() > queueHead && cost[size_t(longQueue.back())] >= cost[size_t(added)])
            longQueue.pop_back();
          longQueue.push_back(added);
          while (longQueue[queueHead] < r - LongZeroRunMax) ++queueHead;
          int from = longQueue[queueHead];
          if (cost[size_t(from)] + longRun < best) {
            best = cost[size_t(from)] + longRun;
            take = r - from;
          }
        }
        cost[size_t(r)] = best;
        piece[size_t(r)] = uint16_t(take);
      }
      if (cost[size_t(run)] < UINT32_MAX / 4) {
        size_t first = tokens.size();
        for (int r = run; r > 0; r -= piece[size_t(r)]) {
          int take = piece[size_t(r)];
          if (take >= LongZeroRunBase) {
            tokens.push_back({2, uint16_t(take - LongZeroRunBase)});
          } else if (take >= ShortZeroRunBase) {
            tokens.push_back({1, uint16_t(take - ShortZeroRunBase)});
          } else {
            tokens.push_back({0, 0});
          }
        }
        std::reverse(tokens.begin() + std::ptrdiff_t(first), tokens.end());
        continue;
      }
    }
    while (run > 0) {
      if (run >= LongZeroRunBase) {
        int take = run < LongZeroRunMax ? run : LongZeroRunMax;
        tokens.push_back({2, uint16_t(take - LongZeroRunBase)});
        run -= take;
      } else if (run >= ShortZeroRunBase) {
        int take = run < ShortZeroRunMax ? run : ShortZeroRunMax;
        tokens.push_back({1, uint16_t(take - ShortZeroRunBase)});
        run -= take;
      } else {
        tokens.push_back({0, 0});
        --run;
      }
    }
  }
}

// Sends the lengths of code.literal: fills the tokens, the code-length code and the count,
// and returns their bits in the head. `tight` weighs each run of zeros by what its symbols
// cost under the code-length code, and that code again under the new runs.
uint64_t DescribeLiteralLengths(BlockCode& code, bool tight) {
  code.lengthTokens.clear();
  code.literalCount = 0;
  code.lengthCode = PrefixCode{};
  code.lengthCode.isSingle = true;
  if (code.literal.isSingle) return 2 * LiteralCountBits + 2 * SmallCountBits;
  code.literalCount = uint32_t(SentCount(code.literal.lengths, LiteralSymbols));
  uint64_t best = UINT64_MAX;
  std::vector<std::pair<uint8_t, uint16_t>> tokens;
  PrefixCode lengthCode, trial, unlimited;
  for (int round = 0; round < (tight ? 3 : 1); ++round) {
    LengthTokens(code.literal.lengths, int(code.literalCount), tokens,
                 round == 0 || lengthCode.isSingle ? nullptr : lengthCode.lengths);
    uint32_t freq[SmallCodeSymbols] = {};
    uint64_t extra = 0;
    for (auto [sym, value] : tokens) {
      ++freq[sym];
      extra += TokenExtraBits(sym);
    }
    // Long code-length codes cost more to send; pick the limit that makes the head smallest.
    // Every limit at or above the unlimited code's longest length gives that same code.
    MakeCode(freq, SmallCodeSymbols, MaxCodeLength, unlimited);
    int longest = 0;
    for (int s = 0; s < SmallCodeSymbols; ++s) longest = std::max<int>(longest, unlimited.lengths[s]);
    uint64_t roundBest = UINT64_MAX;
    for (int limit : {5, 6, 7, 8, MaxCodeLength}) {
      if (limit >= longest) {
        trial = unlimited;
      } else {
        MakeCode(freq, SmallCodeSymbols, limit, trial);
      }
      uint64_t bits = SmallCodeHeadBits(trial, SmallCodeSymbols, true);
      for (int s = 0; s < SmallCodeSymbols; ++s) bits += uint64_t(freq[s]) * trial.lengths[s];
      if (bits < roundBest) {
        roundBest = bits;
        lengthCode = trial;
      }
      if (trial.isSingle || limit >= longest) break;
    }
    roundBest += LiteralCountBits + extra;
    if (roundBest < best) {
      best = roundBest;
      code.lengthCode = lengthCode;
      code.lengthTokens = tokens;
    }
  }
  return best;
}

uint64_t DataBits(const BlockHistogram& h, const BlockCode& code) {
  uint64_t data = 0;
  for (int s = 0; s < LiteralSymbols; ++s) data += uint64_t(h.literal[s]) * code.literal.lengths[s];
  for (int j = 0; j < PositionSymbols; ++j)
    data += uint64_t(h.position[j]) * (code.position.lengths[j] + SlotExtraBits(j));
  return data;
}

}  // namespace

void BlockHistogram::Add(const BlockHistogram& other) {
  for (int i = 0; i < LiteralSymbols; ++i) literal[i] += other.literal[i];
  for (int i = 0; i < PositionSymbols; ++i) position[i] += other.position[i];
  symbols += other.symbols;
}

void BlockHistogram::Subtract(const BlockHistogram& other) {
  for (int i = 0; i < LiteralSymbols; ++i) literal[i] -= other.literal[i];
  for (int i = 0; i < PositionSymbols; ++i) position[i] -= other.position[i];
  symbols -= other.symbols;
}

namespace {

// The lengths of all three codes and the head's bits; the codes themselves are left out, as
// only the writer needs them.
void ChooseLengths(const BlockHistogram& h, BlockCode& code, bool tight) {
  code.symbols = h.symbols;
  MakeCode(h.literal, LiteralSymbols, MaxCodeLength, code.literal);
  MakeCode(h.position, PositionSymbols, MaxCodeLength, code.position);
  uint64_t literalHead = DescribeLiteralLengths(code, tight);
  uint64_t positionHead = SmallCodeHeadBits(code.position, PositionSymbols, false);
  code.headBits = BlockCountBits + literalHead + positionHead;
  code.dataBits = DataBits(h, code);
  if (!tight) return;

  // The position code's lengths cost 3 bits each up to 6 and more beyond.
  if (!code.position.isSingle) {
    uint32_t sendCost[MaxCodeLength + 1];
    for (int len = 1; len <= MaxCodeLength; ++len) sendCost[len] = uint32_t(SmallLengthCost(len));
    BlockCode trial = code;
    CostedLengths(h.position, PositionSymbols, sendCost, MaxCodeLength, trial.position.lengths);
    uint64_t head = SmallCodeHeadBits(trial.position, PositionSymbols, false);
    uint64_t data = DataBits(h, trial);
    if (head + data < positionHead + DataBits(h, code)) {
      code.position = trial.position;
      code.headBits = BlockCountBits + literalHead + head;
      code.dataBits = data;
      positionHead = head;
    }
  }
  // The literal/length lengths, each weighed by what it costs in the head too: a few rare
  // symbols one bit longer or shorter can make the code-length code cheaper.
  if (!code.literal.isSingle) {
    BlockCode trial = code;
    for (int round = 0; round < 4; ++round) {
      uint32_t sendCost[MaxCodeLength + 1];
      int longest = 0;
      for (int s = 0; s < SmallCodeSymbols; ++s)
        longest = std::max<int>(longest, trial.lengthCode.lengths[s]);
      for (int len = 1; len <= MaxCodeLength; ++len) {
        int sym = len + LengthSymbolBias;
        sendCost[len] = trial.lengthCode.isSingle       ? (trial.lengthCode.single == sym ? 0 : 4)
                        : trial.lengthCode.lengths[sym] ? trial.lengthCode.lengths[sym]
                                                        : uint32_t(longest + 2);
      }
      CostedLengths(h.literal, LiteralSymbols, sendCost, MaxCodeLength, trial.literal.lengths);
      uint64_t head = BlockCountBits + DescribeLiteralLengths(trial, true) + positionHead;
      uint64_t data = DataBits(h, trial);
      if (head + data < code.headBits + code.dataBits) {
        code = trial;
        code.headBits = head;
        code.dataBits = data;
      }
    }
  }
}

}  // namespace

void BuildBlockCode(const BlockHistogram& h, BlockCode& code, bool tight) {
  ChooseLengths(h, code, tight);
  if (!code.literal.isSingle) CanonicalCodes(code.literal.lengths, LiteralSymbols, code.literal.codes);
  if (!code.position.isSingle) CanonicalCodes(code.position.lengths, PositionSymbols, code.position.codes);
  if (!code.lengthCode.isSingle)
    CanonicalCodes(code.lengthCode.lengths, SmallCodeSymbols, code.lengthCode.codes);
}

uint64_t BlockBits(const BlockHistogram& h, bool tight, int headPercent) {
  BlockCode code;
  ChooseLengths(h, code, tight);
  return code.headBits * uint64_t(headPercent) / 100 + code.dataBits;
}

void WriteBlockHead(const BlockCode& code, BitWriter& out) {
  out.Put(code.symbols & (MaxBlockSymbols - 1), BlockCountBits);
  WriteSmallCode(code.lengthCode, SmallCodeSymbols, true, out);
  if (code.literal.isSingle) {
    out.Put(0, LiteralCountBits);
    out.Put(code.literal.single, LiteralCountBits);
  } else {
    out.Put(code.literalCount, LiteralCountBits);
    for (auto [sym, value] : code.lengthTokens) {
      if (!code.lengthCode.isSingle) out.Put(code.lengthCode.codes[sym], code.lengthCode.lengths[sym]);
      out.Put(value, TokenExtraBits(sym));
    }
  }
  WriteSmallCode(code.position, PositionSymbols, false, out);
}

}  // namespace encoder
