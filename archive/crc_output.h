// The one CRC-32 register and the one writer of extracted bytes.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "shell/state.h"  // the values this stage shares with the others

// The sfx tool folds in 16 bytes per step; the installer, paced by its dialog's timer, one.
enum : uint32_t { CrcSlices = SFX_SMALL_CODE ? 1 : 16 };

// Entry i (below 256) is the remainder of the byte value i; the slices of 256 after it serve
// the sixteen-byte steps of UpdateCrc. Built at run time, so the stub carries no table bytes.
extern uint32_t CrcTable[CrcSlices * 256];

void BuildCrcTable();
void UpdateCrc(const void* bytes, uint32_t n);
// Feeds the register, then writes to OutputFile; a failed write is fatal.
void WriteOutput(const void* bytes, uint32_t n);
