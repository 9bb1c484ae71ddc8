#include "pack/source_dir.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "archive/output_name.h"
#include "pack/dos_time.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

// Files of 2 GiB or more do not fit the archive's signed sizes.
constexpr uintmax_t LargestFile = 0x7FFFFFFF;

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
                                           std::string* problems) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    *problems = dir + ": not a directory\n";
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) {
    *problems = dir + ": " + ec.message() + "\n";
    return std::nullopt;
  }
  std::sort(names.begin(), names.end());

  std::string found;
  std::map<std::string, std::string> byUpper;
  bool setup = false;
  SourceListing listing;
  for (const std::string& name : names) {
    fs::path path = fs::path(dir) / name;
    if (fs::is_directory(path, ec)) {
      found += name + ": is a directory; the installer extracts into one flat directory\n";
      continue;
    }
    if (!fs::is_regular_file(path, ec)) {
      found += name + ": is not a regular file\n";
      continue;
    }
    std::string problem = NameProblem(name);
    if (!problem.empty()) {
      found += name + ": " + problem + "\n";
      continue;
    }
    auto [other, fresh] = byUpper.emplace(Upper(name), name);
    if (!fresh) {
      found += name + ": differs from " + other->second + " only in case; Windows would make them one file\n";
      continue;
    }
    if (Upper(name) == "SETUP.EXE") setup = true;
    if (fs::file_size(path, ec) > LargestFile) {
      found += name + ": is 2 GiB or larger\n";
      continue;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      found += name + ": cannot be read\n";
      continue;
    }
    long long mtime = st.st_mtime;
    if (clampTime && mtime > *clampTime) mtime = *clampTime;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      found += name + ": cannot be read\n";
      continue;
    }
    uint32_t stamp = DosTimeStamp(std::time_t(mtime));
    listing.newestTime = std::max(listing.newestTime, stamp);
    listing.files.push_back({name, std::move(bytes), stamp});
  }
  if (!setup) found += "SETUP.EXE: missing; the installer starts it after extracting\n";
  if (!found.empty()) {
    *problems = found;
    return std::nullopt;
  }
  if (clampTime) listing.newestTime = DosTimeStamp(std::time_t(*clampTime));
  return listing;
}

}  // namespace pack
