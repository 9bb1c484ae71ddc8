// The one CRC-32 register and the one writer of extracted bytes.
#pragma once

#include <windows.h>
#include <stdint.h>

extern uint32_t RunningCrc;
extern uint32_t CrcTable[256];
extern HANDLE OutputFile;

void BuildCrcTable();
void UpdateCrc(const void* bytes, uint32_t n);
// Feeds the register, then writes to OutputFile; a failed write is fatal.
void WriteOutput(const void* bytes, uint32_t n);
