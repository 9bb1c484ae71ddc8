// The host's file system, clock and console over POSIX.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "win32/host_fs.h"

namespace hostfs {

namespace {

// Leaves inodeHigh at 0, so on POSIX SameFile compares device and inode only; Kind::Link can come
// only from lstat, since stat and fstat report the target.
Status FromStat(const struct stat& st) {
  Status s;
  s.kind = S_ISREG(st.st_mode)   ? Kind::Regular
           : S_ISDIR(st.st_mode) ? Kind::Directory
           : S_ISLNK(st.st_mode) ? Kind::Link
                                 : Kind::Other;
  s.size = uint64_t(st.st_size);
  s.mtime = int64_t(st.st_mtime);
  s.device = uint64_t(st.st_dev);
  s.inode = uint64_t(st.st_ino);
  return s;
}

}  // namespace

int Open(const std::string& path, unsigned flags, unsigned mode) {
  // O_CLOEXEC keeps the descriptor from passing to a program this process executes; O_NOCTTY keeps
  // an opened terminal from becoming the controlling terminal.
  int oflags = O_CLOEXEC | O_NOCTTY;
  // With neither access flag, O_PATH gives a descriptor for the file's attributes only; with
  // Create it cannot make the file, so O_RDONLY is used instead.
  bool read = flags & ForRead, write = flags & ForWrite;
  if (read && write)
    oflags |= O_RDWR;
  else if (write)
    oflags |= O_WRONLY;
  else if (read)
    oflags |= O_RDONLY;
  else
    oflags |= (flags & Create) ? O_RDONLY : O_PATH;
  if (flags & Create) oflags |= O_CREAT;
  if (flags & Exclusive) oflags |= O_EXCL;
  if (flags & Truncate) oflags |= O_TRUNC;
  if (flags & NoFollow) oflags |= O_NOFOLLOW;
  if (flags & NoBlock) oflags |= O_NONBLOCK;
  return open(path.c_str(), oflags, mode_t(mode));
}

int Close(int fd) {
  return close(fd);
}

int64_t Read(int fd, void* buffer, size_t count) {
  for (;;) {
    // A read cut short by a signal before any byte is retried; a short count is returned as it is.
    ssize_t n = read(fd, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

int64_t ReadAt(int fd, void* buffer, size_t count, uint64_t offset) {
  for (;;) {
    ssize_t n = pread(fd, buffer, count, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

int64_t Write(int fd, const void* buffer, size_t count) {
  for (;;) {
    ssize_t n = write(fd, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

int64_t Seek(int fd, int64_t offset, int whence) {
  return lseek(fd, off_t(offset), whence);
}

int TruncateHere(int fd) {
  // The position comes from lseek and is left unchanged: at position 100 in a 500-byte file, 100
  // bytes remain.
  off_t at = lseek(fd, 0, SEEK_CUR);
  return at < 0 ? -1 : ftruncate(fd, at);
}

int Sync(int fd) {
  return fsync(fd);
}

int SetTimes(int fd, const FileTime& access, const FileTime& write) {
  struct timespec times[2];
  const FileTime* given[2] = {&access, &write};
  for (int i = 0; i < 2; ++i) {
    times[i].tv_sec = given[i]->omit ? 0 : time_t(given[i]->seconds);
    // With UTIME_OMIT in tv_nsec, futimens ignores tv_sec for that time.
    times[i].tv_nsec = given[i]->omit ? UTIME_OMIT : given[i]->nanoseconds;
  }
  return futimens(fd, times);
}

int StatusOf(const std::string& path, bool followLinks, Status* status) {
  struct stat st;
  if ((followLinks ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return -1;
  *status = FromStat(st);
  return 0;
}

int StatusOfOpen(int fd, Status* status) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  *status = FromStat(st);
  return 0;
}

// Climbs by ".." from the open directory `fd` (taken over) until a directory is its own
// parent: the root of this process's file system.
static int ChainFrom(int fd, std::vector<Status>* chain) {
  chain->clear();
  // Far beyond any real depth: a path of 4096 bytes has at most 2048 levels.
  int error = ELOOP;
  // Runs out only on a cycle or a depth no real path reaches, and then fails with ELOOP.
  for (int level = 0; level < 4096; ++level) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
      error = errno;
      break;
    }
    Status here = FromStat(st);
    // At the root ".." is the root itself, so the same device and inode come twice and the repeat
    // is not pushed: for /home/a the chain is a, home, /.
    if (!chain->empty() && SameFile(chain->back(), here)) {
      close(fd);
      return 0;
    }
    chain->push_back(here);
    int up = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Taken before close, which may change errno.
    error = errno;
    close(fd);
    if (up < 0) {
      errno = error;
      return -1;
    }
    fd = up;
    error = ELOOP;
  }
  close(fd);
  errno = error;
  return -1;
}

int DirectoryChain(const std::string& path, std::vector<Status>* chain) {
  // O_DIRECTORY makes a path that is not a directory fail with ENOTDIR.
  int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? -1 : ChainFrom(fd, chain);
}

// The descriptor is unused: the directory comes from the text of `path`, "a/b/f" giving "a/b",
// "/f" giving "/" and "f" giving "."; only '/' counts as a separator.
int HoldingDirectories(int, const std::string& path, std::vector<Status>* chain) {
  size_t cut = path.find_last_of('/');
  std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
  return DirectoryChain(dir, chain);
}

int Remove(const std::string& path) {
  return unlink(path.c_str());
}

int RemoveFromSignal(const char* path) {
  return unlink(path);
}

int RemoveDirectoryFromSignal(const char* path) {
  return rmdir(path);
}

int MakeDirectory(const std::string& path, unsigned mode) {
  return mkdir(path.c_str(), mode_t(mode));
}

int RemoveEmptyDirectory(const std::string& path) {
  return rmdir(path.c_str());
}

int ChangeDirectory(const std::string& path) {
  return chdir(path.c_str());
}

std::string CurrentDirectory() {
  char here[4096];
  // A path longer than the buffer makes getcwd fail with ERANGE, giving "".
  return getcwd(here, sizeof here) ? here : "";
}

int Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str());
}

int ListDirectory(const std::string& path, std::vector<std::string>* names) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return -1;
  names->clear();
  // readdir returns null both at the end and on error; only a nonzero errno tells them apart.
  errno = 0;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  int error = errno;
  closedir(dir);
  errno = error;
  return error ? -1 : 0;
}

std::string ProgramPath() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self);
  // readlink adds no terminating NUL; a result filling the whole buffer may be truncated and gives
  // "".
  return n > 0 && size_t(n) < sizeof self ? std::string(self, size_t(n)) : "";
}

char Separator() {
  return '/';
}

bool LocalTime(int64_t seconds, std::tm* local) {
  time_t t = time_t(seconds);
  return localtime_r(&t, local) != nullptr;
}

bool MomentOfLocalTime(int64_t wallSeconds, int64_t* seconds) {
  time_t wall = time_t(wallSeconds);
  std::tm fields;
  // The wall seconds are broken down as if UTC, then mktime reads those fields as local time; with
  // TZ fixed two hours east of UTC, 7200 (02:00) gives 0.
  if (!gmtime_r(&wall, &fields)) return false;
  fields.tm_isdst = -1;
  errno = 0;
  time_t t = mktime(&fields);
  // -1 is also a real moment, one second before 1970, so only errno marks a failure.
  if (t == time_t(-1) && errno != 0) return false;
  *seconds = int64_t(t);
  return true;
}

bool IsTerminal(int stream) {
  return isatty(stream);
}

std::vector<std::string> Arguments(int argc, char** argv) {
  // The bytes are taken as they are, with no conversion.
  return std::vector<std::string>(argv, argv + argc);
}

void PrepareConsole() {}

}  // namespace hostfs
