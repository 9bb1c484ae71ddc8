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

int TerminalBox(HWND, const char* text, const char* caption, UINT type) {
  std::fflush(stdout);
  if ((type & 0xF) != MB_YESNO) {
    std::string shown = Printable(text);
    if (caption) shown = Printable(caption) + ": " + shown;
    std::fprintf(stderr, "sfx: %s\n", shown.c_str());
    return IDOK;
  }
  if (answerPolicy == Answers::Yes) return IDYES;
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

[[noreturn]] void ExitTool(UINT code) {
  std::fflush(stdout);
  std::exit(int(code));
}
}  // namespace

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
