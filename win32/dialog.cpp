// The modal dialog, its timers, posted messages and painting: records and a hand-driven
// message loop instead of a window manager and a clock.
#include <deque>
#include <map>
#include <memory>

#include "win32/dialog_record.h"
#include "win32/gdi_record.h"
#include "win32/host.h"
#include "win32/pe_resources.h"
#include "win32/window.h"

namespace {

// A message waiting in a dialog's queue. DeliverPosted and PeekMessageA both take from the front,
// so delivery is first in, first out.
struct Posted {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

struct Origin {
  LONG x, y;
};

// Only the period is kept. There is no clock: a tick happens only when DeliverTick is called.
struct Timer {
  UINT_PTR id;
  UINT milliseconds;
};

// One per dialog that DialogBoxParamA is running, keyed by its HWND in `dialogs`. It is erased
// when that call returns, so later calls on the handle fail.
struct DialogState {
  DLGPROC proc = nullptr;
  std::deque<Posted> queue;
  std::vector<Timer> timers;
  bool ended = false;
  INT_PTR result = 0;
};

// Every recorded API call in order, read back through Calls and Names.
std::vector<host::dialog::Call> calls;
std::map<HWND, DialogState> dialogs;
// When set, it replaces RunDefaultLoop as the way a dialog is run between WM_INITDIALOG and its
// return.
host::dialog::Driver driver;
host::dialog::PeekHook peekHook;
// Counts every PeekMessageA call, including those rejected for their arguments.
long messageReads = 0;
bool creationFails = false;
// The dialog currently being run. It is saved and restored around each DialogBoxParamA, so nested
// dialogs hand it back to the outer one.
HWND active = nullptr;

DialogState* StateOf(HWND window) {
  auto it = dialogs.find(window);
  return it == dialogs.end() ? nullptr : &it->second;
}

HWND ChildOf(HWND dialog, int id) {
  if (!dialog) return nullptr;
  for (HWND child : dialog->children)
    if (child->id == id) return child;
  return nullptr;
}

// Dialog units to pixels for 8-point MS Sans Serif at 96 dpi (base units 6 × 13).
RECT Pixels(int x, int y, int cx, int cy, Origin origin) {
  // For example x = 48 gives 48 * 6 / 4 = 72 pixels, and y = 6 gives 6 * 13 / 8 = 9, because
  // integer division drops the .75.
  LONG left = origin.x + x * 6 / 4, top = origin.y + y * 13 / 8;
  return RECT{left, top, left + cx * 6 / 4, top + cy * 13 / 8};
}

// The icon groups a module offers: a PE image its own; a bare archive stands for the
// stub's package, whose one group is 1.
bool ModuleHasIconGroup(HINSTANCE instance, int id) {
  if (!instance) return false;
  // A module that is not a PE image answers only for group 1.
  if (!host::ModuleIsPe(instance)) return id == 1;
  standin::PeResourceSpan span{};
  return standin::FindPeResource(host::ModuleBytes(instance), 14 /* RT_GROUP_ICON */, uint16_t(id), &span);
}

HICON IconFor(int id) {
  // Icons are cached per id for the life of the process, so loading the same id twice returns the
  // same HICON.
  static std::map<int, std::unique_ptr<HostIcon>> icons;
  auto& icon = icons[id];
  if (!icon) icon = std::make_unique<HostIcon>(HostIcon{id});
  return icon.get();
}

}  // namespace

std::vector<host::dialog::Call>& host::dialog::Calls() {
  return calls;
}
void host::dialog::Record(Call call) {
  calls.push_back(std::move(call));
}
std::vector<std::string> host::dialog::Names() {
  std::vector<std::string> names;
  for (const Call& c : calls) names.push_back(c.name);
  return names;
}

void host::dialog::SetDriver(Driver d) {
  driver = std::move(d);
}
void host::dialog::SetCreationFails(bool fails) {
  creationFails = fails;
}
HWND host::dialog::Active() {
  return active;
}

HWND host::dialog::MakeStubDialog() {
  // Centred (DS_CENTER) on a 1024 × 768 screen; the frame adds 3 pixels a side and a
  // 19-pixel caption.
  RECT client = Pixels(0, 0, 240, 62, Origin{0, 0});
  // The 240 × 62 unit client area becomes 360 × 100 pixels, so the window is 366 × 122. It is
  // placed at left (1024 − 366) / 2 = 329 and top (768 − 122) / 2 = 323.
  LONG width = client.right + 6, height = client.bottom + 22;
  LONG left = (1024 - width) / 2, top = (768 - height) / 2;
  HWND dialog =
      host::MakeWindow(nullptr, 0, RECT{left, top, left + width, top + height}, "Brantor Self-Extractor");
  // The client area's top-left corner: inside the 3-pixel frame and below the 19-pixel caption.
  Origin origin{left + 3, top + 19};
  host::MakeWindow(dialog, 55, Pixels(48, 6, 180, 30, origin));
  host::MakeWindow(dialog, 31, Pixels(48, 37, 180, 12, origin), "Rect1");
  return dialog;
}

INT_PTR host::dialog::Send(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  DialogState* state = StateOf(dialog);
  // An unknown window, or one with no procedure, gets 0 without anything being called.
  if (!state || !state->proc) return 0;
  return state->proc(dialog, message, wparam, lparam);
}

bool host::dialog::DeliverPosted(HWND dialog) {
  DialogState* state = StateOf(dialog);
  if (!state || state->queue.empty()) return false;
  Posted p = state->queue.front();
  state->queue.pop_front();
  Send(dialog, p.message, p.wparam, p.lparam);
  return true;
}

bool host::dialog::DeliverTick(HWND dialog) {
  DialogState* state = StateOf(dialog);
  if (!state || state->timers.empty()) return false;
  // The timer's id travels in wParam; no TIMERPROC is ever set by the stub.
  Send(dialog, WM_TIMER, state->timers.front().id, 0);
  return true;
}

INT_PTR host::dialog::Paint(HWND dialog) {
  return Send(dialog, WM_PAINT);
}

bool host::dialog::TimerSet(HWND dialog, UINT_PTR id) {
  DialogState* state = StateOf(dialog);
  if (!state) return false;
  for (const Timer& t : state->timers)
    if (t.id == id) return true;
  return false;
}

bool host::dialog::Ended(HWND dialog) {
  DialogState* state = StateOf(dialog);
  return state && state->ended;
}

INT_PTR host::dialog::Result(HWND dialog) {
  DialogState* state = StateOf(dialog);
  return state ? state->result : 0;
}

void host::dialog::RunDefaultLoop(HWND dialog) {
  // A dialog whose timer never stops would keep a real one open for ever; here it gives up
  // after this many deliveries, and DialogBoxParamA reports a failure.
  for (long delivered = 0; !Ended(dialog) && delivered < 1000000; ++delivered) {
    if (DeliverPosted(dialog)) continue;
    if (DeliverTick(dialog)) continue;
    break;
  }
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  // The logged resource id is −1 for a named resource, and the next value only records whether an
  // instance was given.
  host::dialog::Record({"DialogBoxParamA", parent, IS_INTRESOURCE(name) ? intptr_t(uintptr_t(name)) : -1,
                        intptr_t(instance != nullptr), 0, ""});
  if (creationFails || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!IS_INTRESOURCE(name) || uintptr_t(name) != 1) {
    SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND: the stand-in knows dialog 1 only
    return -1;
  }
  HWND dialog = host::dialog::MakeStubDialog();
  dialogs[dialog].proc = proc;
  HWND outer = active;
  active = dialog;
  // The procedure's return value for WM_INITDIALOG is ignored.
  proc(dialog, WM_INITDIALOG, WPARAM(0), param);
  if (driver)
    driver(dialog);
  else
    host::dialog::RunDefaultLoop(dialog);
  // The state is moved out before the entry is erased. If EndDialog was never called, the call
  // reports −1.
  DialogState state = std::move(dialogs[dialog]);
  dialogs.erase(dialog);
  active = outer;
  host::DestroyWindowRecord(dialog);
  return state.ended ? state.result : -1;
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  host::dialog::Record({"EndDialog", dialog, result, 0, 0, ""});
  DialogState* state = StateOf(dialog);
  if (!state) {
    SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
    return FALSE;
  }
  // EndDialog only marks the dialog; the loop checks Ended after each delivery, so the procedure
  // that called it returns normally first.
  state->ended = true;
  state->result = result;
  return TRUE;
}

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC) {
  host::dialog::Record({"SetTimer", window, intptr_t(id), intptr_t(milliseconds), 0, ""});
  DialogState* state = StateOf(window);
  // Timer id 0 is refused, as is any window that is not a running dialog.
  if (!state || id == 0) {
    SetLastError(1400);
    return 0;
  }
  // Setting a timer that exists replaces its period.
  for (Timer& t : state->timers)
    if (t.id == id) {
      t.milliseconds = milliseconds;
      return id;
    }
  state->timers.push_back({id, milliseconds});
  return id;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
  host::dialog::Record({"KillTimer", window, intptr_t(id), 0, 0, ""});
  DialogState* state = StateOf(window);
  // An unknown window or timer id both fail with the same error.
  if (state)
    for (auto it = state->timers.begin(); it != state->timers.end(); ++it)
      if (it->id == id) {
        state->timers.erase(it);
        return TRUE;
      }
  SetLastError(1402);  // ERROR_INVALID_TIMER_HANDLE
  return FALSE;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  host::dialog::Record({"PostMessageA", window, intptr_t(message), intptr_t(wparam), lparam, ""});
  DialogState* state = StateOf(window);
  if (!state) {
    SetLastError(1400);
    return FALSE;
  }
  // Messages can be queued only for a running dialog; PeekMessageA or the dialog's loop delivers
  // them later.
  state->queue.push_back({message, wparam, lparam});
  return TRUE;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  host::dialog::Record({"SetDlgItemTextA", dialog, id, 0, 0, text ? text : ""});
  HWND control = ChildOf(dialog, id);
  if (!control) {
    SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return FALSE;
  }
  // A null text clears the control's text.
  control->text = text ? text : "";
  return TRUE;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  host::dialog::Record({"GetDlgItem", dialog, id, 0, 0, ""});
  HWND control = ChildOf(dialog, id);
  if (!control) SetLastError(1421);
  return control;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
  int id = IS_INTRESOURCE(name) ? int(uintptr_t(name)) : -1;
  host::dialog::Record({"LoadIconA", nullptr, id, intptr_t(instance != nullptr), 0, ""});
  if (id < 0 || !ModuleHasIconGroup(instance, id)) {
    SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
    return nullptr;
  }
  return IconFor(id);
}

HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  host::dialog::Record({"BeginPaint", window, 0, 0, 0, ""});
  if (!window || !paint) return nullptr;
  *paint = PAINTSTRUCT{};
  paint->hdc = host::gdi::OpenDc(window);
  // The paint rectangle is the window's whole size, taken from its recorded rect, with the origin
  // at 0, 0.
  paint->rcPaint = RECT{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
  return paint->hdc;
}

BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint) {
  host::dialog::Record({"EndPaint", window, 0, 0, 0, ""});
  if (paint) host::gdi::CloseDc(window, paint->hdc);
  return TRUE;
}

BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon) {
  host::dialog::Record({"DrawIcon", dc ? dc->window : nullptr, x, y, icon ? icon->id : 0, ""});
  // Nothing is drawn; the call is recorded, and it succeeds only when both the DC and the icon are
  // non-null.
  return dc && icon ? TRUE : FALSE;
}

void host::dialog::SetPeekHook(PeekHook hook) {
  peekHook = std::move(hook);
}
long host::dialog::MessageReads() {
  return messageReads;
}

// What the installer asks of it: any message for any of the thread's windows, removed.
BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT first, UINT last, UINT remove) {
  ++messageReads;
  // Only the exact call shape the installer makes is accepted: a message buffer, no window filter,
  // no message range, and PM_REMOVE.
  if (!message || window || first || last || remove != PM_REMOVE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *message = MSG{};
  // The hook gets the first chance to fill in the message; if it declines, the active dialog's
  // queue is read.
  if (peekHook && peekHook(message)) return TRUE;
  DialogState* state = StateOf(active);
  // Posted messages taken here never reach the dialog unless the caller passes them on to
  // DispatchMessageA.
  if (!state || state->queue.empty()) return FALSE;
  Posted p = state->queue.front();
  state->queue.pop_front();
  *message = MSG{active, p.message, p.wparam, p.lparam, 0, POINT{}};
  return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* message) {
  if (!message) return 0;
  host::dialog::Record({"DispatchMessageA", message->hwnd, intptr_t(message->message), 0, 0, ""});
  // Dispatching goes through Send, so a message for a window that is not a running dialog returns
  // 0.
  return host::dialog::Send(message->hwnd, message->message, message->wParam, message->lParam);
}
