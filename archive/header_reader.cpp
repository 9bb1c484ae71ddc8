#include "archive/header_reader.h"

#include "archive/crc_output.h"
#include "archive/entry_extract.h"
#include "common/fatal.h"
#include "common/text.h"

enum : uint16_t { HostOsKeepingHighBits = 2 };

static const char BadHeaderText[] = "Bad header";

uint16_t TakeHeaderWord() {
  uint16_t value = (uint16_t)(HeaderCursor[0] | HeaderCursor[1] << 8);
  HeaderCursor += 2;
  return value;
}

uint32_t TakeHeaderLong() {
  uint32_t value = (uint32_t)HeaderCursor[0] | (uint32_t)HeaderCursor[1] << 8 |
                   (uint32_t)HeaderCursor[2] << 16 | (uint32_t)HeaderCursor[3] << 24;
  HeaderCursor += 4;
  return value;
}

void StripHighBits(char* text) {
  for (; *text; ++text) *text = (char)(*text & 0x7F);
}

// Copies the NUL-terminated text at `from` into `to`, which holds `capacity` bytes. The text
// must end inside the current header; a name must also fit whole (a cut name would be
// another name), while an unused comment is cut. Returns the byte after the NUL, or null
// when the header is malformed.
static const uint8_t* TakeHeaderText(char* to, uint32_t capacity, const uint8_t* from, bool mayCut) {
  const uint8_t* end = HeaderBuffer + HeaderSize;
  uint32_t n = 0;
  for (; from + n < end && from[n] != 0; ++n) {
  }
  if (from + n >= end) return 0;
  if (n >= capacity) {
    if (!mayCut) return 0;
    CopyBytes(to, from, capacity - 1);
    to[capacity - 1] = 0;
  } else {
    CopyBytes(to, from, n + 1);
  }
  return from + n + 1;
}

int32_t FindArchiveHeader(PayloadStream* stream) {
  int32_t start = StreamTell(stream);
  StreamSeek(stream, 0, 2);
  int32_t last = StreamTell(stream) - 2;
  if (last > SearchLimit) last = SearchLimit;
  for (int32_t p = start; p < last; ++p) {
    StreamSeek(stream, p, 0);
    int b = ReadByteOrFail(stream);
    // A 0x60 followed by another byte leaves that byte to be tested as a first byte in turn.
    while (p < last) {
      if (b == 0x60) {
        b = ReadByteOrFail(stream);
        if (b == 0xEA) break;
      } else {
        b = ReadByteOrFail(stream);
      }
      ++p;
    }
    if (p >= last) return -1;
    uint16_t n = ReadWordOrFail(stream);
    HeaderSize = n;
    if (n <= HeaderSizeMax) {
      RunningCrc = 0xFFFFFFFFu;
      ReadHeaderBlock(HeaderBuffer, n, stream);
      uint32_t stored = ReadLongOrFail(stream);
      if (stored == (RunningCrc ^ 0xFFFFFFFFu)) {
        StreamSeek(stream, p, 0);
        return p;
      }
    }
  }
  return -1;
}

int ReadHeader(PayloadStream* stream) {
  if (ReadWordOrFail(stream) != HeaderId) FatalError(BadHeaderText, NULL);
  HeaderSize = ReadWordOrFail(stream);
  if (HeaderSize == 0) return 0;
  if (HeaderSize > HeaderSizeMax) FatalError(BadHeaderText, NULL);
  RunningCrc = 0xFFFFFFFFu;
  ReadHeaderBlock(HeaderBuffer, HeaderSize, stream);
  if (ReadLongOrFail(stream) != (RunningCrc ^ 0xFFFFFFFFu)) FatalError("Header CRC error!", NULL);
  // A header too short for its fixed fields would hand over bytes of an earlier header.
  if (HeaderSize < FixedFieldsSize) FatalError(BadHeaderText, NULL);

  HeaderCursor = HeaderBuffer;
  FirstHeaderSize = *HeaderCursor++;
  ArchiverVersion = *HeaderCursor++;
  ExtractVersion = *HeaderCursor++;
  HostOs = *HeaderCursor++;
  ArchiveFlags = *HeaderCursor++;
  Method = *HeaderCursor++;
  FileType = *HeaderCursor++;
  HeaderCursor++;  // reserved
  TimeStamp = TakeHeaderLong();
  CompressedLeft = (int32_t)TakeHeaderLong();
  OriginalSize = (int32_t)TakeHeaderLong();
  FileCrc = TakeHeaderLong();
  EntryPos = (int16_t)TakeHeaderWord();
  FileMode = TakeHeaderWord();
  HostData = TakeHeaderWord();

  const uint8_t* comment = TakeHeaderText(FileName, FileNameSize, HeaderBuffer + FirstHeaderSize, false);
  if (!comment || !TakeHeaderText(FileComment, FileCommentSize, comment, true))
    FatalError(BadHeaderText, NULL);
  if (HostOs != HostOsKeepingHighBits) {
    StripHighBits(FileName);
    StripHighBits(FileComment);
  }

  for (;;) {
    uint16_t extended = ReadWordOrFail(stream);
    if (extended == 0) break;
    StreamSeek(stream, (int32_t)extended + 4, 1);
  }
  return 1;
}

void SkipEntryData() {
  // A size of 2 GiB or more (negative here) lies past any payload: going there, not back
  // over earlier bytes, keeps a hostile size from looping the walk over the same header.
  if (CompressedLeft < 0)
    StreamSeek(ArchiveStream, 0, 2);
  else
    StreamSeek(ArchiveStream, CompressedLeft, 1);
}

int OpenArchive(const char* name) {
  BuildCrcTable();
  OverwriteAll = -1;  // a new archive: nobody has been asked about overwriting yet
  ArchiveStream = OpenPayloadStream(name, "rb");
  int32_t p = FindArchiveHeader(ArchiveStream);
  if (p < 0) return 0;
  StreamSeek(ArchiveStream, p, 0);
  return ReadHeader(ArchiveStream) == 1 ? 1 : 0;
}

BOOL CloseArchive() {
  return StreamClose(ArchiveStream);
}
