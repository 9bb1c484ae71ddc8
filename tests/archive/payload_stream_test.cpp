/*
 * Tests the in-memory payload stream and the CRC routines it is built with. CRC-32 is checked
 * against known values, both in one pass and in pieces. Byte and block reads must stop at the end,
 * seeks are tested with all three origins, and word and long reads are little-endian. Also covered
 * are the fatal end-of-data path, an image without the payload resource, and the fixed table of
 * stream records. Each test loads its bytes with harness::UsePayload before OpenPayloadStream.
 */
#include "archive/payload_stream.h"

#include <gtest/gtest.h>

#include "archive/crc_output.h"
#include "tests/support/archive_builder.h"
#include "tests/support/harness.h"

namespace {

const char EndOfData[] = "Can't read file or unexpected end of file";

PayloadStream* Open(const fixture::Bytes& bytes) {
  harness::UsePayload(bytes);
  return OpenPayloadStream("", "rb");
}

TEST(Crc32, CheckValueOfTheDigits) {
  BuildCrcTable();
  // The register starts at all ones and the result is inverted, the usual CRC-32 convention;
  // 0xCBF43926 is the standard check value for "123456789".
  RunningCrc = 0xFFFFFFFFu;
  UpdateCrc("123456789", 9);
  EXPECT_EQ(RunningCrc ^ 0xFFFFFFFFu, 0xCBF43926u);
}

TEST(Crc32, NoBytesLeaveTheRegisterAndPiecesAddUp) {
  BuildCrcTable();
  RunningCrc = 0xFFFFFFFFu;
  UpdateCrc("", 0);
  // With no bytes the register stays at all ones, so the inverted result is 0.
  EXPECT_EQ(RunningCrc ^ 0xFFFFFFFFu, 0u);
  const char text[] = "The quick brown fox jumps over the lazy dog";
  RunningCrc = 0xFFFFFFFFu;
  UpdateCrc(text, 10);
  UpdateCrc(text + 10, 1);
  // sizeof text is 44 counting the NUL, so the pieces 10 + 1 + 32 cover the 43 characters; split
  // updates must match the one-pass CRC-32 of the sentence.
  UpdateCrc(text + 11, sizeof text - 12);
  EXPECT_EQ(RunningCrc ^ 0xFFFFFFFFu, 0x414FA339u);
}

TEST(PayloadStream, GetByteAtTheEndKeepsReturningMinusOne) {
  PayloadStream* s = Open({1, 2});
  EXPECT_EQ(StreamGetByte(s), 1);
  EXPECT_EQ(StreamGetByte(s), 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(StreamGetByte(s), -1);
    // A read at the end does not move the position past the size.
    EXPECT_EQ(StreamTell(s), 2);
  }
}

TEST(PayloadStream, ReadStopsAtTheEnd) {
  PayloadStream* s = Open({1, 2, 3, 4, 5});
  uint8_t buffer[8] = {};
  // StreamRead returns the number of items copied; each item here is one byte.
  EXPECT_EQ(StreamRead(buffer, 1, 2, s), 2u);
  EXPECT_EQ(StreamRead(buffer, 1, 3, s), 3u);  // position + n = size
  EXPECT_EQ(buffer[2], 5);
  StreamSeek(s, 3, 0);
  EXPECT_EQ(StreamRead(buffer, 1, 7, s), 2u);  // position + n > size
  EXPECT_EQ(StreamRead(buffer, 1, 7, s), 0u);
  // A position beyond the size is allowed; a read there returns 0 and leaves the buffer untouched.
  StreamSeek(s, 100, 0);  // past the end: nothing is copied
  buffer[0] = 0xAB;
  EXPECT_EQ(StreamRead(buffer, 1, 1, s), 0u);
  EXPECT_EQ(buffer[0], 0xAB);
}

TEST(PayloadStream, SeekOrigins) {
  PayloadStream* s = Open(fixture::Bytes(10, 7));
  // Origins 0, 1 and 2 count from the start, from the current position and from the end.
  StreamSeek(s, 0, 2);
  EXPECT_EQ(StreamTell(s), 10);
  StreamSeek(s, -4, 1);
  EXPECT_EQ(StreamTell(s), 6);
  StreamSeek(s, 3, 0);
  EXPECT_EQ(StreamTell(s), 3);
  StreamSeek(s, 5, 9);  // an unknown origin changes nothing
  EXPECT_EQ(StreamTell(s), 3);
}

TEST(PayloadStream, LittleEndianReads) {
  PayloadStream* s = Open({0x60, 0xEA, 0x01, 0x02, 0x03, 0x04});
  // The bytes 0x60 0xEA read as a word give 0xEA60, so the low byte comes first.
  EXPECT_EQ(ReadWordOrFail(s), 0xEA60);
  EXPECT_EQ(ReadLongOrFail(s), 0x04030201u);
}

TEST(PayloadStream, ReadingPastTheEndIsFatal) {
  PayloadStream* s = Open({1, 2, 3});
  StreamSeek(s, 5, 0);
  // Position 5 lies past the 3 bytes, so the must-succeed read ends the run with exit code 1 and
  // an error box without a caption.
  auto code = harness::RunUntilExit([&] { ReadByteOrFail(s); });
  ASSERT_EQ(code, 1u);
  ASSERT_EQ(harness::Boxes().size(), 1u);
  EXPECT_EQ(harness::Boxes()[0].text, EndOfData);
  EXPECT_EQ(harness::Boxes()[0].type, MB_ICONERROR);
  EXPECT_FALSE(harness::Boxes()[0].caption.has_value());
}

TEST(PayloadStream, MissingResourceGivesAnEmptyStreamSilently) {
  // A PE image without resource 4444/1: no message, every read reports the end.
  fixture::Bytes pe(0x100, 0);
  // A minimal PE image: MZ at the start, and the offset 0x80 stored at 0x3C pointing to the PE
  // signature.
  pe[0] = 'M';
  pe[1] = 'Z';
  pe[0x3C] = 0x80;
  pe[0x80] = 'P';
  pe[0x81] = 'E';
  PayloadStream* s = Open(pe);
  EXPECT_EQ(s->size, 0u);
  EXPECT_EQ(StreamGetByte(s), -1);
  EXPECT_TRUE(harness::Boxes().empty());
}

TEST(PayloadStream, OpensBeyondTheTableReuseTheLastRecord) {
  harness::UsePayload({9});
  PayloadStream* streams[6];
  // The table holds four records; opens past the fourth hand back the last record again, and
  // StreamCount stays at 4.
  for (auto& s : streams) s = OpenPayloadStream("", "rb");
  EXPECT_EQ(streams[0], &StreamTable[0]);
  EXPECT_EQ(streams[3], &StreamTable[3]);
  EXPECT_EQ(streams[4], &StreamTable[3]);
  EXPECT_EQ(streams[5], &StreamTable[3]);
  EXPECT_EQ(StreamCount, 4);
  // The reused record was set up by the latest open, so it reads the payload from its first byte.
  EXPECT_EQ(StreamGetByte(streams[5]), 9);
}

TEST(CopyAndFill, MoveBytesInAscendingOrder) {
  uint8_t bytes[6] = {1, 2, 3, 0, 0, 0};
  // Each byte is copied after the one before it has been written, so bytes[1] to bytes[5] all
  // become 1; a memmove would give 1, 1, 2, 3, 0, 0.
  CopyBytes(bytes + 1, bytes, 5);  // overlapping forward copy repeats the first byte
  EXPECT_EQ(bytes[5], 1);
  FillBytes(bytes, 0xCC, 6);
  EXPECT_EQ(bytes[0], 0xCC);
  EXPECT_EQ(bytes[5], 0xCC);
}

}  // namespace
