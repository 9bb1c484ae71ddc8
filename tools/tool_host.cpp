/*
 * Routes the stub's message boxes and its process exit to the terminal. UseTerminal installs
 * TerminalBox and ExitTool as host hooks. Each box is answered by AskTerminal under the answer
 * policy and quiet flag set beforehand, then kept in `shown` until TakeBoxes swaps the list out.
 * ExitTool runs the cleanups registered with AtExit before exiting. All of this state lives in
 * file-scope globals shared by these functions.
 */
#include "tools/tool_host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "common/state.h"
#include "win32/host.h"
#include "win32/host_fs.h"

namespace tool {

namespace {
Answers answerPolicy = Answers::No;
bool quietBoxes = false;
std::vector<Box> shown;
std::vector<std::function<void()>> cleanups;

int AskTerminal(const char* text, const char* caption, UINT type) {
  std::fflush(stdout);
  // The low four bits of `type` pick the buttons. Anything other than yes/no is a note and is
  // answered OK without asking.
  if ((type & 0xF) != MB_YESNO) {
    // The installer's box for undecodable data has no text; the entry walk says what it was.
    if (quietBoxes || *text == 0) return IDOK;
    std::string line = Printable(text);
    if (caption) line = Printable(caption) + ": " + line;
    std::fprintf(stderr, "sfx: %s\n", line.c_str());
    return IDOK;
  }
  if (answerPolicy == Answers::Yes) {
    std::fprintf(stderr, "sfx: %s [yes]\n", Printable(text).c_str());
    return IDYES;
  }
  // Ask with no terminal on standard input answers no instead of waiting for input that cannot
  // come.
  if (answerPolicy == Answers::No || !hostfs::IsTerminal(0)) {
    std::fprintf(stderr, "sfx: %s [no]\n", Printable(text).c_str());
    return IDNO;
  }
  for (;;) {
    std::fprintf(stderr, "%s [y/n] ", Printable(text).c_str());
    std::string line;
    // End of input counts as no; any reply other than the six accepted words asks again.
    if (!std::getline(std::cin, line)) return IDNO;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "y" || line == "Y" || line == "yes") return IDYES;
    if (line == "n" || line == "N" || line == "no") return IDNO;
  }
}

int TerminalBox(HWND, const char* text, const char* caption, UINT type) {
  int answer = AskTerminal(text, caption, type);
  shown.push_back({text, type, answer});
  return answer;
}

[[noreturn]] void ExitTool(UINT code) {
  // A fatal error ends the run right after its box: show it even when boxes are kept quiet.
  if (quietBoxes && !shown.empty() && !shown.back().text.empty())
    std::fprintf(stderr, "sfx: %s\n", Printable(shown.back().text).c_str());
  // Cleanups run in the order they were registered, and only on this exit path, not on Fail.
  for (auto& c : cleanups) c();
  std::fflush(stdout);
  std::exit(int(code));
}
}  // namespace

std::vector<Box> TakeBoxes() {
  std::vector<Box> boxes;
  boxes.swap(shown);
  return boxes;
}

void SetQuiet(bool quiet) {
  quietBoxes = quiet;
}

void AtExit(std::function<void()> cleanup) {
  cleanups.push_back(std::move(cleanup));
}

std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\n') {
      out += ' ';
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else if (c < 0x80) {
      out += char(c);
    } else if (c >= 0xA0) {  // Latin-1 part of Windows-1252: two UTF-8 bytes
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

void UseTerminal(Answers answers) {
  answerPolicy = answers;
  host::SetMessageBoxHook(TerminalBox);
  host::SetExitHook(ExitTool);
}

void Fail(const std::string& message, int code) {
  std::fflush(stdout);
  std::fprintf(stderr, "sfx: %s\n", message.c_str());
  std::exit(code);
}

int FinishOutput(int code) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return code;
  // errno is saved before fprintf can change it, and EIO stands in when the stream failed without
  // setting errno.
  int error = errno;
  std::fprintf(stderr, "sfx: cannot write the output: %s\n", std::strerror(error ? error : EIO));
  // A code that already reports a failure is kept; only Ok is turned into Failed.
  return code == Ok ? Failed : code;
}

}  // namespace tool
