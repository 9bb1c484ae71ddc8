// Extracting archive entries into the current directory, one per call.
#pragma once

#include <stdint.h>

#include "common/state.h"

enum : uint32_t {
  // The most bytes of one entry a step writes: one step per timer tick keeps the dialog
  // answering its messages (Windows calls a window that has not for 5 seconds not responding)
  // however large the entry; this is about 0.1 s of the installer's decoding.
  StepBytes = 4u << 20,
};

// The program the run starts once everything is extracted.
extern const char SetupProgram[];
// True when `name` names the setup program, in any case.
bool IsSetupProgram(const char* name);

// Reads the next header and extracts its entry whole: 1 when an entry was processed, 0 at the
// end.
int NextEntry();
// Extracts the entry of the last header whole; 0 when it was not extracted.
int ExtractEntry();
// Begins the entry of the last header: 0 when it is not extracted (refused, kept, or not to
// be opened), 1 when its file is open, and EntryUnfinished set. Each ContinueEntry then
// writes at most StepBytes more of it; the one that writes the last stamps and closes the file,
// compares the CRC-32 and clears EntryUnfinished.
int StartEntry();
void ContinueEntry();
// Which of the entry tests refuses the entry of the last header, in the order they are made.
enum : int32_t { EntryAccepted = 0, RefusedVersion, RefusedEncrypted, RefusedMethod, RefusedFileType };
int32_t EntryRefusal();
int CheckEntry();
int FileExists(const char* name);
// Stamps the open file with a DOS date and time taken as local time; 0, or -1 when the stamp
// is no real date or the file refuses it.
int SetFileTimeFromDos(HANDLE file, uint32_t timeStamp);
