#include "tools/atomic_write.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include "win32/host_fs.h"

namespace tool {

namespace {

// What the signal handler removes, in fixed buffers: the handler may only call
// async-signal-safe functions. Every folder made for the file is a prefix of its folder's
// path, so one copy of that path and the prefixes' lengths name them all.
char pendingPath[4096];
char folderPath[4096];
size_t madeLengths[2048];
volatile std::sig_atomic_t pending = 0;
volatile std::sig_atomic_t madeCount = 0;

#ifdef _WIN32
// Ctrl+C and Ctrl+Break in the console, as the C run-time passes them on.
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGBREAK};
#else
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

// The deepest first; a folder that holds anything (the user's, or another process's) stays.
void RemoveMadeFolders() {
  char path[sizeof folderPath];
  for (std::sig_atomic_t i = madeCount; i > 0; --i) {
    size_t n = madeLengths[i - 1];
    for (size_t k = 0; k < n; ++k) path[k] = folderPath[k];
    path[n] = 0;
    hostfs::RemoveDirectoryFromSignal(path);
  }
  madeCount = 0;
}

extern "C" void RemovePendingAndEnd(int signal) {
  if (pending) hostfs::RemoveFromSignal(pendingPath);
  pending = 0;
  RemoveMadeFolders();
  std::signal(signal, SIG_DFL);
  raise(signal);
}

#ifdef _WIN32
using Disposition = void (*)(int);

// Catches `signal` unless it is ignored. The C run-time has no way to look without setting.
bool Catch(int signal, Disposition* previous) {
  *previous = std::signal(signal, RemovePendingAndEnd);
  if (*previous != SIG_IGN) return true;
  std::signal(signal, SIG_IGN);
  return false;
}

void Restore(int signal, const Disposition& previous) {
  std::signal(signal, previous);
}

// Console events are handled on a thread of their own, which nothing here can hold back.
class HeldSignals {};
#else
using Disposition = struct sigaction;

// Catches `signal` unless it is ignored: a signal ignored when the process started (nohup,
// a script's background job) must keep the packing alive, not end it.
bool Catch(int signal, Disposition* previous) {
  if (sigaction(signal, nullptr, previous) != 0 || previous->sa_handler == SIG_IGN) return false;
  struct sigaction action = {};
  action.sa_handler = RemovePendingAndEnd;
  sigemptyset(&action.sa_mask);
  for (int other : EndingSignals) sigaddset(&action.sa_mask, other);
  return sigaction(signal, &action, nullptr) == 0;
}

void Restore(int signal, const Disposition& previous) {
  sigaction(signal, &previous, nullptr);
}

// The ending signals wait while a folder or the file is made and noted, so that none ends
// the process between the two and leaves it behind.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : EndingSignals) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};
#endif

}  // namespace

class PendingFile {
 public:
  explicit PendingFile(const std::string& folder) {
    std::snprintf(folderPath, sizeof folderPath, "%s", folder.c_str());
    madeCount = 0;
    pending = 0;
    for (size_t i = 0; i < std::size(EndingSignals); ++i) caught_[i] = Catch(EndingSignals[i], &previous_[i]);
  }
  // `folder` is a prefix of the folder's path, just made.
  void Made(const std::string& folder) {
    if (size_t(madeCount) < std::size(madeLengths) && folder.size() < sizeof folderPath) {
      madeLengths[madeCount] = folder.size();
      madeCount = madeCount + 1;
    }
  }
  void Temporary(const std::string& path) {
    std::snprintf(pendingPath, sizeof pendingPath, "%s", path.c_str());
    pending = 1;
  }
  // Once renamed, the name is the finished file's and must stay, and so must its folders.
  void Keep() {
    pending = 0;
    madeCount = 0;
  }
  ~PendingFile() {
    if (pending) hostfs::Remove(pendingPath);
    pending = 0;
    RemoveMadeFolders();
    for (size_t i = 0; i < std::size(EndingSignals); ++i)
      if (caught_[i]) Restore(EndingSignals[i], previous_[i]);
  }

 private:
  Disposition previous_[std::size(EndingSignals)];
  bool caught_[std::size(EndingSignals)] = {};
};

AtomicFile::AtomicFile() = default;

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) hostfs::Close(fd_);
}

std::string AtomicFile::Create(const std::string& path, unsigned mode) {
  if (path.size() + 16 >= sizeof pendingPath) return "the name is too long";
  std::string folder = path.substr(0, hostfs::NameStart(path));
  pending_ = std::make_unique<PendingFile>(folder);
  [[maybe_unused]] HeldSignals held;
  // A folder that cannot be made shows in the error of the file's creation.
  if (!folder.empty())
    hostfs::MakeDirectories(folder, [&](const std::string& made) { pending_->Made(made); });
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
  pending_->Temporary(temporary);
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
