/*
 * Each routine walks its data one element at a time in a plain loop, and a count of zero touches
 * nothing.
 */
#include "common/text.h"

void* CopyBytes(void* destination, const void* source, uint32_t n) {
  uint8_t* to = (uint8_t*)destination;
  const uint8_t* from = (const uint8_t*)source;
  for (uint32_t i = 0; i < n; ++i) to[i] = from[i];
  return destination;
}

void* FillBytes(void* destination, uint8_t value, uint32_t n) {
  uint8_t* to = (uint8_t*)destination;
  for (uint32_t i = 0; i < n; ++i) to[i] = value;
  return destination;
}

int32_t TextLength(const char* text) {
  const char* end = text;
  while (*end) ++end;
  return int32_t(end - text);
}

void TextCopy(char* destination, const char* source) {
  while ((*destination++ = *source++) != 0) {
  }
}

bool SameText(const char* a, const char* b) {
  // Stops at the first differing byte ("ab" against "ac" fails at the second), and a NUL both
  // texts share means they are equal.
  for (; *a == *b; ++a, ++b)
    if (!*a) return true;
  return false;
}

int32_t WideCopy(WCHAR* destination, const WCHAR* source) {
  int32_t n = 0;
  while ((destination[n] = source[n]) != 0) ++n;
  // The count leaves out the NUL: L"ab" copies three units and returns 2.
  return n;
}
