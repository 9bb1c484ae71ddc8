// The one CRC-32 register and the one writer of extracted bytes.
#pragma once

#include <stdint.h>
#include <windows.h>

enum : uint32_t { CrcSlices = 8 };

extern uint32_t RunningCrc;
// Entry i (below 256) is the remainder of the byte value i; the seven slices of 256 after it
// serve the eight-byte steps of UpdateCrc. Built at run time, so the stub carries no table bytes.
extern uint32_t CrcTable[CrcSlices * 256];
extern HANDLE OutputFile;

void BuildCrcTable();
void UpdateCrc(const void* bytes, uint32_t n);
// Feeds the register, then writes to OutputFile; a failed write is fatal.
void WriteOutput(const void* bytes, uint32_t n);
