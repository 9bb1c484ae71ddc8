// The host side of the native stand-in: what a Windows process gets from its loader and its
// desktop, the `sfx` tool and the tests supply here. Only native code includes this header.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

// ---- The running module ----
// The stand-in's "running module" is a package file (a PE32 with resource 4444/1) or a bare
// archive, read into memory whole. GetModuleHandleA(NULL) and GetModuleFileNameA see it;
// FindResourceA looks for resources in its PE resource section, or, for a file that is not a
// PE image, offers the whole file as resource 4444/1.
// Returns null (with "PATH: reason" in *error) when the file is no regular file under 2 GiB
// or cannot be read.
HMODULE LoadModuleFile(const std::string& path, std::string* error);
// Reads a regular file whole, bounded by its size when opened; a directory, device, FIFO or
// socket, or a file of `limit` bytes or more, is refused with a reason in *error.
bool ReadRegularFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
                     std::string* error);
// Same, from bytes already in memory (tests, fuzz targets); `path` is only reported back.
HMODULE LoadModuleBytes(std::vector<uint8_t> bytes, const std::string& path);
void SetRunningModule(HMODULE module);
// A resource the module's own bytes do not hold, as tests give a bare archive the texts a
// built package carries; the module's own resources come first.
void AddModuleResource(HMODULE module, uint16_t type, uint16_t id, std::vector<uint8_t> bytes);
void RemoveModuleResources(HMODULE module);
// A read-only file handle over bytes the caller keeps alive until the handle is closed:
// ReadFile, SetFilePointer and GetFileSize see them as a file's contents. A check run on it
// sees exactly the bytes that are then used, which reopening a file by name cannot promise.
HANDLE OpenBytes(const uint8_t* bytes, size_t size);
void FreeModule(HMODULE module);
// True when the module's bytes start with a PE image (MZ header leading to "PE\0\0").
bool ModuleIsPe(HMODULE module);
const std::vector<uint8_t>& ModuleBytes(HMODULE module);

// ---- Message boxes ----
// Every MessageBoxA goes to this hook. The default answers IDOK for MB_OK boxes and IDNO for
// questions, and prints nothing.
// MessageBoxW hands the hook its texts as UTF-8, and MessageBoxIsWide() is true during that
// call (an A box's texts are the caller's bytes, as Windows would read them in the code page).
using MessageBoxHook = int (*)(HWND owner, const char* text, const char* caption, UINT type);
void SetMessageBoxHook(MessageBoxHook hook);
bool MessageBoxIsWide();

// ---- Process end ----
// ExitProcess calls this hook, which must not return (exit, longjmp, or throw from a test).
// The default is std::exit(code).
using ExitHook = void (*)(UINT code);
void SetExitHook(ExitHook hook);

// ---- File system confinement ----
// When set, CreateFileA/DeleteFileA/CreateDirectoryA/RemoveDirectoryA refuse to follow a
// symbolic link at the final path component (a planted link must not redirect a write or a
// delete). On by default; tests may switch it off to show what it prevents.
void SetRefuseSymlinks(bool refuse);

// ---- Output kept nowhere ----
// When set, the files the stub writes exist nowhere: a name opened for writing is a sink that
// takes every byte and keeps none, a name opened without read access (an existence check) or
// deleted is not found, and opening for reading is unchanged. sfx test decodes through it, so
// that the installer's own writer and CRC-32 run without a disk or a directory.
void SetDiscardOutput(bool discard);
bool DiscardsOutput();

// ---- Writes ----
// WriteFile shows every write to this hook before it writes; when the hook returns false the
// write fails as on a full disk. Tests use it to see the pieces written and to fail a write.
using WriteHook = bool (*)(HANDLE file, const void* bytes, DWORD count);
void SetWriteHook(WriteHook hook);

// ---- Time ----
// Sleep calls this hook; the default really sleeps. Tests replace it to keep runs fast.
using SleepHook = void (*)(DWORD milliseconds);
void SetSleepHook(SleepHook hook);

// ---- Memory ----
// GlobalAlloc asks this hook first; when it returns true the allocation fails (NULL, as
// Windows reports an exhausted heap). Tests use it to reach the out-of-memory paths.
using AllocFailureHook = bool (*)(SIZE_T bytes);
void SetAllocFailureHook(AllocFailureHook hook);

// ---- The temporary directory ----
// When set, GetTempPathA reports exactly this text, as Windows reports what it read from TMP
// (the size it needs when the buffer is too small); an empty text makes it fail with 0.
// nullopt goes back to TMP/TEMP/TMPDIR.
void SetTempPath(std::optional<std::string> path);

// ---- Processes ----
// CreateProcessA, and ShellExecuteExW (the shell's start, which can ask for elevation), ask
// this hook whether the program starts and how long it runs. The default starts a program
// that exists as a regular file (a relative name resolved in the current directory, as
// Windows does), which has ended with exit code 0 at the first query.
struct ProcessStart {
  std::string application;    // as passed ("" for null); UTF-8 for the shell's start
  bool commandLine;           // whether a command line was passed
  std::string directory;      // the child's current directory as passed ("" for null)
  DWORD flags;                // creation flags; the shell's start: SHELLEXECUTEINFOW's fMask
  DWORD startupSize;          // STARTUPINFOA's cb; the shell's start: SHELLEXECUTEINFOW's cbSize
  std::string current;        // the caller's current directory at the call
  bool throughShell = false;  // ShellExecuteExW rather than CreateProcessA
  std::string verb;           // the shell's verb ("" for none)
};
struct ProcessOutcome {
  bool started = true;
  int queriesRunning = 0;  // exit-code queries that answer STILL_ACTIVE before the end
  DWORD exitCode = 0;
  // The program asks for administrator rights: CreateProcessA fails with
  // ERROR_ELEVATION_REQUIRED, as Windows' does with UAC on; the shell's start asks the user.
  bool needsElevation = false;
  // The user declines the elevation prompt: the shell's start fails with ERROR_CANCELLED.
  bool elevationDeclined = false;
};
using ProcessHook = std::function<ProcessOutcome(const ProcessStart&)>;
void SetProcessHook(ProcessHook hook);
// Every CreateProcessA and ShellExecuteExW call, in order, and the exit-code queries made so
// far.
std::vector<ProcessStart>& ProcessStarts();
int ExitCodeQueries();

}  // namespace host
