// The package's integrity trailer, checked by the stub's own code, for the sfx commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

// A word as the reports show it: eight uppercase hexadecimal digits.
std::string Hex(uint32_t word);

// What the check found, for --json.
struct TrailerVerdict {
  bool passed = false;
  uint32_t covered = 0;                               // the bytes the sums cover
  uint32_t stored[2] = {0, 0}, computed[2] = {0, 0};  // the words as the trailer holds them
};

// Checks a package's bytes against its 8-byte trailer with the installer's own check and
// writes a human-readable report (verdict, trailer and computed words in hex) to *report and
// what it found to *verdict.
// False when the package fails the check or cannot be checked at all. The bytes are those
// read once from the file and then used, so no other file can be put in its place between
// the check and the use. Whether a file is a package at all is settled before
// (tools/package_input.h).
bool CheckTrailer(const std::vector<uint8_t>& package, std::string* report, TrailerVerdict* verdict);

}  // namespace tool
