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

// What a shell command prints on its standard output (add 2>&1 to take its errors too); empty
// when it cannot be started.
std::string CommandOutput(const std::string& command);

}  // namespace harness
