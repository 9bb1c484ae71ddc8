// Code lengths for a prefix code: optimal under a length limit, complete whenever two or more
// symbols are used, and the canonical codes the decoder's table builder assigns to them.
// Alphabets (n) hold at most LiteralSymbols symbols, the format's largest; more is refused
// with std::length_error.
#pragma once

#include <cstdint>

namespace encoder {

// lengths[s] := the code length of symbol s, 0 for a symbol of frequency 0. With one used
// symbol it gets length 1 (a code the decoder cannot build: callers send such a code in the
// single-symbol form). Requires 2^maxBits >= number of used symbols.
void LimitedLengths(const uint32_t* freq, int n, int maxBits, uint8_t* lengths);

// Lengths of a complete code of at most maxBits bits for the used symbols (freq > 0) that
// keep freq[s] * lengths[s] + sendCost[lengths[s]] small over all symbols: the code a block
// pays for twice, in its symbols and in its head, where each length costs sendCost[length]
// bits (sendCost has maxBits + 1 entries; [0] is not read). Each symbol weighs its choice
// against a price on the code space, and the price is the lowest that keeps the code within
// it; what space is left goes where it saves most. Not always the optimum: callers compare.
// Requires two or more used symbols and 2^maxBits >= their number.
void CostedLengths(const uint32_t* freq, int n, const uint32_t* sendCost, int maxBits, uint8_t* lengths);

// codes[s] := the canonical code of symbol s (right-aligned, lengths[s] bits): shorter codes
// first, and within one length in increasing symbol order.
void CanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes);

}  // namespace encoder
