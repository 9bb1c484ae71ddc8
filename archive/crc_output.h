// The one CRC-32 register and the one writer of extracted bytes.
#pragma once

#include <stdint.h>
#include <windows.h>

// The stub, built for size, takes a byte at a time: its pace is the dialog's timer, and the
// seven more slices cost code. Everything else folds in eight bytes at a time.
#ifdef __OPTIMIZE_SIZE__
enum : uint32_t { CrcSlices = 1 };
#else
enum : uint32_t { CrcSlices = 8 };
#endif

extern uint32_t RunningCrc;
// Entry i (below 256) is the remainder of the byte value i; the slices of 256 after it, when
// there are, serve the eight-byte steps of UpdateCrc. Built at run time, so the stub carries no table bytes.
extern uint32_t CrcTable[CrcSlices * 256];
extern HANDLE OutputFile;

void BuildCrcTable();
void UpdateCrc(const void* bytes, uint32_t n);
// Feeds the register, then writes to OutputFile; a failed write is fatal.
void WriteOutput(const void* bytes, uint32_t n);
