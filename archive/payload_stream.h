// The read-only stream over the payload resource (type 4444, id 1 of the running module),
// and the reads that end the run when the data runs out.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "common/state.h"  // the values this stage shares with the others
#include "common/text.h"

struct PayloadStream {
  const uint8_t* data;  // the resource as the loader mapped it; never copied, never freed
  uint32_t size;
  uint32_t position;  // a seek may put it past the end
};

enum : int32_t { StreamTableSize = 4, PayloadResourceType = 4444, PayloadResourceId = 1 };

extern PayloadStream StreamTable[StreamTableSize];

// The name and mode of an open, and the stream of a close, are kept from the file streams these
// procedures stand in for, though unused: the payload is the one resource, read in place,
// and nothing is released when its stream closes.
PayloadStream* OpenPayloadStream(const char* name, const char* mode);
int StreamGetByte(PayloadStream* stream);
uint32_t StreamRead(void* buffer, uint32_t itemSize, uint32_t count, PayloadStream* stream);
int StreamSeek(PayloadStream* stream, int32_t offset, int origin);
int32_t StreamTell(PayloadStream* stream);
BOOL StreamClose(PayloadStream* stream);

// The fatal text of a read past the payload's end, shared with the store copy: one copy of it.
extern const char EndOfDataText[];
int ReadByteOrFail(PayloadStream* stream);
uint16_t ReadWordOrFail(PayloadStream* stream);
uint32_t ReadLongOrFail(PayloadStream* stream);
void ReadHeaderBlock(void* buffer, uint32_t n, PayloadStream* stream);
