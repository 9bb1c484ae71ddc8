// The extraction dialog: a timer that first checks the package against its trailer, slice by
// slice, and then extracts the archive one entry per tick, with a drawn progress bar.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "common/state.h"  // the values this stage shares with the others

enum : int32_t {
  DialogTemplateId = 1,
  StatusControlId = 55,
  ProgressControlId = 31,
  DialogIconId = 1,
  IconX = 15,
  IconY = 10,
  StartCheckMessage = WM_USER + 13,  // 0x040D, posted to ourselves once the dialog is up
  TickTimerId = 4444,
  TickMilliseconds = 50,
  CheckSlices = 50,
  PauseMilliseconds = 1000,
};

// What a timer tick does: nothing (idle before checking, busy inside a step, finished), one
// slice of the check, or one archive entry.
enum : int32_t { StateIdle = 0, StateChecking = 1, StateExtracting = 3 };

extern const char CheckingText[];
extern const char ExtractingText[];
extern const char IntegrityFailedText[];

INT_PTR CALLBACK InitDialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Appends NameBuffer to ExtractedList, growing the list when the name does not fit.
void RecordExtractedName();
