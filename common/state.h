// Process-wide values that several stages share: the run sets them, the dialog, the archive
// reader, the decoder, the package check and the clean-up read them. All start at zero.
//
// Everywhere but in the installer they are plain variables. The installer keeps those of the
// first list in one block reached through a base address that a routine fetches once into a
// register: an access is then [register + 8-bit offset], 3 bytes where an absolute address
// takes 5 or 6, and needs no base relocation, where each absolute address needs 2 bytes in
// the relocations. The small values come first so that all of them lie within the signed
// 8-bit reach of the base, which points 128 bytes into the block.
#pragma once

#include <stdint.h>
#include <windows.h>

enum : int32_t {
  PathCapacity = 260,
  ExtractedListBytes = 3552,
  // An archive header's largest size, and the room for its name and comment.
  HeaderSizeMax = 2600,
  FileNameSize = 512,
  FileCommentSize = 2048,
};

struct PayloadStream;
enum class CodeRefusal : uint8_t;

// X(type, name, array bounds or nothing). Comments here are block comments: a line comment
// would run on into the next line of the macro.
#define SFX_SHARED_VALUES(X)                                                                 \
  /* The running module, where the payload resource lives. */                                \
  X(HINSTANCE, ModuleInstance, )                                                             \
  /* Our own file, open for reading until the check takes it. */                             \
  X(HANDLE, PackageFile, )                                                                   \
  /* Names to delete at clean-up, each followed by one NUL, packed end to end. */            \
  X(char*, ExtractedList, )                                                                  \
  X(int32_t, ExtractedUsed, )                                                                \
  X(int32_t, ExtractedCapacity, )                                                            \
  /* The dialog. ShownPercent is the last percentage handed to the bar, redrawn on every     \
     repaint; FilesDone the entries processed so far; SliceSize the bytes of the package     \
     summed per checking tick. */                                                            \
  X(int32_t, ExtractionState, )                                                              \
  X(int32_t, ShownPercent, )                                                                 \
  X(int32_t, FilesDone, )                                                                    \
  X(int32_t, SliceSize, )                                                                    \
  X(HWND, ProgressControl, )                                                                 \
  X(HICON, DialogIcon, )                                                                     \
  /* A second start message (only we post one, but any program may post to a window) must    \
     not read the package again. */                                                          \
  X(int32_t, CheckStarted, )                                                                 \
  /* The package check: how much of the file the sums cover and how far they have got, the   \
     sums and the trailer's; the file's length and how much of it has been read; the image   \
     checksum's word sum. CheckReady is set only by a start that could read the headers;     \
     without it the sums would be compared against a trailer that was never read (both 0 at  \
     load) and pass. */                                                                      \
  X(int32_t, CoveredLength, )                                                                \
  X(int32_t, CheckPosition, )                                                                \
  X(int32_t, CheckReady, )                                                                   \
  X(uint32_t, PackageChecksum, [2])                                                          \
  X(uint32_t, ExpectedChecksum, [2])                                                         \
  X(uint32_t, ReadEnd, )                                                                     \
  /* The archive: its stream, the header being read and where the reader stands in it. */    \
  X(PayloadStream*, ArchiveStream, )                                                         \
  X(int32_t, StreamCount, )                                                                  \
  X(uint16_t, HeaderSize, )                                                                  \
  /* The fields of the most recently read header. */                                         \
  X(uint8_t, FirstHeaderSize, )                                                              \
  X(uint8_t, ArchiverVersion, )                                                              \
  X(uint8_t, ExtractVersion, )                                                               \
  X(uint8_t, HostOs, )                                                                       \
  X(uint8_t, ArchiveFlags, )                                                                 \
  X(uint16_t, Method, )                                                                      \
  X(int32_t, FileType, )                                                                     \
  X(uint32_t, TimeStamp, )                                                                   \
  X(int32_t, CompressedLeft, )                                                               \
  X(int32_t, OriginalSize, )                                                                 \
  X(uint32_t, FileCrc, )                                                                     \
  X(int16_t, EntryPos, )                                                                     \
  /* Extraction: OverwriteAll is -1 not asked yet (set by OpenArchive: zero at load, as      \
     initialised data would take a section of its own), 1 overwrite all, 0 ask for each;     \
     the one CRC-32 register and the file the extracted bytes go to. */                      \
  X(int32_t, OverwriteAll, )                                                                 \
  X(uint32_t, RunningCrc, )                                                                  \
  X(HANDLE, OutputFile, )                                                                    \
  /* The decoder. BitBuffer holds the next 16 bits, bit 15 the next stream bit; SpareByte is \
     the byte last taken, its low SpareBitCount bits not yet in BitBuffer; BlockRemaining    \
     counts the literal/length symbols still to come in the block. */                        \
  X(uint16_t, BitBuffer, )                                                                   \
  X(uint8_t, SpareByte, )                                                                    \
  X(int32_t, SpareBitCount, )                                                                \
  X(uint16_t, BlockRemaining, )

// The large values, which lie beyond the 8-bit reach in the block anyway: after the imports'
// address slots there. X as above.
#define SFX_SHARED_ARRAYS(X)                                                              \
  /* The output name of the last entry. */                                                \
  X(char, LastOutputName, [PathCapacity])                                                 \
  /* The header being read, and its name and comment. */                                  \
  X(uint8_t, HeaderBuffer, [HeaderSizeMax])                                               \
  X(char, FileName, [FileNameSize])                                                       \
  X(char, FileComment, [FileCommentSize])                                                 \
  /* Working names: the folder the run extracts into, and the name of the file being      \
     extracted (among others). */                                                         \
  X(WCHAR, WorkDir, [PathCapacity])                                                       \
  X(char, NameBuffer, [PathCapacity])                                                     \
  /* The setup program's start-up description: zero but for its size. */                  \
  X(STARTUPINFOA, SetupStartup, )                                                         \
  /* The setup program's start through the shell, when it needs elevation: zero but for   \
     what the start fills in. */                                                          \
  X(SHELLEXECUTEINFOW, SetupElevation, )                                                  \
  /* What the publisher chose (resource 4444/2): the question, its caption and the work   \
     directory's name, in the resource where the loader mapped it; the name's length; the \
     entries the bar counts to. Whether the setup program was written by this run, whole  \
     and intact. */                                                                       \
  X(uint32_t, FileLength, )                                                               \
  X(const WCHAR*, InstallerTexts, [3])                                                    \
  X(int32_t, WorkDirNameLength, )                                                         \
  X(uint32_t, EntryCount, )                                                               \
  X(int32_t, SetupWritten, )                                                              \
  /* The chunk of the package file the check is reading. */                               \
  X(uint8_t, CheckBuffer, [65536])

// Values that stay separate variables in every build: the installer's code came out smaller
// with their absolute addresses (tried one by one), as the routines that use them touch few
// other shared values, or run short of registers with the block's address held.
#define SFX_SEPARATE_VALUES(X)                                                              \
  /* Where the header reader stands in the header being read. */                            \
  X(uint8_t*, HeaderCursor, )                                                               \
  X(uint16_t, FileMode, )                                                                   \
  X(uint16_t, HostData, )                                                                   \
  /* The security directory entry of the last package looked at: where the certificate      \
     table lies in the file and its length. Both 0 for an unsigned package. */              \
  X(uint32_t, CertificateTableOffset, )                                                     \
  X(uint32_t, CertificateTableSize, )                                                       \
  /* Where the image checksum field lies in the package file (0: not a PE32 image) and what \
     it held. */                                                                            \
  X(uint32_t, ChecksumFieldAt, )                                                            \
  X(uint32_t, StoredChecksum, )                                                             \
  X(uint32_t, ImageSum, )                                                                   \
  /* The decoder's window: the last decoded bytes, allocated for one entry and zero-filled, \
     so that a match reaching back before the entry's first byte copies zeros rather than   \
     whatever the heap held. ProducedCount counts the bytes produced for the entry, matches \
     whole: it may end up to 255 above OriginalSize. LastCodeRefusal says why the decoder   \
     refused an entry's data. */                                                            \
  X(uint8_t*, DecodeWindow, )                                                               \
  X(uint32_t, ProducedCount, )                                                              \
  X(CodeRefusal, LastCodeRefusal, )

// Only the installer's build sets it (cmake/windows.cmake).
#ifndef SFX_SHARED_BLOCK
#define SFX_SHARED_BLOCK 0
#endif

#if SFX_SHARED_BLOCK
#include "common/imports.h"

// The imported routines' addresses, which the loader writes here (the import table names
// these slots as its address table): a call is then [register + offset] where the block's
// base is at hand, and needs no base relocation, where a call through an address table in
// the image's own data takes an absolute address and a relocation of 2 bytes.
#define SFX_IMPORT_NONE(library)
#define SFX_IMPORT_END()
#define SFX_IMPORT_SLOT(routine) decltype(&::routine) routine;
struct ImportSlots {
  SFX_IMPORTS(SFX_IMPORT_NONE, SFX_IMPORT_SLOT, SFX_IMPORT_END)
};
#undef SFX_IMPORT_SLOT

#define SFX_SHARED_FIELD(type, name, bounds) type name bounds;
struct SharedBlock {
  SFX_SHARED_VALUES(SFX_SHARED_FIELD)
  ImportSlots Imports;
  SFX_SHARED_ARRAYS(SFX_SHARED_FIELD)
};
#undef SFX_SHARED_FIELD
extern SharedBlock SharedValues;

// The block's address, 128 bytes in. A routine of its own, declared const: a call takes the
// 5 bytes a load of the address would and needs no relocation, and the compiler, knowing the
// result never changes, calls it once per routine where it can and shares the result between
// accesses. Its empty assembly statement (state.cpp) hides where the base points, so that the
// compiler, which sees the whole program at link time, cannot fold it back into absolute
// addresses.
__attribute__((noinline, const)) char* SharedBase();
inline SharedBlock& Shared() {
  return *reinterpret_cast<SharedBlock*>(SharedBase() - 128);
}

#define ModuleInstance (Shared().ModuleInstance)
#define PackageFile (Shared().PackageFile)
#define ExtractedList (Shared().ExtractedList)
#define ExtractedUsed (Shared().ExtractedUsed)
#define ExtractedCapacity (Shared().ExtractedCapacity)
#define ExtractionState (Shared().ExtractionState)
#define ShownPercent (Shared().ShownPercent)
#define FilesDone (Shared().FilesDone)
#define SliceSize (Shared().SliceSize)
#define ProgressControl (Shared().ProgressControl)
#define DialogIcon (Shared().DialogIcon)
#define CheckStarted (Shared().CheckStarted)
#define CoveredLength (Shared().CoveredLength)
#define CheckPosition (Shared().CheckPosition)
#define CheckReady (Shared().CheckReady)
#define PackageChecksum (Shared().PackageChecksum)
#define ExpectedChecksum (Shared().ExpectedChecksum)
#define ReadEnd (Shared().ReadEnd)
#define ArchiveStream (Shared().ArchiveStream)
#define StreamCount (Shared().StreamCount)
#define HeaderSize (Shared().HeaderSize)
#define FirstHeaderSize (Shared().FirstHeaderSize)
#define ArchiverVersion (Shared().ArchiverVersion)
#define ExtractVersion (Shared().ExtractVersion)
#define HostOs (Shared().HostOs)
#define ArchiveFlags (Shared().ArchiveFlags)
#define Method (Shared().Method)
#define FileType (Shared().FileType)
#define TimeStamp (Shared().TimeStamp)
#define CompressedLeft (Shared().CompressedLeft)
#define OriginalSize (Shared().OriginalSize)
#define FileCrc (Shared().FileCrc)
#define EntryPos (Shared().EntryPos)
#define OverwriteAll (Shared().OverwriteAll)
#define RunningCrc (Shared().RunningCrc)
#define OutputFile (Shared().OutputFile)
#define InstallerTexts (Shared().InstallerTexts)
#define FileLength (Shared().FileLength)
#define WorkDirNameLength (Shared().WorkDirNameLength)
#define EntryCount (Shared().EntryCount)
#define SetupWritten (Shared().SetupWritten)
#define BitBuffer (Shared().BitBuffer)
#define SpareByte (Shared().SpareByte)
#define SpareBitCount (Shared().SpareBitCount)
#define BlockRemaining (Shared().BlockRemaining)
#define WorkDir (Shared().WorkDir)
#define NameBuffer (Shared().NameBuffer)
#define HeaderBuffer (Shared().HeaderBuffer)
#define FileName (Shared().FileName)
#define FileComment (Shared().FileComment)
#define LastOutputName (Shared().LastOutputName)
#define SetupStartup (Shared().SetupStartup)
#define CheckBuffer (Shared().CheckBuffer)
#define SetupElevation (Shared().SetupElevation)
#endif

#define SFX_SHARED_EXTERN(type, name, bounds) extern type name bounds;
#if !SFX_SHARED_BLOCK
SFX_SHARED_VALUES(SFX_SHARED_EXTERN)
SFX_SHARED_ARRAYS(SFX_SHARED_EXTERN)
#endif
SFX_SEPARATE_VALUES(SFX_SHARED_EXTERN)
#undef SFX_SHARED_EXTERN
