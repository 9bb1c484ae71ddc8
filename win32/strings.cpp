// The kernel32 string routines and user32's wsprintfA. Only the conversions the program uses
// are meaningful here: %s, %c, %d, %u, %x and %X with flags and widths; like the real
// routine, the output is cut at 1024 characters.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "win32/internal.h"

LPSTR WINAPI lstrcpyA(LPSTR to, LPCSTR from) {
  if (!to || !from) return NULL;
  return strcpy(to, from);
}

LPSTR WINAPI lstrcatA(LPSTR to, LPCSTR from) {
  if (!to || !from) return NULL;
  return strcat(to, from);
}

int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) {
  if (!a) a = "";
  if (!b) b = "";
  int c = strcmp(a, b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int WINAPI lstrlenA(LPCSTR text) {
  return text ? int(strlen(text)) : 0;
}

int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  enum { Limit = 1024 };
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, Limit + 1, format, args);
  va_end(args);
  if (n < 0) {
    buffer[0] = 0;
    return 0;
  }
  return n > Limit ? Limit : n;
}
