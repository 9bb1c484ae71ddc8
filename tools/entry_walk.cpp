#include "tools/entry_walk.h"

#include "archive/crc_output.h"
#include "archive/entry_extract.h"
#include "archive/header_reader.h"
#include "tools/tool_host.h"

namespace tool {

bool Succeeded(Outcome o) {
  return o == Outcome::Extracted || o == Outcome::Declined;
}

const char* Describe(Outcome o) {
  switch (o) {
    case Outcome::Extracted: return "ok";
    case Outcome::CrcError: return "CRC ERROR";
    case Outcome::Refused: return "skipped";
    case Outcome::UnsafeName: return "skipped";
    case Outcome::NotWritable: return "not written";
    case Outcome::Declined: return "kept existing";
    case Outcome::Unsupported: return "skipped";
  }
  return "?";
}

namespace {

// The tests the installer makes before it takes an entry, in its order, put into words.
std::string RefusalReason() {
  if (ExtractVersion > 3) return "needs extract version " + std::to_string(ExtractVersion);
  if (ArchiveFlags & 1) return "encrypted";
  if (Method > 4 || (Method == 4 && ArchiverVersion == 1)) return "method " + std::to_string(Method);
  if (FileType != 0 && FileType != 1) return "file type " + std::to_string(FileType);
  return "";
}

bool Shown(const std::vector<Box>& boxes, const std::string& text) {
  for (const Box& b : boxes)
    if (b.text == text) return true;
  return false;
}

}  // namespace

void WalkEntries(const std::function<void(const EntryResult&)>& each, bool removeAfter) {
  // When no archive is found the installer reads on where the search stopped; so does this
  // walk, and the first header read ends with the installer's own message.
  OpenArchive("");
  TakeBoxes();
  while (ReadHeader(ArchiveStream)) {
    EntryResult r{FileName, Outcome::Extracted, RefusalReason(), uint32_t(OriginalSize)};
    int written = ExtractEntry();
    std::vector<Box> boxes = TakeBoxes();
    if (!written) {
      if (!r.why.empty())
        r.outcome = Outcome::Refused;
      else if (NameBuffer[0] == 0)
        r.outcome = Outcome::UnsafeName, r.why = "unsafe name";
      else if (!boxes.empty() && boxes.back().answer == IDNO)
        r.outcome = Outcome::Declined;
      else
        r.outcome = Outcome::NotWritable;
    } else if (Shown(boxes, "M4 NOT SUPPORTED.")) {
      r.outcome = Outcome::Unsupported, r.why = "method 4";
    } else if (Shown(boxes, "CRC ERROR.")) {
      r.outcome = Outcome::CrcError;
    }
    if (written && removeAfter) DeleteFileA(NameBuffer);
    each(r);
  }
  CloseArchive();
}

}  // namespace tool
