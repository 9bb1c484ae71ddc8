// Finding the archive inside the payload and reading its headers one by one.
#pragma once

#include <stdint.h>

#include "archive/payload_stream.h"
#include "common/state.h"  // the values this stage shares with the others

enum : int32_t { SearchLimit = 500000 };
enum : uint16_t {
  HeaderId = 0xEA60,
  FixedFieldsSize = 30,  // the basic header's fields before the name
};

uint16_t TakeHeaderWord();
uint32_t TakeHeaderLong();
void StripHighBits(char* text);
int32_t FindArchiveHeader(PayloadStream* stream);
int ReadHeader(PayloadStream* stream);
void SkipEntryData();
int OpenArchive(const char* name);
BOOL CloseArchive();
