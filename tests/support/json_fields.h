// sfx's --json documents read back by an independent parser (Python's json module), flattened
// to one value a path, as tests assert on them.
#pragma once

#include <map>
#include <string>

namespace harness {

// Path ("entries/0/name") to value as JSON ("\"README.TXT\"", "12", "true", "null", "[]").
using JsonFields = std::map<std::string, std::string>;

// The fields of `document`; a test failure, and an empty map, when it is not one JSON
// document that Python reads strictly.
JsonFields ReadJson(const std::string& document);

// `text` as a JSON string holding only printable ASCII, quotes and backslashes is written.
std::string JsonQuoted(const std::string& text);

// The fields whose path starts with `prefix`, the prefix taken off.
JsonFields JsonSubtree(const JsonFields& fields, const std::string& prefix);

}  // namespace harness
