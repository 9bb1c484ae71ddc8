#include "pack/encoder/cost_model.h"

#include <algorithm>
#include <cmath>

namespace encoder {

namespace {
// Shares of -log2; a symbol not seen costs a little more than the rarest seen one could.
void ShareCosts(const uint32_t* freq, int n, float unseenExtra, float* cost) {
  uint64_t total = 0;
  for (int s = 0; s < n; ++s) total += freq[s];
  float logTotal = total ? float(std::log2(double(total))) : 0.0f;
  for (int s = 0; s < n; ++s)
    cost[s] = freq[s] ? logTotal - float(std::log2(double(freq[s]))) : logTotal + unseenExtra;
}
}  // namespace

void ModelFromHistogram(const BlockHistogram& h, CostModel& model) {
  ShareCosts(h.literal, LiteralSymbols, 2.0f, model.literal);
  uint32_t total = 0;
  for (int j = 0; j < PositionSymbols; ++j) total += h.position[j];
  if (total == 0) {
    for (int j = 0; j < PositionSymbols; ++j) model.slot[j] = 6.0f + float(SlotExtraBits(j));
    return;
  }
  ShareCosts(h.position, PositionSymbols, 2.0f, model.slot);
  for (int j = 0; j < PositionSymbols; ++j) model.slot[j] += float(SlotExtraBits(j));
}

uint64_t ModelFromCode(const BlockHistogram& h, CostModel& model) {
  BlockCode code;
  BuildBlockCode(h, code, true);
  // A symbol the code leaves out would need the code changed, and the head with it: it costs
  // more than the longest code that is there.
  auto fill = [](const PrefixCode& c, const uint32_t* freq, int n, float* cost) {
    int longest = 0;
    for (int s = 0; s < n; ++s) longest = std::max<int>(longest, c.lengths[s]);
    for (int s = 0; s < n; ++s) {
      if (c.isSingle) {
        cost[s] = freq[s] ? 0.0f : 4.0f;
      } else {
        cost[s] = c.lengths[s] ? float(c.lengths[s]) : float(longest + 2);
      }
    }
  };
  fill(code.literal, h.literal, LiteralSymbols, model.literal);
  fill(code.position, h.position, PositionSymbols, model.slot);
  for (int j = 0; j < PositionSymbols; ++j) model.slot[j] += float(SlotExtraBits(j));
  return code.headBits + code.dataBits;
}

void StartingModel(const uint8_t* data, size_t n, CostModel& model) {
  uint32_t freq[256] = {};
  for (size_t i = 0; i < n; ++i) ++freq[data[i]];
  ShareCosts(freq, 256, 1.0f, model.literal);
  for (int len = MinMatch; len <= MaxMatch; ++len)
    model.literal[MatchCode(len)] = 6.0f + float(std::log2(double(len - 2)));
  for (int j = 0; j < PositionSymbols; ++j) model.slot[j] = 4.0f + float(SlotExtraBits(j));
}

}  // namespace encoder
