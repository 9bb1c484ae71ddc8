// The stand-in's modal dialog, its timers and painting, as records: no window appears and no
// clock runs. DialogBoxParamA builds the dialog's window records, sends WM_INITDIALOG and then
// hands the dialog to a driver that delivers its messages by hand; every call the dialog
// makes is remembered in order for tests to assert on. Native builds only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct HostIcon {
  int id;  // the resource id it was loaded by
};

namespace host::dialog {

// One call of the dialog's world, in the order it happened. Tests may add their own entries
// (a message box, a sleep) so that the order across hooks can be checked.
struct Call {
  std::string name;  // "SetTimer", "KillTimer", "EndDialog", "PostMessageA", ...
  HWND window = nullptr;
  intptr_t a = 0, b = 0, c = 0;  // the call's numbers, in their order in the call
  std::string text;              // SetDlgItemTextA's text, a message box's text
};

std::vector<Call>& Calls();
void Record(Call call);
// Names of the recorded calls, in order, for a quick look at a sequence.
std::vector<std::string> Names();

// The modal loop of DialogBoxParamA: called once the dialog has handled WM_INITDIALOG; it
// delivers messages until EndDialog (or gives up). The default delivers posted messages
// first, then a tick of the dialog's timer while one is set, until the dialog has ended or
// nothing is left to deliver (then DialogBoxParamA returns -1, as for a failure).
using Driver = std::function<void(HWND dialog)>;
void SetDriver(Driver driver);
void RunDefaultLoop(HWND dialog);

// PeekMessageA, which the installer calls between the writes of an entry so that its window
// answers while a long entry is written: the default takes the oldest message posted to the
// running dialog, if any, and the dialog's timer never comes due (no clock runs). A test or a
// benchmark may hook it: the hook is asked first, fills the message it hands out and returns
// true, or returns false to leave the default to answer. MessageReads() counts the calls.
using PeekHook = std::function<bool(MSG* message)>;
void SetPeekHook(PeekHook hook);
long MessageReads();

// When set, DialogBoxParamA fails to create the dialog and returns -1.
void SetCreationFails(bool fails);

// The dialog running now (DialogBoxParamA's), or null.
HWND Active();
// Sends a message to the dialog procedure now and returns its result.
INT_PTR Send(HWND dialog, UINT message, WPARAM wparam = 0, LPARAM lparam = 0);
// Delivers the oldest posted message; false when none is queued.
bool DeliverPosted(HWND dialog);
// Delivers WM_TIMER for the oldest timer that is set; false when no timer is set.
bool DeliverTick(HWND dialog);
// Delivers WM_PAINT.
INT_PTR Paint(HWND dialog);

bool TimerSet(HWND dialog, UINT_PTR id);
bool Ended(HWND dialog);
INT_PTR Result(HWND dialog);

// Dialog 1 of the stub as window records with the rectangles in pixels (8-point MS Sans
// Serif: 6 × 13 pixel base units), without running it; DialogBoxParamA uses it too. Free it
// with host::DestroyWindowRecord.
HWND MakeStubDialog();

}  // namespace host::dialog
