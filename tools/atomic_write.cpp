#include "tools/atomic_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>

namespace tool {

namespace {

// The temporary file's name, for the signal handler: a fixed buffer, since the handler may
// only call async-signal-safe functions.
char pendingPath[4096];
volatile std::sig_atomic_t pending = 0;
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemovePendingAndEnd(int signal) {
  if (pending) unlink(pendingPath);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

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
    if (pending) unlink(pendingPath);
    pending = 0;
    for (size_t i = 0; i < std::size(EndingSignals); ++i) std::signal(EndingSignals[i], previous_[i]);
  }

 private:
  void (*previous_[std::size(EndingSignals)])(int);
};

}  // namespace

std::string WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode) {
  if (path.size() + 16 >= sizeof pendingPath) return "the name is too long";
  std::random_device entropy;
  const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = path + ".tmp-";
    for (int i = 0; i < 10; ++i) temporary += letters[entropy() % (sizeof letters - 1)];
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return std::strerror(errno);
  }
  if (fd < 0) return std::strerror(EEXIST);
  PendingFile pendingFile(temporary);

  std::string failure;
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = std::strerror(errno);
      break;
    }
    done += size_t(n);
  }
  // The rename must not publish a name whose bytes are not yet on disk.
  if (failure.empty() && fsync(fd) != 0) failure = std::strerror(errno);
  if (close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
  if (!failure.empty()) return failure;
  if (rename(temporary.c_str(), path.c_str()) != 0) return std::strerror(errno);
  pendingFile.Keep();
  return "";
}

}  // namespace tool
