// Byte and text routines of our own, which every stage of the installer uses: ours rather than
// the run-time's, which the installer does not link, or lstrlenA, lstrcpyA and lstrcmpA: a call
// to each is a byte shorter and needs no relocation, and the import's name and address slot
// are not in the file.
#pragma once

#include <stdint.h>
#include <windows.h>

void* CopyBytes(void* destination, const void* source, uint32_t n);
void* FillBytes(void* destination, uint8_t value, uint32_t n);
// NUL-ended names: their length, a copy with its NUL, and whether two are byte for byte the
// same.
int32_t TextLength(const char* text);
void TextCopy(char* destination, const char* source);
bool SameText(const char* a, const char* b);
// Copies a NUL-ended wide text with its NUL; returns its length.
int32_t WideCopy(WCHAR* destination, const WCHAR* source);
