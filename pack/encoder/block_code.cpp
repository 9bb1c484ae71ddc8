#include "pack/encoder/block_code.h"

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
  CanonicalCodes(code.lengths, n, code.codes);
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
// 2 twenty to 531 zeros, 3-18 the lengths 1-16.
void LengthTokens(const uint8_t* lengths, int sent, std::vector<std::pair<uint8_t, uint16_t>>& tokens) {
  tokens.clear();
  for (int i = 0; i < sent;) {
    if (lengths[i]) {
      tokens.push_back({uint8_t(lengths[i] + LengthSymbolBias), 0});
      ++i;
      continue;
    }
    int run = 0;
    while (i + run < sent && lengths[i + run] == 0) ++run;
    i += run;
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

void BuildBlockCode(const BlockHistogram& h, BlockCode& code) {
  code.symbols = h.symbols;
  MakeCode(h.literal, LiteralSymbols, MaxCodeLength, code.literal);
  MakeCode(h.position, PositionSymbols, MaxCodeLength, code.position);

  uint64_t literalHead = 2 * LiteralCountBits;
  code.lengthTokens.clear();
  code.literalCount = 0;
  code.lengthCode = PrefixCode{};
  code.lengthCode.isSingle = true;
  uint64_t lengthCodeHead = 2 * SmallCountBits;
  if (!code.literal.isSingle) {
    code.literalCount = uint32_t(SentCount(code.literal.lengths, LiteralSymbols));
    LengthTokens(code.literal.lengths, int(code.literalCount), code.lengthTokens);
    uint32_t freq[SmallCodeSymbols] = {};
    uint64_t extra = 0;
    for (auto [sym, value] : code.lengthTokens) {
      ++freq[sym];
      extra += TokenExtraBits(sym);
    }
    // Long code-length codes cost more to send; pick the limit that makes the head smallest.
    uint64_t best = UINT64_MAX;
    PrefixCode trial;
    for (int limit : {5, 6, 7, 8, MaxCodeLength}) {
      MakeCode(freq, SmallCodeSymbols, limit, trial);
      uint64_t bits = SmallCodeHeadBits(trial, SmallCodeSymbols, true);
      for (int s = 0; s < SmallCodeSymbols; ++s) bits += uint64_t(freq[s]) * trial.lengths[s];
      if (bits < best) {
        best = bits;
        code.lengthCode = trial;
      }
      if (trial.isSingle) break;
    }
    lengthCodeHead = best;  // with the code bits of the tokens
    literalHead = LiteralCountBits + extra;
  }
  uint64_t positionHead = SmallCodeHeadBits(code.position, PositionSymbols, false);
  code.headBits = BlockCountBits + lengthCodeHead + literalHead + positionHead;

  uint64_t data = 0;
  for (int s = 0; s < LiteralSymbols; ++s) data += uint64_t(h.literal[s]) * code.literal.lengths[s];
  for (int j = 0; j < PositionSymbols; ++j)
    data += uint64_t(h.position[j]) * (code.position.lengths[j] + SlotExtraBits(j));
  code.dataBits = data;
}

uint64_t BlockBits(const BlockHistogram& h) {
  BlockCode code;
  BuildBlockCode(h, code);
  return code.headBits + code.dataBits;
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
