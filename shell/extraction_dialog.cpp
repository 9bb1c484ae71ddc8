// The extraction dialog's procedure: one timer drives the package check and then the
// extraction, one step per tick, on the one thread of the run.
#include "shell/extraction_dialog.h"

#include "archive/entry_extract.h"
#include "archive/header_reader.h"
#include "archive/payload_stream.h"
#include "common/fatal.h"
#include "common/state.h"
#include "common/text.h"
#include "integrity/package_check.h"
#include "shell/progress_bar.h"

const char CheckingText[] = "Setup is now integrity checking itself. Please wait.";
const char ExtractingText[] =
    "Please wait while Setup extracts the files which will install this application";
const char IntegrityFailedText[] =
    "Integrity check failed. The Self-Extracting file is corrupted and therefore unusable.\n\n"
    "The problem can (for example) be a network transmission error or a computer virus.";

// The share done, truncated. done × 100 overflows 32 bits past 21 MB; halving both sides
// keeps the share, leaves smaller packages exact and still gives 100 at the end.
static int32_t Percent(uint32_t done, uint32_t total) {
  while (total > 0x7FFFFFFFu / 100) {
    done >>= 1;
    total >>= 1;
  }
  return int32_t(done * 100 / total);
}

// Ends the dialog with 0. The state is left at idle so that no tick delivered by the box's
// own message loop reaches the check again (its file is already closed); the timer goes
// first so that none is even sent.
static void RejectPackage(HWND dialog) {
  ExtractionState = StateIdle;
  KillTimer(dialog, TickTimerId);
  MessageBoxA(dialog, IntegrityFailedText, NULL, MB_ICONERROR);
  EndDialog(dialog, 0);
}

static void StartChecking(HWND dialog) {
  if (CheckStarted) return;
  CheckStarted = true;
  SliceSize = StartPackageCheck(CheckSlices);
  // A check that cannot start cannot vouch for the package: treated as a failed one, so that
  // nothing is extracted unchecked and no tick waits for a slice that never comes.
  if (SliceSize <= 0) {
    RejectPackage(dialog);
    return;
  }
  ExtractionState = StateChecking;
  SetDlgItemTextA(dialog, StatusControlId, CheckingText);
  ProgressControl = GetDlgItem(dialog, ProgressControlId);
  SetTimer(dialog, TickTimerId, TickMilliseconds, NULL);
}

static void CheckingTick(HWND dialog) {
  if (CheckPosition < CoveredLength) {
    int32_t before = CheckPosition;
    CheckPackageSlice(SliceSize);
    if (CheckPosition <= before) {  // a check that stops advancing would tick for ever
      FinishPackageCheck();
      RejectPackage(dialog);
      return;
    }
    ShownPercent = Percent(uint32_t(CheckPosition), uint32_t(CoveredLength));
    DrawProgressBar(ProgressControl, ShownPercent);
    return;
  }

  // Busy from the verdict to the end of the transition: a message box shown while the
  // archive is opened runs a message loop, and a tick from it must not reach the verdict
  // again or open the archive twice.
  ExtractionState = StateIdle;
  if (!FinishPackageCheck()) {
    RejectPackage(dialog);
    return;
  }
  SetDlgItemTextA(dialog, StatusControlId, ExtractingText);
  OpenArchive("");  // no archive shows at the first entry, as the header reader's own error
  Sleep(PauseMilliseconds);
  FilesDone = 0;
  ExtractionState = StateExtracting;
}

void RecordExtractedName() {
  int32_t need = TextLength(NameBuffer) + 1;
  if (ExtractedCapacity - ExtractedUsed < need) {
    // Grown rather than bounded: a package with more or longer names than ours must still
    // have every file it wrote deleted at the end.
    int32_t capacity = ExtractedUsed + need + ExtractedListBytes;
    if (capacity < ExtractedCapacity * 2) capacity = ExtractedCapacity * 2;
    char* grown = ExtractedCapacity < 0x20000000 ? (char*)GlobalAlloc(GMEM_FIXED, SIZE_T(capacity)) : 0;
    if (!grown) {
      // The entry's file is written but cannot be recorded: it goes now, the rest at clean-up.
      DeleteFileA(NameBuffer);
      FatalError(OutOfMemoryText, NULL);
    }
    CopyBytes(grown, ExtractedList, uint32_t(ExtractedUsed));  // none the first time
    GlobalFree(ExtractedList);                                 // null, the first time, is given back as null
    ExtractedList = grown;
    ExtractedCapacity = capacity;
  }
  TextCopy(ExtractedList + ExtractedUsed, NameBuffer);
  ExtractedUsed += need;
}

static void ExtractionTick(HWND dialog) {
  ExtractionState = StateIdle;  // busy: ticks from the entry's message boxes do nothing
  if (NextEntry()) {
    // FilesDone does not count this entry yet: the first two entries of 111 both show 0.
    // EntryCount is at least 1.
    ShownPercent = int32_t(uint32_t(FilesDone) * 100 / EntryCount);
    DrawProgressBar(ProgressControl, ShownPercent);
    RecordExtractedName();
    FilesDone = FilesDone + 1;
    ExtractionState = StateExtracting;  // ready for the next tick only once the entry is recorded
    return;
  }
  ShownPercent = 100;
  DrawProgressBar(ProgressControl, 100);
  CloseArchive();
  KillTimer(dialog, TickTimerId);
  Sleep(PauseMilliseconds);  // the full bar stays up for a moment
  EndDialog(dialog, 1);
}

INT_PTR CALLBACK InitDialog(HWND dialog, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      DialogIcon = LoadIconA(ModuleInstance, MAKEINTRESOURCE(DialogIconId));
      // Checking starts from the queue, once the dialog is on screen.
      PostMessageA(dialog, StartCheckMessage, 0, 0);
      return 1;
    case StartCheckMessage: StartChecking(dialog); return 0;
    case WM_TIMER:
      if (ExtractionState == StateChecking)
        CheckingTick(dialog);
      else if (ExtractionState == StateExtracting)
        ExtractionTick(dialog);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(dialog, &paint);
      DrawIcon(dc, IconX, IconY, DialogIcon);
      // At 0 the control shows its own white rectangle.
      if (ShownPercent != 0) DrawProgressBar(ProgressControl, ShownPercent);
      EndPaint(dialog, &paint);
      return 1;
    }
  }
  return 0;
}
