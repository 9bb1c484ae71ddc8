// Runs the built sfx command and captures what it prints.
#pragma once

#include <string>

namespace harness {

struct ToolResult {
  int exitCode;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs SFX_TOOL_PATH with `arguments` (already shell-quoted as needed), standard input from
// /dev/null unless `input` is given.
ToolResult RunTool(const std::string& arguments, const std::string& input = "");

std::string Quote(const std::string& text);

// SFX_TOOL_PATH with `arguments`, started in the background by /bin/sh after `setup` (shell
// commands such as "trap '' HUP;" or "ulimit -f 64;", whose settings the tool inherits), with
// the ending signals at their defaults and unblocked before that. Standard input from
// /dev/null.
class ToolRun {
 public:
  explicit ToolRun(const std::string& arguments, const std::string& setup = "");
  ToolRun(const ToolRun&) = delete;
  ToolRun& operator=(const ToolRun&) = delete;
  // Ends a run not waited for.
  ~ToolRun();
  // Polls until `folder` holds a name containing `part`: true, or false when the run ended
  // first or a minute passed.
  bool AwaitName(const std::string& folder, const std::string& part);
  void Signal(int signal);
  // Its exit code (128 + the signal that ended it) and what it printed.
  ToolResult Wait();

 private:
  int pid_ = -1;
  std::string out_, err_;
  bool waited_ = false;
  int status_ = 0;
};

// What a shell command prints on its standard output (add 2>&1 to take its errors too); empty
// when it cannot be started.
std::string CommandOutput(const std::string& command);

}  // namespace harness
