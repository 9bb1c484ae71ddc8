#include "pack/source_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "archive/output_name.h"
#include "pack/dos_time.h"
#include "pack/setup_check.h"
#include "win32/host_fs.h"

namespace pack {

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

// Files of 2 GiB or more do not fit the archive's signed sizes.
constexpr uintmax_t LargestFile = 0x7FFFFFFF;

// A file as listed, before its bytes are read.
struct Candidate {
  std::string name;
  std::string path;
  uint64_t size;
  long long mtime;
};

// Reads the file as it was listed: a regular file once opened (a name swapped for a FIFO or
// a device meanwhile must not block or read without end), exactly `size` bytes. With `bytes`
// null the file is only opened, to learn whether it can be read. Returns why it cannot, or "".
std::string ReadListedFile(const Candidate& file, std::vector<uint8_t>* bytes) {
  int fd = hostfs::Open(file.path, hostfs::ForRead | hostfs::NoBlock);
  if (fd < 0) return std::string("cannot be read: ") + std::strerror(errno);
  std::string problem;
  hostfs::Status st;
  if (hostfs::StatusOfOpen(fd, &st) != 0)
    problem = std::string("cannot be read: ") + std::strerror(errno);
  else if (st.kind != hostfs::Kind::Regular)
    problem = "is not a regular file";
  else if (st.size != file.size)
    problem = "changed while being packed";
  if (problem.empty() && bytes) {
    bytes->resize(file.size);
    size_t done = 0;
    while (done < file.size) {
      int64_t n = hostfs::Read(fd, bytes->data() + done, file.size - done);
      if (n < 0) {
        problem = std::string("cannot be read: ") + std::strerror(errno);
        break;
      }
      if (n == 0) {
        problem = "changed while being packed";
        break;
      }
      done += size_t(n);
    }
    char more;
    if (problem.empty() && hostfs::Read(fd, &more, 1) != 0) problem = "changed while being packed";
  }
  hostfs::Close(fd);
  return problem;
}

}  // namespace

std::string NameProblem(const std::string& name) {
  for (unsigned char c : name)
    if (c >= 0x80) return "has bytes outside ASCII; the installer's archive keeps 7-bit names only";
  if (name.size() > OutputNameMax)
    return "is longer than " + std::to_string(int(OutputNameMax)) + " characters";
  if (!IsSafeOutputName(name.c_str()))
    return "is not a plain Windows file name (separators, ':', wildcards, control bytes, a trailing "
           "dot or blank, or a device name such as CON or NUL)";
  return "";
}

std::optional<SourceListing> ReadSourceDir(const std::string& dir, std::optional<long long> clampTime,
                                           std::vector<SourceProblem>* problems) {
  problems->clear();
  hostfs::Status top;
  if (hostfs::StatusOf(dir, true, &top) != 0 || top.kind != hostfs::Kind::Directory) {
    problems->push_back({dir, "not a directory"});
    return std::nullopt;
  }
  std::vector<std::string> names;
  if (hostfs::ListDirectory(dir, &names) != 0) {
    problems->push_back({dir, std::strerror(errno)});
    return std::nullopt;
  }
  std::sort(names.begin(), names.end());

  // First what the directory entries say, so that a directory the installer could not
  // reproduce, or one too large for a package, is refused before any file is read.
  std::map<std::string, std::string> byUpper;
  std::vector<Candidate> candidates;
  bool setup = false;
  uint64_t total = 0;
  for (const std::string& name : names) {
    std::string path = dir;
    if (!path.empty() && path.back() != '/' && path.back() != hostfs::Separator())
      path += hostfs::Separator();
    path += name;
    hostfs::Status st;
    if (hostfs::StatusOf(path, true, &st) != 0) {
      problems->push_back({name, std::string("cannot be read: ") + std::strerror(errno)});
      continue;
    }
    if (st.kind == hostfs::Kind::Directory) {
      problems->push_back({name, "is a directory; the installer extracts into one flat directory"});
      continue;
    }
    if (st.kind != hostfs::Kind::Regular) {
      problems->push_back({name, "is not a regular file"});
      continue;
    }
    std::string problem = NameProblem(name);
    if (!problem.empty()) {
      problems->push_back({name, problem});
      continue;
    }
    auto [other, fresh] = byUpper.emplace(Upper(name), name);
    if (!fresh) {
      problems->push_back(
          {name, "differs from " + other->second + " only in case; Windows would make them one file"});
      continue;
    }
    if (Upper(name) == "SETUP.EXE") setup = true;
    if (st.size > LargestFile) {
      problems->push_back({name, "is 2 GiB or larger"});
      continue;
    }
    total += st.size;
    candidates.push_back({name, path, st.size, (long long)st.mtime});
  }
  if (!setup) problems->push_back({"SETUP.EXE", "missing; the installer starts it after extracting"});
  // The package holds every byte at least once (stored is the worst case) and must stay
  // below 2 GiB: refused now rather than after reading and compressing gigabytes.
  if (total > LargestFile) {
    problems->push_back({"", "the files come to " + std::to_string(total) +
                                 " bytes; a package must stay below 2 GiB (2147483648 bytes)"});
    return std::nullopt;
  }

  // Then the files themselves. Once the directory is refused anyway, each file is only
  // opened, so that every problem shows in one list without reading everything.
  SourceListing listing;
  for (const Candidate& file : candidates) {
    bool isSetup = Upper(file.name) == "SETUP.EXE";
    std::vector<uint8_t> bytes;
    // Only SETUP.EXE is read now, to see that Windows will start it; the others are read a segment
    // at a time as they are packed.
    std::string problem = ReadListedFile(file, isSetup ? &bytes : nullptr);
    if (problem.empty() && isSetup) {
      SetupFindings findings = CheckSetupProgram(bytes, file.name);
      problem = findings.refusal;
      listing.setupWarnings = findings.warnings;
      listing.setupNotes = findings.notes;
    }
    if (!problem.empty()) {
      problems->push_back({file.name, problem});
      continue;
    }
    if (!problems->empty()) continue;
    long long mtime = file.mtime;
    if (clampTime && mtime > *clampTime) mtime = *clampTime;
    uint32_t stamp = DosTimeStamp(std::time_t(mtime));
    listing.newestTime = std::max(listing.newestTime, stamp);
    // The installer starts only a SETUP.EXE it wrote under exactly that name, which its one
    // comparison takes as written: the program is stored in capitals whatever its case here.
    listing.files.push_back(
        {isSetup ? std::string("SETUP.EXE") : file.name, {}, stamp, file.path, file.size});
  }
  if (!problems->empty()) return std::nullopt;
  if (clampTime) listing.newestTime = DosTimeStamp(std::time_t(*clampTime));
  return listing;
}

}  // namespace pack
