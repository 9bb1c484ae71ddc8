/*
 * Checks a JSON document with a Python script and turns its tab-separated path and value lines
 * into a map; JsonQuoted and JsonSubtree build inputs for it and cut its result down.
 */
#include "tests/support/json_fields.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/run_tool.h"

namespace harness {

JsonFields ReadJson(const std::string& document) {
  std::string path = testing::TempDir() + "/json-" + std::to_string(getpid()) + ".json";
  std::ofstream(path, std::ios::binary) << document;
  std::string script = std::string(SFX_SOURCE_DIR) + "/tests/support/json_fields.py";
  std::string out =
      CommandOutput("python3 " + Quote(script) + " < " + Quote(path) + " 2>&1; echo \"exit=$?\"");
  std::remove(path.c_str());
  JsonFields fields;
  // The shell appends exit=N, so fields are read only when the output ends in exactly exit=0 and a
  // newline.
  if (out.size() < 7 || out.compare(out.size() - 7, 7, "exit=0\n") != 0) {
    ADD_FAILURE() << "not one JSON document: " << out << "\n" << document;
    return fields;
  }
  std::istringstream lines(out.substr(0, out.size() - 7));
  for (std::string line; std::getline(lines, line);) {
    size_t tab = line.find('\t');
    // Lines without a tab are dropped.
    if (tab != std::string::npos) fields[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return fields;
}

std::string JsonQuoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

JsonFields JsonSubtree(const JsonFields& fields, const std::string& prefix) {
  JsonFields out;
  for (const auto& [path, value] : fields)
    if (path.rfind(prefix, 0) == 0) out[path.substr(prefix.size())] = value;
  return out;
}

}  // namespace harness
