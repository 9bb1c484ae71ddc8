#include "tools/entry_walk.h"

#include <cstdio>

#include "archive/crc_output.h"
#include "archive/entry_extract.h"
#include "archive/header_reader.h"
#include "decode/huffman_table.h"
#include "decode/window_decoder.h"
#include "tools/tool_host.h"
#include "win32/host.h"
#include "win32/host_fs.h"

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

std::string DescribeRefusal(CodeRefusal why) {
  switch (why) {
    case CodeRefusal::None: break;
    case CodeRefusal::CountPastCode: return "a block head counts more code lengths than its code has symbols";
    case CodeRefusal::SymbolPastCode: return "a single-symbol code names no symbol of its code";
    case CodeRefusal::RunPastLengths:
      return "a run of zero lengths passes the end of the literal/length code";
    case CodeRefusal::LengthAbove16: return "a code length above 16 bits";
    case CodeRefusal::NoLengths: return "a code without any symbol";
    case CodeRefusal::IncompleteCode: return "code lengths that do not fill the code space exactly";
    case CodeRefusal::TableOverrun: return "code lengths that overfill the code space";
    case CodeRefusal::TooManyNodes: return "code lengths that need more tree nodes than a code can have";
    case CodeRefusal::PositionPastWindow:
      return "a match that reaches back past the " + std::to_string(WindowSize) + "-byte window";
    case CodeRefusal::NoWindow: return "not enough memory for the decoding window";
  }
  return "";
}

// The installer's entry tests, put into words with the values that failed them.
std::string RefusalReason() {
  switch (EntryRefusal()) {
    case RefusedVersion: return "needs extract version " + std::to_string(ExtractVersion);
    case RefusedEncrypted: return "encrypted";
    case RefusedMethod: return "method " + std::to_string(Method);
    case RefusedFileType: return "file type " + std::to_string(FileType);
  }
  return "";
}

// The entry in progress, for a run that ends inside it. The directory is taken when the walk
// starts: the installer's clean-up changes the current directory on its way out.
struct InProgress {
  bool active = false;
  std::string name;
  std::string directory;
};
InProgress current;

void EndedInsideAnEntry() {
  if (!current.active) return;
  std::string name = Printable(current.name);
  if (LastCodeRefusal == CodeRefusal::NoWindow)
    std::fprintf(stderr, "sfx: %s: %s\n", name.c_str(), DescribeRefusal(LastCodeRefusal).c_str());
  else if (LastCodeRefusal != CodeRefusal::None)
    std::fprintf(stderr, "sfx: %s: compressed data damaged: %s\n", name.c_str(),
                 DescribeRefusal(LastCodeRefusal).c_str());
  else
    std::fprintf(stderr, "sfx: %s: extraction stopped inside this entry\n", name.c_str());
  // The installer's clean-up has already closed and deleted the file the entry had begun, as
  // it does on Windows: what was written was only its start. Said when the entry got as far
  // as creating its file (its name was taken and no box said it could not be opened).
  if (host::DiscardsOutput() || NameBuffer[0] == 0 || lstrcmpA(LastOutputName, NameBuffer) != 0) return;
  for (const Box& box : TakeBoxes())  // the boxes of this entry alone
    if (box.text.rfind("Can't open ", 0) == 0) return;
  std::string written = current.directory + hostfs::Separator() + NameBuffer;
  hostfs::Status st;
  if (hostfs::StatusOf(written, false, &st) != 0)
    std::fprintf(stderr, "sfx: %s: the incomplete file was removed\n", Printable(NameBuffer).c_str());
}

}  // namespace

void WalkEntries(const std::function<void(const EntryResult&)>& each) {
  current.directory = hostfs::CurrentDirectory();
  if (current.directory.empty()) current.directory = ".";
  AtExit(EndedInsideAnEntry);
  OutputFile = INVALID_HANDLE_VALUE;
  // When no archive is found the installer reads on where the search stopped; so does this
  // walk, and the first header read ends with the installer's own message.
  OpenArchive("");
  TakeBoxes();
  while (ReadHeader(ArchiveStream)) {
    EntryResult r{FileName, Outcome::Extracted, RefusalReason(), uint32_t(OriginalSize), CurrentEntry()};
    current.active = true;
    current.name = FileName;
    int written = ExtractEntry();
    current.active = false;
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
    } else if (Method == 4) {
      r.outcome = Outcome::Unsupported, r.why = "method 4";
    } else if ((RunningCrc ^ 0xFFFFFFFFu) != FileCrc) {
      r.outcome = Outcome::CrcError;
    }
    each(r);
  }
  CloseArchive();
}

}  // namespace tool
