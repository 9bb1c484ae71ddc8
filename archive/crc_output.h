// The one CRC-32 register and the one writer of extracted bytes.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "common/state.h"  // the values this stage shares with the others

// The sfx tool folds in 16 bytes per step; the installer, paced by its dialog's timer, one.
enum : uint32_t { CrcSlices = SFX_SMALL_CODE ? 1 : 16 };

// Entry i (below 256) is the remainder of the byte value i; the slices of 256 after it serve
// the sixteen-byte steps of UpdateCrc. Built at run time, so the stub carries no table bytes.
extern uint32_t CrcTable[CrcSlices * 256];

// Builds the table and, in the sfx tool, chooses UpdateCrc's way over long runs of bytes.
void BuildCrcTable();
void UpdateCrc(const void* bytes, uint32_t n);
// Feeds the register, then writes to OutputFile; a failed write is fatal.
void WriteOutput(const void* bytes, uint32_t n);

// On x86-64 the sfx tool folds 64 bytes per step with carry-less multiplication when the
// processor has it (PCLMULQDQ and SSE4.1); the sixteen-byte table step stays for other
// processors and for the last bytes of a run.
#if !SFX_SMALL_CODE && defined(__x86_64__)
#define SFX_CRC_FOLDING 1
// Set by BuildCrcTable from the processor's features; clearing it sends every byte through
// the table (the tests do, to run the table path on a processor that could fold).
extern bool CrcByFolding;
bool ProcessorCanFoldCrc();

// The multipliers of the folding, each a remainder of a power of x modulo the polynomial,
// bit-reflected; crc_output.cpp says which power and why.
struct CrcFoldingConstants {
  uint64_t by512[2];    // x^544, x^480: an accumulator 64 bytes on
  uint64_t by128[2];    // x^160, x^96: 16 bytes on; x^96 also takes 128 bits to 96
  uint64_t to64;        // x^64: 96 bits to 64
  uint64_t barrett[2];  // floor(x^64 / P) and P itself: 64 bits to the 32-bit remainder
};
extern const CrcFoldingConstants CrcFolding;
#else
#define SFX_CRC_FOLDING 0
#endif
