// The file system, clock and console as the host gives them to the native side (the stand-in,
// the builder and the sfx tool): one small set of calls, over POSIX on Linux
// (host_fs_posix.cpp) and over the wide-character Win32 API on Windows (host_fs_windows.cpp),
// so that sfx and sfx.exe run the same code above it.
//
// Paths are UTF-8. On Windows both separators and drive letters are taken, and a path too
// long for the classic 260-character limit is opened all the same. Failures return -1 (or
// false) with errno set, mapped from the Windows error where there is one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace hostfs {

enum class Kind { Regular, Directory, Link, Other };

struct Status {
  Kind kind = Kind::Other;
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970-01-01 UTC, rounded down
  // Together they name the file (SameFile): device and inode; on Windows the volume serial
  // number and the 128-bit file id (FILE_ID_INFO), or the 64-bit file index where that is
  // missing (Windows 7).
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t inodeHigh = 0;
};

// Whether two statuses are of one file, whatever the paths they were reached by.
inline bool SameFile(const Status& a, const Status& b) {
  return a.device == b.device && a.inode == b.inode && a.inodeHigh == b.inodeHigh;
}

// Open flags. Neither ForRead nor ForWrite: the file's attributes only.
constexpr unsigned ForRead = 1u << 0;
constexpr unsigned ForWrite = 1u << 1;
constexpr unsigned Create = 1u << 2;
constexpr unsigned Exclusive = 1u << 3;  // with Create: fails with EEXIST when the name exists in any form
constexpr unsigned Truncate = 1u << 4;
// A symbolic link at the last component is not followed: the open fails with ELOOP. On
// Windows every reparse point counts as such a link.
constexpr unsigned NoFollow = 1u << 5;
constexpr unsigned NoBlock = 1u << 6;  // a FIFO or device does not hold the open

// A descriptor, or -1.
int Open(const std::string& path, unsigned flags, unsigned mode = 0666);
int Close(int fd);
// One read or write of at most `count` bytes: the bytes done, 0 at the end of the file, -1.
int64_t Read(int fd, void* buffer, size_t count);
int64_t ReadAt(int fd, void* buffer, size_t count, uint64_t offset);
int64_t Write(int fd, const void* buffer, size_t count);
// whence: SEEK_SET, SEEK_CUR or SEEK_END. Returns the new position or -1.
int64_t Seek(int fd, int64_t offset, int whence);
// Cuts the file at its current position.
int TruncateHere(int fd);
// The file's bytes on the disk before this returns.
int Sync(int fd);

// A time to set on a file; `omit` leaves it as it is.
struct FileTime {
  int64_t seconds = 0;  // since 1970-01-01 UTC
  long nanoseconds = 0;
  bool omit = true;
};
int SetTimes(int fd, const FileTime& access, const FileTime& write);

int StatusOf(const std::string& path, bool followLinks, Status* status);
int StatusOfOpen(int fd, Status* status);

// The directory `path` names (links followed) and every directory above it up to the root,
// in that order, each as StatusOf gives it: the directories that really hold it, however
// the path was spelt (on Linux by ".." from the directory itself, so a link or a mount
// point in the path leads to where it points; on Windows from the directory's final path,
// with junctions, substituted drives, short names and case resolved by the system).
int DirectoryChain(const std::string& path, std::vector<Status>* chain);
// The same from the directory that holds the open file `fd`, which was opened as `path`:
// its own directory first.
int HoldingDirectories(int fd, const std::string& path, std::vector<Status>* chain);

int Remove(const std::string& path);
// The same, fit for a signal handler (async-signal-safe on POSIX).
int RemoveFromSignal(const char* path);
int RemoveDirectoryFromSignal(const char* path);
int MakeDirectory(const std::string& path, unsigned mode = 0777);
// The directory and every missing one above it; 0 when it is a directory afterwards. Each
// directory it made is reported to `made` as soon as it exists, the outermost first, by a
// prefix of `path` that names it.
int MakeDirectories(const std::string& path, const std::function<void(const std::string&)>& made = {});
int RemoveEmptyDirectory(const std::string& path);
int ChangeDirectory(const std::string& path);
// "" with errno set when it cannot be told.
std::string CurrentDirectory();
// Renames `from` over `to`, replacing a file there in one step.
int Rename(const std::string& from, const std::string& to);
// The names in a directory, without "." and "..", in no particular order.
int ListDirectory(const std::string& path, std::vector<std::string>* names);

// The running program's own file, "" when it cannot be told.
std::string ProgramPath();

// The separator this host's paths are written with.
char Separator();

// Where the last component of `path` (the file's own name) starts: after the last separator
// (on Windows either one, or the colon of a drive: "C:name"); 0 when there is none.
size_t NameStart(const std::string& path);

// The local wall-clock time of a moment, and the moment at which the local clock reads
// `wallSeconds` (counted like a moment, from 1970-01-01 00:00:00 of that clock; the time
// zone's rules decide whether daylight saving time is in force), in the time zone of this
// process: TZ on Linux, the system's time zone on Windows, which Wine takes from TZ.
bool LocalTime(int64_t seconds, std::tm* local);
bool MomentOfLocalTime(int64_t wallSeconds, int64_t* seconds);

// 0 standard input, 1 output, 2 error: whether it is a terminal (a console on Windows).
bool IsTerminal(int stream);

// The command line as UTF-8 (on Windows from the wide command line, whatever the code page),
// and standard output and error made to pass bytes as they are written, UTF-8 included.
std::vector<std::string> Arguments(int argc, char** argv);
void PrepareConsole();

}  // namespace hostfs
