// Extracting archive entries into the current directory, one per call.
#pragma once

#include <stdint.h>

#include "common/state.h"

enum : uint32_t {
  // The most bytes of a stored entry one write takes: between writes the installer's window
  // answers its messages, and a megabyte is written in milliseconds.
  StoreChunk = 1u << 20,
};

// The program the run starts once everything is extracted.
extern const char SetupProgram[];

// Reads the next header and extracts its entry: 1 when an entry was processed, 0 at the end.
int NextEntry();
int ExtractEntry();
// Which of the entry tests refuses the entry of the last header, in the order they are made.
enum : int32_t { EntryAccepted = 0, RefusedVersion, RefusedEncrypted, RefusedMethod, RefusedFileType };
int32_t EntryRefusal();
int CheckEntry();
void CopyStored();
int FileExists(const char* name);
// Stamps the open file with a DOS date and time taken as local time; 0, or -1 when the stamp
// is no real date or the file refuses it.
int SetFileTimeFromDos(HANDLE file, uint32_t timeStamp);
