#include "decode/window_decoder.h"

#include <gtest/gtest.h>

#include "tests/decode/bit_writer.h"
#include "tests/decode/decode_run.h"

namespace {

using fixture::DecodeInput;
using fixture::RunDecode;

TEST(DecodeEntry, WorkedExampleDecodesAndStopsAtTheEntrysEnd) {
  // Followed by bytes of the next header, which must stay unread.
  std::vector<uint8_t> payload = fixture::WorkedExample();
  payload.push_back(0x60);
  payload.push_back(0xEA);
  auto run = RunDecode({.payload = payload, .compressedLeft = 11, .originalSize = 8});
  EXPECT_FALSE(run.exitCode);
  EXPECT_EQ(run.output, (std::vector<uint8_t>{0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42}));
  EXPECT_EQ(run.compressedLeft, 0);
  EXPECT_EQ(run.streamPosition, 11u);
  EXPECT_EQ(ProducedCount, 8);
}

}  // namespace
