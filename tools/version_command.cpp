// sfx version (and sfx --version): which sfx this is and which stub its packages get.
#include <cstdio>

#include "pack/stub_check.h"
#include "tools/commands.h"
#include "tools/printable_path.h"
#include "tools/sfx_version.h"
#include "tools/sha256.h"
#include "tools/stub_location.h"
#include "tools/tool_host.h"

namespace tool {

const char VersionHelp[] =
    "usage: sfx version [--stub PATH]\n"
    "       sfx --version [--stub PATH]\n\n"
    "Prints the version of sfx, then the installer stub that sfx pack would put into a package:\n"
    "its path and its SHA-256 (as sha256sum prints it). The stub is the one named by --stub,\n"
    "else sfxstub.exe beside this program, else the one installed with it.\n\n"
    "  --stub PATH  the stub to describe\n\n"
    "Exit codes: 0 the stub is there and is a stub, 1 no usable stub, 2 usage.\n";

int RunVersion(const Args& args) {
  std::string stub;
  bool named = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // --stub is accepted once and needs a following path; a repeat or a trailing --stub falls to
    // the usage error.
    if (args[i] == "--stub" && i + 1 < args.size() && !named) {
      stub = args[++i];
      named = true;
    } else {
      return UsageError(VersionHelp, "unexpected argument '" + args[i] + "'");
    }
  }
  // The version line comes before any stub lookup, so it is printed even when no stub is found.
  std::printf("sfx (Brantor Self-Extractor) %s\n", SFX_VERSION_TEXT);
  if (!named) stub = DefaultStub();
  if (stub.empty()) {
    std::fprintf(stderr, "sfx: %s\n", NoStubProblem().c_str());
    return Failed;
  }
  std::vector<uint8_t> bytes;
  std::string why;
  // Every ReadStubFile failure, including Usage for a file that is not regular, ends this command
  // as Failed.
  if (ReadStubFile(stub, &bytes, &why) != Ok) {
    std::fprintf(stderr, "sfx: cannot read the stub %s: %s\n", PrintablePath(stub).c_str(), why.c_str());
    return Failed;
  }
  Sha256 digest;
  digest.Update(bytes.data(), bytes.size());
  // The path and hash are printed before StubProblem runs, so a file that is rejected still has
  // its hash shown.
  std::printf("stub: %s\nstub SHA-256: %s\n", PrintablePath(stub).c_str(), digest.HexDigest().c_str());
  std::string problem = pack::StubProblem(bytes);
  if (!problem.empty()) {
    std::fprintf(stderr, "sfx: %s %s\n", PrintablePath(stub).c_str(), problem.c_str());
    return Failed;
  }
  return Ok;
}

}  // namespace tool
