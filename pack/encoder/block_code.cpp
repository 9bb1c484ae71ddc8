#include "pack/encoder/block_code.h"

#include "pack/encoder/huffman_lengths.h"

namespace encoder {

namespace {

// A length of a small code: 0-6 in three bits, 7 and up as 111, then (length - 7) ones and a 0.
int SmallLengthBits(int len) {
  return len < 7 ? 3 : len - 3;
}

void PutSmallLength(int len, BitWriter& out) {
  if (len < 7) {
    out.Put(uint32_t(len), 3);
  } else {
    out.Put(((1u << (len - 4)) - 1) << 1, len - 3);  // len - 4 ones, then a 0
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
  while (k < 3 && 3 + k < sent && lengths[3 + k] == 0) ++k;
  return k;
}

uint64_t SmallCodeHeadBits(const PrefixCode& code, int n, bool zeroRun) {
  if (code.isSingle) return 10;
  int sent = SentCount(code.lengths, n);
  int skipped = zeroRun ? ZeroRunAfterThird(code.lengths, sent) : 0;
  uint64_t bits = 5;
  for (int i = 0; i < sent; ++i)
    if (i < 3 || i >= 3 + skipped) bits += SmallLengthBits(code.lengths[i]);
  if (zeroRun && sent >= 3) bits += 2;
  return bits;
}

void WriteSmallCode(const PrefixCode& code, int n, bool zeroRun, BitWriter& out) {
  if (code.isSingle) {
    out.Put(0, 5);
    out.Put(code.single, 5);
    return;
  }
  int sent = SentCount(code.lengths, n);
  int skipped = zeroRun ? ZeroRunAfterThird(code.lengths, sent) : 0;
  out.Put(uint32_t(sent), 5);
  for (int i = 0; i < sent; ++i) {
    if (i >= 3 && i < 3 + skipped) continue;
    PutSmallLength(code.lengths[i], out);
    if (zeroRun && i == 2) out.Put(uint32_t(skipped), 2);
  }
}

int TokenExtraBits(int symbol) {
  return symbol == 1 ? 4 : symbol == 2 ? 9 : 0;
}

// The literal/length code lengths as code-length symbols: 0 one zero, 1 three to 18 zeros,
// 2 twenty to 531 zeros, 3-18 the lengths 1-16.
void LengthTokens(const uint8_t* lengths, int sent, std::vector<std::pair<uint8_t, uint16_t>>& tokens) {
  tokens.clear();
  for (int i = 0; i < sent;) {
    if (lengths[i]) {
      tokens.push_back({uint8_t(lengths[i] + 2), 0});
      ++i;
      continue;
    }
    int run = 0;
    while (i + run < sent && lengths[i + run] == 0) ++run;
    i += run;
    while (run > 0) {
      if (run >= 20) {
        int take = run < 531 ? run : 531;
        tokens.push_back({2, uint16_t(take - 20)});
        run -= take;
      } else if (run >= 3) {
        int take = run < 18 ? run : 18;
        tokens.push_back({1, uint16_t(take - 3)});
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
  for (int i = 0; i < kLiteralSymbols; ++i) literal[i] += other.literal[i];
  for (int i = 0; i < kPositionSymbols; ++i) position[i] += other.position[i];
  symbols += other.symbols;
}

void BlockHistogram::Subtract(const BlockHistogram& other) {
  for (int i = 0; i < kLiteralSymbols; ++i) literal[i] -= other.literal[i];
  for (int i = 0; i < kPositionSymbols; ++i) position[i] -= other.position[i];
  symbols -= other.symbols;
}

void BuildBlockCode(const BlockHistogram& h, BlockCode& code) {
  code.symbols = h.symbols;
  MakeCode(h.literal, kLiteralSymbols, kMaxCodeLength, code.literal);
  MakeCode(h.position, kPositionSymbols, kMaxCodeLength, code.position);

  uint64_t literalHead = 18;
  code.lengthTokens.clear();
  code.literalCount = 0;
  code.lengthCode = PrefixCode{};
  code.lengthCode.isSingle = true;
  uint64_t lengthCodeHead = 10;
  if (!code.literal.isSingle) {
    code.literalCount = uint32_t(SentCount(code.literal.lengths, kLiteralSymbols));
    LengthTokens(code.literal.lengths, int(code.literalCount), code.lengthTokens);
    uint32_t freq[kLengthCodeSymbols] = {};
    uint64_t extra = 0;
    for (auto [sym, value] : code.lengthTokens) {
      ++freq[sym];
      extra += TokenExtraBits(sym);
    }
    // Long code-length codes cost more to send; pick the limit that makes the head smallest.
    uint64_t best = UINT64_MAX;
    PrefixCode trial;
    for (int limit : {5, 6, 7, 8, kMaxCodeLength}) {
      MakeCode(freq, kLengthCodeSymbols, limit, trial);
      uint64_t bits = SmallCodeHeadBits(trial, kLengthCodeSymbols, true);
      for (int s = 0; s < kLengthCodeSymbols; ++s) bits += uint64_t(freq[s]) * trial.lengths[s];
      if (bits < best) {
        best = bits;
        code.lengthCode = trial;
      }
      if (trial.isSingle) break;
    }
    lengthCodeHead = best;  // with the code bits of the tokens
    literalHead = 9 + extra;
  }
  uint64_t positionHead = SmallCodeHeadBits(code.position, kPositionSymbols, false);
  code.headBits = 16 + lengthCodeHead + literalHead + positionHead;

  uint64_t data = 0;
  for (int s = 0; s < kLiteralSymbols; ++s) data += uint64_t(h.literal[s]) * code.literal.lengths[s];
  for (int j = 0; j < kPositionSymbols; ++j)
    data += uint64_t(h.position[j]) * (code.position.lengths[j] + SlotExtraBits(j));
  code.dataBits = data;
}

uint64_t BlockBits(const BlockHistogram& h) {
  BlockCode code;
  BuildBlockCode(h, code);
  return code.headBits + code.dataBits;
}

void WriteBlockHead(const BlockCode& code, BitWriter& out) {
  out.Put(code.symbols & 0xFFFF, 16);
  WriteSmallCode(code.lengthCode, kLengthCodeSymbols, true, out);
  if (code.literal.isSingle) {
    out.Put(0, 9);
    out.Put(code.literal.single, 9);
  } else {
    out.Put(code.literalCount, 9);
    for (auto [sym, value] : code.lengthTokens) {
      if (!code.lengthCode.isSingle) out.Put(code.lengthCode.codes[sym], code.lengthCode.lengths[sym]);
      out.Put(value, TokenExtraBits(sym));
    }
  }
  WriteSmallCode(code.position, kPositionSymbols, false, out);
}

}  // namespace encoder
