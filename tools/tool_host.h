// How the sfx tool stands in for Windows around the stub's code: the package becomes the
// running module, message boxes go to the terminal, the end of the process comes back here.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tool {

enum ExitCode { Ok = 0, Failed = 1, Usage = 2 };

// How questions (MB_YESNO boxes) are answered.
enum class Answers { Ask, Yes, No };

// Message boxes: errors and notes go to stderr as "sfx: TEXT"; questions are asked on the
// terminal (Answers::Ask; No without a terminal) or answered as told.
void UseTerminal(Answers answers);

// Every box shown, in order, since the last call (the walk over entries reads what the
// installer told about each one). With `quiet`, boxes that are not questions are only kept,
// not printed.
struct Box {
  std::string text;
  unsigned type;
  int answer;
};
std::vector<Box> TakeBoxes();
void SetQuiet(bool quiet);

// Runs `cleanup` when the process ends through the installer's exit (a fatal error).
void AtExit(std::function<void()> cleanup);

// The stub's texts are Windows-1252; shows a text on a UTF-8 terminal, with control bytes
// escaped so that a hostile name cannot drive the terminal.
std::string Printable(const std::string& text);

[[noreturn]] void Fail(const std::string& message, int code);

// Standard output, flushed: an output that could not be written (a full disk, a closed
// pipe) turns `code` into a failure with a message, so that no lost output passes for success.
int FinishOutput(int code);

}  // namespace tool
