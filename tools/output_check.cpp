#include "tools/output_check.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "pack/package_name.h"
#include "tools/printable_path.h"
#include "tools/tool_host.h"
#include "win32/host_fs.h"

namespace tool {

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == hostfs::Separator();
}

// The directory being packed, when it is one (otherwise the listing says so).
std::optional<hostfs::Status> ProductFolder(const PackOptions& options) {
  hostfs::Status dir;
  if (hostfs::StatusOf(options.dir, true, &dir) != 0 || dir.kind != hostfs::Kind::Directory)
    return std::nullopt;
  return dir;
}

bool Holds(const std::vector<hostfs::Status>& chain, const hostfs::Status& dir) {
  for (const hostfs::Status& folder : chain)
    if (hostfs::SameFile(folder, dir)) return true;
  return false;
}

// The chain of the deepest folder of `folder` (the package's folder as written) that exists:
// the missing ones will be made inside it. Nothing when that cannot be told before they are
// made (a ".." after a missing folder) or the path is unusable (its write will say why).
std::optional<std::vector<hostfs::Status>> ExistingChain(std::string folder) {
  for (;;) {
    std::vector<hostfs::Status> chain;
    if (hostfs::DirectoryChain(folder.empty() ? "." : folder, &chain) == 0) return chain;
    if (errno != ENOENT || folder.empty()) return std::nullopt;
    size_t end = folder.size();
    while (end > 0 && IsSeparator(folder[end - 1])) --end;
    folder.resize(end);
    size_t at = hostfs::NameStart(folder);
    std::string missing = folder.substr(at);
    if (missing.empty() || missing == "." || missing == "..") return std::nullopt;
    folder.resize(at);
  }
}

std::string InsideMessage(const PackOptions& options) {
  return "lies inside " + PrintablePath(options.dir) + ", the directory being packed";
}

}  // namespace

std::string OutputProblem(const PackOptions& options) {
  const std::string& output = options.output;
  size_t nameAt = hostfs::NameStart(output);
  std::string name = output.substr(nameAt);
  std::string why = pack::PackageNameProblem(name);
  if (!why.empty())
    return "cannot be the package: " + (name.empty() ? "it" : PrintablePath(name)) + " " + why;

  auto dir = ProductFolder(options);
  if (dir) {
    auto chain = ExistingChain(output.substr(0, nameAt));
    if (chain && Holds(*chain, *dir)) return InsideMessage(options);
  }

  // An output that would replace something it must not: a device, a FIFO or a directory (as
  // root, -o /dev/null would replace /dev/null), the stub, the icon or one of the files packed.
  hostfs::Status out;
  if (hostfs::StatusOf(output, true, &out) != 0) return "";
  if (out.kind != hostfs::Kind::Regular)
    return "exists and is not a regular file; only a file is replaced by the package";
  auto same = [&](const std::string& path) {
    hostfs::Status in;
    return hostfs::StatusOf(path, true, &in) == 0 && hostfs::SameFile(in, out);
  };
  if (same(options.stub)) return "is the stub";
  if (!options.iconPath.empty() && same(options.iconPath)) return "is the icon";
  std::vector<std::string> names;
  std::string folder = options.dir;
  if (!folder.empty() && !IsSeparator(folder.back())) folder += hostfs::Separator();
  if (dir && hostfs::ListDirectory(options.dir, &names) == 0)
    for (const std::string& entry : names)
      if (same(folder + entry)) return "is " + PrintablePath(entry) + " of the directory being packed";
  return "";
}

std::string PlacedOutputProblem(const PackOptions& options, int fd, const std::string& temporary, int* code) {
  auto dir = ProductFolder(options);
  if (!dir) return "";
  std::vector<hostfs::Status> chain;
  if (hostfs::HoldingDirectories(fd, temporary, &chain) != 0) {
    *code = Failed;
    return std::string("cannot be written: the folders that would hold it cannot be told (") +
           std::strerror(errno) + ")";
  }
  if (!Holds(chain, *dir)) return "";
  *code = Usage;
  return InsideMessage(options);
}

}  // namespace tool
