#include "archive/output_name.h"

#include "archive/header_reader.h"
#include "archive/payload_stream.h"
#include "common/state.h"
#include "common/text.h"

static int IsReservedChar(uint8_t c) {
  if (c < 32) return 1;
  for (const char* r = "<>:\"/\\|?*"; *r; ++r)
    if (c == (uint8_t)*r) return 1;
  return 0;
}

static uint8_t Upper(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? (uint8_t)(c - 32) : c;
}

// Windows opens a device, not a file, for these names with any extension, in any case.
static int IsDeviceName(const char* name) {
  int32_t n = 0;
  while (name[n] && name[n] != '.') ++n;
  while (n > 0 && name[n - 1] == ' ') --n;  // "NUL .TXT" is the device too
  uint8_t base[8];
  if (n < 3 || n > 7) return 0;
  for (int32_t i = 0; i < n; ++i) base[i] = Upper((uint8_t)name[i]);
  // One string of NUL-ended words, an empty one last: no table of pointers to relocate.
  for (const char* word = "CON\0PRN\0AUX\0NUL\0CONIN$\0CONOUT$\0"; *word; word += TextLength(word) + 1) {
    int32_t i = 0;
    while (i < n && word[i] && base[i] == (uint8_t)word[i]) ++i;
    if (i == n && word[i] == 0) return 1;
  }
  if (n == 4 && ((base[0] == 'C' && base[1] == 'O' && base[2] == 'M') ||
                 (base[0] == 'L' && base[1] == 'P' && base[2] == 'T'))) {
    uint8_t d = base[3];
    // Digits, and the superscript digits that Windows also maps to ports.
    if ((d >= '0' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3) return 1;
  }
  return 0;
}

int IsSafeOutputName(const char* name) {
  int32_t n = TextLength(name);
  if (n == 0 || n > OutputNameMax) return 0;
  for (int32_t i = 0; i < n; ++i)
    if (IsReservedChar((uint8_t)name[i])) return 0;
  // Windows drops a trailing dot or blank, so such a name aliases another (and "." or ".."
  // name a directory).
  if (name[n - 1] == '.' || name[n - 1] == ' ') return 0;
  return !IsDeviceName(name);
}

int TakeOutputName(char* shown) {
  int32_t stored = TextLength(FileName);
  if (EntryPos >= 0 && EntryPos <= stored && IsSafeOutputName(FileName + EntryPos)) {
    TextCopy(NameBuffer, FileName + EntryPos);
    return 1;
  }
  NameBuffer[0] = 0;
  int32_t i = 0;
  for (; i < stored && i < OutputNameMax; ++i) {
    uint8_t c = (uint8_t)FileName[i];
    shown[i] = (char)(c < 32 ? '?' : c);
  }
  if (stored > OutputNameMax) {
    shown[OutputNameMax - 3] = shown[OutputNameMax - 2] = shown[OutputNameMax - 1] = '.';
  }
  shown[i] = 0;
  return 0;
}
