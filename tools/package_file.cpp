/*
 * Writes and reads the package file through a descriptor. Each write seeks and then loops until
 * every byte is out, each read loops over positioned reads, and SetLength truncates at a position.
 * Every failure throws a runtime_error that names the file by shown_ and gives the system's
 * reason.
 */
#include "tools/package_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "win32/host_fs.h"

namespace tool {

void PackageFile::WriteAt(uint64_t at, const uint8_t* bytes, size_t n) {
  // An empty write returns before the seek, so it can never fail.
  if (n == 0) return;
  if (hostfs::Seek(fd_, int64_t(at), SEEK_SET) < 0)
    throw std::runtime_error("cannot write " + shown_ + ": " + std::strerror(errno));
  for (size_t done = 0; done < n;) {
    int64_t put = hostfs::Write(fd_, bytes + done, n - done);
    // A write that puts nothing would loop forever, so it is reported, as EIO when errno holds no
    // reason.
    if (put <= 0) {
      int error = put < 0 ? errno : EIO;
      throw std::runtime_error(
          "cannot write " + shown_ + ": " + std::strerror(error) +
          (error == EFBIG ? " (beyond the size this process may write: ulimit -f)" : ""));
    }
    done += size_t(put);
  }
}

void PackageFile::ReadAt(uint64_t at, uint8_t* bytes, size_t n) {
  for (size_t done = 0; done < n;) {
    int64_t got = hostfs::ReadAt(fd_, bytes + done, n - done, at + done);
    // A zero return means the file ended before the range asked for.
    if (got <= 0)
      throw std::runtime_error("cannot read back " + shown_ + ": " +
                               (got < 0 ? std::strerror(errno) : "it became shorter while it was written"));
    done += size_t(got);
  }
}

void PackageFile::SetLength(uint64_t n) {
  // TruncateHere cuts at the current position, so the seek to n must come first.
  if (hostfs::Seek(fd_, int64_t(n), SEEK_SET) < 0 || hostfs::TruncateHere(fd_) != 0)
    throw std::runtime_error("cannot write " + shown_ + ": " + std::strerror(errno));
}

}  // namespace tool
