#include "archive/payload_stream.h"

#include "archive/crc_output.h"
#include "common/fatal.h"
#include "common/state.h"

PayloadStream StreamTable[StreamTableSize];

const char EndOfDataText[] = "Can't read file or unexpected end of file";

PayloadStream* OpenPayloadStream(const char*, const char*) {
  // The run opens its payload once; should more opens ever come, the last record is reused
  // rather than writing past the table.
  int32_t slot = StreamCount < StreamTableSize ? StreamCount++ : StreamTableSize - 1;
  PayloadStream* stream = &StreamTable[slot];
  HRSRC found =
      FindResourceA(ModuleInstance, MAKEINTRESOURCE(PayloadResourceId), MAKEINTRESOURCE(PayloadResourceType));
  // On Win32 a loaded resource is already its first byte's address (LockResource only hands
  // the value back), so that import is left out.
  stream->data = (const uint8_t*)LoadResource(ModuleInstance, found);
  stream->size = stream->data ? SizeofResource(ModuleInstance, found) : 0;
  stream->position = 0;
  return stream;
}

int StreamGetByte(PayloadStream* stream) {
  if (stream->position < stream->size) return stream->data[stream->position++];
  return -1;
}

uint32_t StreamRead(void* buffer, uint32_t itemSize, uint32_t count, PayloadStream* stream) {
  // Nothing is copied from a position at or past the end.
  if (stream->position >= stream->size) return 0;
  uint32_t n = itemSize * count;
  uint32_t left = stream->size - stream->position;
  if (n >= left) n = left;
  CopyBytes(buffer, stream->data + stream->position, n);
  stream->position += n;
  return n;
}

int StreamSeek(PayloadStream* stream, int32_t offset, int origin) {
  if (origin == 0)
    stream->position = (uint32_t)offset;
  else if (origin == 1)
    stream->position += (uint32_t)offset;
  else if (origin == 2)
    stream->position = stream->size + (uint32_t)offset;
  return 0;
}

int32_t StreamTell(PayloadStream* stream) {
  return (int32_t)stream->position;
}

BOOL StreamClose(PayloadStream*) {
  return TRUE;
}

int ReadByteOrFail(PayloadStream* stream) {
  int b = StreamGetByte(stream);
  if (b < 0) FatalError(EndOfDataText, NULL);
  return b;
}

uint16_t ReadWordOrFail(PayloadStream* stream) {
  uint16_t low = (uint16_t)ReadByteOrFail(stream);
  return (uint16_t)(low | ReadByteOrFail(stream) << 8);
}

uint32_t ReadLongOrFail(PayloadStream* stream) {
  uint32_t value = 0;
  for (int shift = 0; shift < 32; shift += 8) value |= (uint32_t)ReadByteOrFail(stream) << shift;
  return value;
}

void ReadHeaderBlock(void* buffer, uint32_t n, PayloadStream* stream) {
  uint32_t m = StreamRead(buffer, 1, n, stream);
  UpdateCrc(buffer, m);
}
