// What the dialog and the run tests share: packages sealed with their trailer, and the
// stub's surroundings recorded in one ordered list (the stand-in's dialog calls, message
// boxes, sleeps), with scripted answers and something to do from inside a box.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/state.h"
#include "integrity/trailer_sum.h"
#include "tests/support/archive_builder.h"
#include "tests/support/harness.h"
#include "win32/dialog_record.h"
#include "win32/host.h"

namespace world {

using Bytes = std::vector<uint8_t>;
using host::dialog::Call;

// The covered bytes followed by their trailer words, little-endian.
inline Bytes Sealed(const Bytes& covered) {
  uint32_t words[2];
  ComputeTrailerWords(covered.data(), uint32_t(covered.size()), words);
  Bytes file = covered;
  for (uint32_t w : words)
    for (int s = 0; s < 32; s += 8) file.push_back(uint8_t(w >> s));
  return file;
}

// An archive of stored entries with these names, each holding its own name as its bytes.
inline Bytes ArchiveOf(const std::vector<std::string>& names) {
  fixture::ArchiveBuilder b;
  b.MainHeader();
  for (const std::string& n : names) b.Stored(n, fixture::ToBytes(n));
  b.End();
  return b.bytes();
}

// A box's answer comes first from the script, else IDOK for MB_OK and IDNO for questions.
inline std::deque<int>& Answers() {
  static std::deque<int> answers;
  return answers;
}
// Runs while a box is open, as the box's own message loop would deliver messages.
inline std::function<void(const char* text)>& InsideBox() {
  static std::function<void(const char*)> inside;
  return inside;
}

// A wide box (the publisher's question) is recorded as MessageBoxW, its texts as UTF-8.
inline int RecordBox(HWND owner, const char* text, const char* caption, UINT type) {
  host::dialog::Record({host::MessageBoxIsWide() ? "MessageBoxW" : "MessageBoxA", owner, intptr_t(type),
                        caption ? 1 : 0, 0, text});
  if (caption) host::dialog::Calls().back().text += std::string("\n[caption] ") + caption;
  if (InsideBox()) InsideBox()(text);
  if (!Answers().empty()) {
    int a = Answers().front();
    Answers().pop_front();
    return a;
  }
  return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
}

inline void RecordSleep(DWORD ms) {
  host::dialog::Record({"Sleep", nullptr, intptr_t(ms), 0, 0, ""});
}

// The harness's hooks (exit coming back as harness::ProcessExit), then ours on top.
inline void Install() {
  harness::Install();
  host::SetMessageBoxHook(RecordBox);
  host::SetSleepHook(RecordSleep);
}

inline std::vector<Call> CallsNamed(const std::string& name) {
  std::vector<Call> found;
  for (const Call& c : host::dialog::Calls())
    if (c.name == name) found.push_back(c);
  return found;
}

// Position of the first call named `name` at or after `from`; -1 when there is none.
inline long IndexOf(const std::string& name, long from = 0) {
  const auto& calls = host::dialog::Calls();
  for (size_t i = size_t(from); i < calls.size(); ++i)
    if (calls[i].name == name) return long(i);
  return -1;
}

}  // namespace world
