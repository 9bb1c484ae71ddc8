#include "archive/entry_extract.h"

#include "archive/crc_output.h"
#include "archive/header_reader.h"
#include "archive/output_name.h"
#include "archive/payload_stream.h"
#include "common/fatal.h"
#include "common/text.h"
#include "decode/window_decoder.h"

enum : int32_t { HighestExtractVersion = 3, EncryptedFlag = 0x01 };

const char SetupProgram[] = "SETUP.EXE";

int NextEntry() {
  if (!ReadHeader(ArchiveStream)) return 0;
  ExtractEntry();
  return 1;
}

int32_t EntryRefusal() {
  if (ExtractVersion > HighestExtractVersion) return RefusedVersion;
  if (ArchiveFlags & EncryptedFlag) return RefusedEncrypted;
  if (Method > 4 || (Method == 4 && ArchiverVersion == 1)) return RefusedMethod;
  if (FileType != 0 && FileType != 1) return RefusedFileType;
  return EntryAccepted;
}

int CheckEntry() {
  if (EntryRefusal() != EntryAccepted) {
    SkipEntryData();
    return -1;
  }
  return 0;
}

int FileExists(const char* name) {
  HANDLE h = CreateFileA(name, 0, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(h);
  return 1;
}

int SetFileTimeFromDos(HANDLE file, uint32_t timeStamp) {
  FILETIME local, utc;
  // A stamp that is no real date leaves the file with the time of its writing.
  if (DosDateTimeToFileTime((WORD)(timeStamp >> 16), (WORD)(timeStamp & 0xFFFF), &local) &&
      LocalFileTimeToFileTime(&local, &utc) && SetFileTime(file, &utc, &utc, &utc) == 1)
    return 0;
  return -1;
}

void CopyStored() {
  // Written straight from the payload where the loader mapped it, a piece at a time, so that
  // the window goes on answering its messages between pieces (each write lets it). Data that
  // runs past the payload ends the run.
  PayloadStream* stream = ArchiveStream;
  while (CompressedLeft > 0) {
    uint32_t n = uint32_t(CompressedLeft) < StoreChunk ? uint32_t(CompressedLeft) : uint32_t(StoreChunk);
    if (stream->position >= stream->size || n > stream->size - stream->position)
      FatalError(EndOfDataText, NULL);
    WriteOutput(stream->data + stream->position, n);
    stream->position += n;
    CompressedLeft -= int32_t(n);
  }
}

// Asks before an existing file is replaced; 0 when the user keeps it.
static int MayReplace() {
  if (OverwriteAll != 1) {
    if (ShowMessage("%s exists, Overwrite?", NameBuffer, MB_YESNO | MB_ICONQUESTION) == IDNO) return 0;
  }
  if (OverwriteAll == -1) {
    OverwriteAll = ShowMessage("Overwrite all files?\n(You will only be asked this time)", NULL,
                               MB_YESNO | MB_ICONQUESTION) == IDYES
                       ? 1
                       : 0;
  }
  DeleteFileA(NameBuffer);
  return 1;
}

// The entry is passed over with its name shown; 0, the result of an entry not extracted.
// Kept out of line: ExtractEntry refuses from two places.
static __attribute__((noinline)) int RefuseOutput(const char* name) {
  ShowMessage("Can't open %s for writing.", name, MB_ICONERROR);
  SkipEntryData();
  return 0;
}

int ExtractEntry() {
  if (CheckEntry()) return 0;

  char shown[OutputNameMax + 1];
  // A name that would leave the work directory, alias another file or open a device is
  // never created, asked about or recorded for deletion.
  if (!TakeOutputName(shown)) return RefuseOutput(shown);

  if (FileExists(NameBuffer) && !SameText(LastOutputName, NameBuffer) && !MayReplace()) {
    SkipEntryData();
    return 0;
  }
  TextCopy(LastOutputName, NameBuffer);

  OutputFile =
      CreateFileA(NameBuffer, GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (OutputFile == INVALID_HANDLE_VALUE) return RefuseOutput(NameBuffer);
  // A file of the same name written earlier in this run is opened as it is: cut it, so that
  // the new bytes are the whole file.
  SetEndOfFile(OutputFile);

  RunningCrc = 0xFFFFFFFFu;
  if (Method == 0)
    CopyStored();
  else if (Method <= 3)
    DecodeEntry();
  else
    ShowMessage("M4 NOT SUPPORTED.", NULL, MB_OK);
  // Stamped through the handle the data went through, after the last write: a time set on a
  // handle stays as set (the system no longer updates it for that handle), and the file need
  // not be opened a second time.
  SetFileTimeFromDos(OutputFile, TimeStamp);
  CloseHandle(OutputFile);
  OutputFile = INVALID_HANDLE_VALUE;  // no stale handle for anyone to write through

  bool intact = (RunningCrc ^ 0xFFFFFFFFu) == FileCrc;
  if (!intact) ShowMessage("CRC ERROR.", NULL, MB_OK);
  // Only a setup program this run wrote, whole and intact, is ever started: not one an earlier
  // run or someone else left in the work directory, whose overwrite the user declined. The
  // builder names it in capitals, whatever its case in the product.
  if (SameText(NameBuffer, SetupProgram)) SetupWritten = intact;
  return 1;
}
