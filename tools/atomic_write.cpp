#include "tools/atomic_write.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>

#include "win32/host_fs.h"

namespace tool {

namespace {

// The temporary file's name, for the signal handler: a fixed buffer, since the handler may
// only call async-signal-safe functions.
char pendingPath[4096];
volatile std::sig_atomic_t pending = 0;
#ifdef SIGHUP
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
#else
constexpr int EndingSignals[] = {SIGINT, SIGTERM};
#endif

extern "C" void RemovePendingAndEnd(int signal) {
  if (pending) hostfs::RemoveFromSignal(pendingPath);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

class PendingFile {
 public:
  explicit PendingFile(const std::string& path) {
    std::snprintf(pendingPath, sizeof pendingPath, "%s", path.c_str());
    pending = 1;
    for (size_t i = 0; i < std::size(EndingSignals); ++i)
      previous_[i] = std::signal(EndingSignals[i], RemovePendingAndEnd);
  }
  // Once renamed, the name is the finished file's and must stay.
  void Keep() { pending = 0; }
  ~PendingFile() {
    if (pending) hostfs::Remove(pendingPath);
    pending = 0;
    for (size_t i = 0; i < std::size(EndingSignals); ++i) std::signal(EndingSignals[i], previous_[i]);
  }

 private:
  void (*previous_[std::size(EndingSignals)])(int);
};

AtomicFile::AtomicFile() = default;

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) hostfs::Close(fd_);
}

std::string AtomicFile::Create(const std::string& path, unsigned mode) {
  if (path.size() + 16 >= sizeof pendingPath) return "the name is too long";
  std::random_device entropy;
  const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = path + ".tmp-";
    for (int i = 0; i < 10; ++i) temporary += letters[entropy() % (sizeof letters - 1)];
    fd = hostfs::Open(
        temporary, hostfs::ForRead | hostfs::ForWrite | hostfs::Create | hostfs::Exclusive | hostfs::NoFollow,
        mode);
    if (fd < 0 && errno != EEXIST) return std::strerror(errno);
  }
  if (fd < 0) return std::strerror(EEXIST);
  fd_ = fd;
  path_ = path;
  temporary_ = temporary;
  pending_ = std::make_unique<PendingFile>(temporary);
  return "";
}

std::string AtomicFile::Commit() {
  // The rename must not publish a name whose bytes are not yet on disk.
  std::string failure;
  if (hostfs::Sync(fd_) != 0) failure = std::strerror(errno);
  if (hostfs::Close(fd_) != 0 && failure.empty()) failure = std::strerror(errno);
  fd_ = -1;
  if (!failure.empty()) return failure;
  if (hostfs::Rename(temporary_, path_) != 0) return std::strerror(errno);
  pending_->Keep();
  return "";
}

}  // namespace tool
