// What the host layer builds from its own calls, the same on every host.
#include <cerrno>

#include "win32/host_fs.h"

namespace hostfs {

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == Separator();
}

}  // namespace

size_t NameStart(const std::string& path) {
  size_t at = path.size();
  while (at > 0 && !IsSeparator(path[at - 1])) --at;
  if (at == 0 && Separator() == '\\' && path.size() >= 2 && path[1] == ':') at = 2;
  return at;
}

int MakeDirectories(const std::string& path, const std::function<void(const std::string&)>& made) {
  std::string dir = path;
  while (dir.size() > 1 && IsSeparator(dir.back())) dir.pop_back();
  Status status;
  if (StatusOf(dir, true, &status) == 0) {
    if (status.kind == Kind::Directory) return 0;
    errno = ENOTDIR;
    return -1;
  }
  size_t cut = dir.size();
  while (cut > 0 && !IsSeparator(dir[cut - 1])) --cut;
  // A parent that cannot be made shows in the error of its child.
  if (cut > 1) MakeDirectories(dir.substr(0, cut - 1), made);
  if (MakeDirectory(dir) == 0) {
    if (made) made(dir);
    return 0;
  }
  int error = errno;
  // Made meanwhile by someone else is as good.
  if (StatusOf(dir, true, &status) == 0 && status.kind == Kind::Directory) return 0;
  errno = error;
  return -1;
}

}  // namespace hostfs
