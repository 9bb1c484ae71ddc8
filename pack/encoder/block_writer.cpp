/*
 * Writes one block by first counting its symbols, then building the codes and the head from those
 * counts. It then sends each symbol's literal/length code and, for a match, the position slot's
 * code followed by the offset within the slot.
 */
#include "pack/encoder/block_writer.h"

#include "pack/encoder/block_code.h"

namespace encoder {

void WriteBlock(const Symbol* symbols, size_t count, BitWriter& out, bool tight) {
  BlockHistogram h;
  for (size_t i = 0; i < count; ++i) h.Add(symbols[i]);
  BlockCode code;
  BuildBlockCode(h, code, tight);
  WriteBlockHead(code, out);
  const PrefixCode& lit = code.literal;
  const PrefixCode& pos = code.position;
  for (size_t i = 0; i < count; ++i) {
    Symbol s = symbols[i];
    if (!lit.isSingle) out.Put(lit.codes[s.code], lit.lengths[s.code]);
    if (!IsMatch(s)) continue;
    int slot = PositionSlot(s.position);
    if (!pos.isSingle) out.Put(pos.codes[slot], pos.lengths[slot]);
    // Slot s starts at 2^(s-1) and its offset takes s-1 bits; for example, slot 5 sends position -
    // 16 in 4 bits.
    if (slot >= 2) out.Put(s.position - (1u << (slot - 1)), slot - 1);
  }
}

}  // namespace encoder
