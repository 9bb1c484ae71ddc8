#include "tools/tool_host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "shell/state.h"
#include "win32/host.h"

namespace tool {

namespace {
Answers answerPolicy = Answers::No;
bool quietBoxes = false;
std::vector<Box> shown;
std::vector<std::function<void()>> cleanups;

int AskTerminal(const char* text, const char* caption, UINT type) {
  std::fflush(stdout);
  if ((type & 0xF) != MB_YESNO) {
    if (quietBoxes) return IDOK;
    std::string line = Printable(text);
    if (caption) line = Printable(caption) + ": " + line;
    std::fprintf(stderr, "sfx: %s\n", line.c_str());
    return IDOK;
  }
  if (answerPolicy == Answers::Yes) {
    std::fprintf(stderr, "sfx: %s [yes]\n", Printable(text).c_str());
    return IDYES;
  }
  if (answerPolicy == Answers::No || !isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "sfx: %s [no]\n", Printable(text).c_str());
    return IDNO;
  }
  for (;;) {
    std::fprintf(stderr, "%s [y/n] ", Printable(text).c_str());
    std::string line;
    if (!std::getline(std::cin, line)) return IDNO;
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
  if (quietBoxes && !shown.empty()) std::fprintf(stderr, "sfx: %s\n", Printable(shown.back().text).c_str());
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

bool OpenPackage(const std::string& path) {
  std::string error;
  HMODULE module = host::LoadModuleFile(path, &error);
  if (!module) {
    std::fprintf(stderr, "sfx: %s\n", error.c_str());
    return false;
  }
  host::SetRunningModule(module);
  ModuleInstance = module;
  return true;
}

void Fail(const std::string& message, int code) {
  std::fflush(stdout);
  std::fprintf(stderr, "sfx: %s\n", message.c_str());
  std::exit(code);
}

}  // namespace tool
