// Finding the archive inside the payload and reading its headers one by one.
#pragma once

#include <stdint.h>

#include "archive/payload_stream.h"

enum : int32_t {
  HeaderSizeMax = 2600,
  SearchLimit = 500000,
  FileNameSize = 512,
  FileCommentSize = 2048,
};
enum : uint16_t {
  HeaderId = 0xEA60,
  FixedFieldsSize = 30,  // the basic header's fields before the name
};

extern PayloadStream* ArchiveStream;
extern uint8_t HeaderBuffer[HeaderSizeMax];
extern uint16_t HeaderSize;
extern uint8_t* HeaderCursor;

// The fields of the most recently read header.
extern uint8_t FirstHeaderSize;
extern uint8_t ArchiverVersion;
extern uint8_t ExtractVersion;
extern uint8_t HostOs;
extern uint8_t ArchiveFlags;
extern uint16_t Method;
extern int32_t FileType;
extern uint32_t TimeStamp;
extern int32_t CompressedLeft;
extern int32_t OriginalSize;
extern uint32_t FileCrc;
extern int16_t EntryPos;
extern uint16_t FileMode;
extern uint16_t HostData;
extern char FileName[FileNameSize];
extern char FileComment[FileCommentSize];

uint16_t TakeHeaderWord();
uint32_t TakeHeaderLong();
void StripHighBits(char* text);
int32_t FindArchiveHeader(PayloadStream* stream);
int ReadHeader(PayloadStream* stream);
void SkipEntryData();
int OpenArchive(const char* name);
BOOL CloseArchive();
