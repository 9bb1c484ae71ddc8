// The installer stub sfx uses when not told (--stub): sfxstub.exe beside sfx itself (a build
// tree, a release archive), else the one `make install` put in its data directory, found
// relative to sfx's own directory so that the installed tree can be moved as a whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

// The places looked at, in order.
std::vector<std::string> StubCandidates();

// The first candidate that exists; empty when none does.
std::string DefaultStub();

// Why no stub was found, naming the places looked at.
std::string NoStubProblem();

// Reads a stub's bytes: a regular file, read to the size it had when opened (whether it is a
// stub is pack::StubProblem's to say). On failure returns the exit code (Failed for an I/O
// error, Usage for what is not a regular file) and says why in *why.
int ReadStubFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* why);

}  // namespace tool
