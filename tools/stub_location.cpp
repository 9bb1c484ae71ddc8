#include "tools/stub_location.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/tool_host.h"
#include "win32/host_fs.h"

// The installed stub's directory relative to the installed sfx's: set by the build from the
// install directories (cmake/tool-targets.cmake).
#ifndef SFX_STUB_FROM_BIN
#define SFX_STUB_FROM_BIN "../share/brantor-sfx"
#endif

namespace tool {

namespace {

const char kStubName[] = "sfxstub.exe";

bool IsRegularFile(const std::string& path) {
  hostfs::Status st;
  return hostfs::StatusOf(path, true, &st) == 0 && st.kind == hostfs::Kind::Regular;
}

}  // namespace

std::vector<std::string> StubCandidates() {
  std::string self = hostfs::ProgramPath();
  size_t cut = self.find_last_of(std::string("/") + hostfs::Separator());
  if (cut == std::string::npos) return {kStubName};
  std::string dir = self.substr(0, cut + 1);
  // The program's path has its links resolved, so its "bin/.." is the prefix itself.
  // A UTF-8 path as std::filesystem takes it: on Windows a narrow string would be read in the
  // code page.
  std::string relative = dir + SFX_STUB_FROM_BIN + "/" + kStubName;
  std::u8string installed =
      std::filesystem::path(std::u8string(relative.begin(), relative.end())).lexically_normal().u8string();
  return {dir + kStubName, std::string(installed.begin(), installed.end())};
}

std::string DefaultStub() {
  for (const std::string& path : StubCandidates())
    if (IsRegularFile(path)) return path;
  return "";
}

std::string NoStubProblem() {
  std::string text = "no installer stub: looked for";
  std::vector<std::string> places = StubCandidates();
  for (size_t i = 0; i < places.size(); ++i)
    text += (i == 0 ? " " : i + 1 == places.size() ? " and " : ", ") + places[i];
  return text + "; build it (make windows) or name it with --stub";
}

int ReadStubFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* why) {
  int fd = hostfs::Open(path, hostfs::ForRead | hostfs::NoBlock);
  if (fd < 0) return *why = std::strerror(errno), Failed;
  hostfs::Status st;
  int code = Failed;
  if (hostfs::StatusOfOpen(fd, &st) != 0) {
    *why = std::strerror(errno);
  } else if (st.kind != hostfs::Kind::Regular) {
    *why = "not a regular file";
    code = Usage;
  } else {
    bytes->resize(size_t(st.size));
    for (size_t done = 0; done < bytes->size();) {
      int64_t n = hostfs::Read(fd, bytes->data() + done, bytes->size() - done);
      if (n <= 0) {
        *why = n < 0 ? std::strerror(errno) : "it changed while being read";
        break;
      }
      done += size_t(n);
    }
    if (why->empty()) code = Ok;
  }
  hostfs::Close(fd);
  return code;
}

}  // namespace tool
