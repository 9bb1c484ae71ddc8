// The output name of an entry: the bare stored name, accepted only when Windows would create
// exactly that file inside the work directory and nowhere else.
#pragma once

#include <stdint.h>

enum : int32_t {
  // The longest name whose messages still fit their 200-byte texts ("Can't open %s for
  // writing." leaves room for 175 characters).
  OutputNameMax = 175,
};

// 1 when `name` is a plain file name: no directory part, no drive or stream colon, no
// wildcard or control byte, no trailing dot or blank, not a device name, not too long.
int IsSafeOutputName(const char* name);

// Copies the name at FileName + EntryPos into NameBuffer and returns 1 when it is safe.
// Otherwise leaves NameBuffer empty (nothing the dialog would record for deletion), puts a
// printable, shortened form of the stored name into `shown` (OutputNameMax + 1 bytes) for
// the message, and returns 0.
int TakeOutputName(char* shown);
