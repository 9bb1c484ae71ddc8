// A file written so that its name holds either what was there before or the whole new content.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tool {

class PendingFile;

// A new file beside `path` that takes its name only once complete. The folders missing above
// `path` are made first. The file is created exclusively under an unpredictable name, so that
// nothing planted in the directory (a symbolic link above all) is followed, with `mode` less
// the umask, open for reading and writing. When the AtomicFile goes without Commit, and when
// SIGINT, SIGTERM or SIGHUP ends the process meanwhile, the file is removed and so are the
// folders made for it, the deepest first, each only if it is empty. A signal that was ignored
// when the process started (nohup, a script's background job) stays ignored. One at a time in
// a process.
class AtomicFile {
 public:
  AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();
  // Returns "" or why the file could not be created.
  std::string Create(const std::string& path, unsigned mode);
  int Descriptor() const { return fd_; }
  const std::string& TemporaryPath() const { return temporary_; }
  // Puts the bytes on disk and renames the file over `path`: "" or why not.
  std::string Commit();

 private:
  std::string path_, temporary_;
  int fd_ = -1;
  std::unique_ptr<PendingFile> pending_;
};

}  // namespace tool
