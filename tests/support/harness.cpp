/*
 * Swaps the host's message box, exit and sleep for hooks that record into file-level lists, so the
 * stub's code runs inside a test process and its dialogs, waits and exits can be checked
 * afterwards. Boxes and sleeps pile up across calls; nothing here clears them, and tests reach
 * them through the references Boxes() and Sleeps() return. RunUntilExit turns the exit hook's
 * exception into a return value. ScratchDir enters a fresh temporary directory while it lives.
 */
#include "tests/support/harness.h"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive/crc_output.h"
#include "archive/entry_extract.h"
#include "decode/window_decoder.h"
#include "shell/state.h"
#include "tests/support/program_image.h"
#include "tests/support/running_module.h"
#include "win32/host.h"

namespace harness {

namespace {
std::vector<BoxCall> boxes;
std::deque<int> answers;
std::vector<DWORD> sleeps;

// Hands back scripted answers in order; once the script is empty, a box whose low four type bits
// equal MB_YESNO gets IDNO and any other gets IDOK, so an unscripted question is declined.
int RecordBox(HWND owner, const char* text, const char* caption, UINT type) {
  boxes.push_back({owner, text, caption ? std::optional<std::string>(caption) : std::nullopt, type});
  if (!answers.empty()) {
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
}

// Throwing unwinds the stub's code back to RunUntilExit instead of ending the test process.
[[noreturn]] void ThrowExit(UINT code) {
  throw ProcessExit{code};
}
void RecordSleep(DWORD ms) {
  sleeps.push_back(ms);
}
}  // namespace

// Setting the same three hooks again changes nothing, so UsePayload, RunUntilExit and fixtures can
// all call it.
void Install() {
  host::SetMessageBoxHook(RecordBox);
  host::SetExitHook(ThrowExit);
  host::SetSleepHook(RecordSleep);
}

void UsePayload(const std::vector<uint8_t>& bytes, const std::string& path) {
  Install();
  UseModuleBytes(bytes, path);
}

std::vector<BoxCall>& Boxes() {
  return boxes;
}
void ScriptAnswers(std::vector<int> a) {
  answers.assign(a.begin(), a.end());
}
std::vector<DWORD>& Sleeps() {
  return sleeps;
}

// Any exception other than ProcessExit passes through, and the cleanup below then does not run.
std::optional<UINT> RunUntilExit(const std::function<void()>& body) {
  Install();
  try {
    body();
  } catch (const ProcessExit& e) {
    // The end of a real process would close the open output file and give back the blocks
    // a fatal error left allocated; the test process goes on, so do it here.
    if (OutputFile && OutputFile != INVALID_HANDLE_VALUE) CloseHandle(OutputFile);
    // Reset to the sentinel so that a later exit never closes the same handle twice.
    OutputFile = INVALID_HANDLE_VALUE;
    if (StoreBlock) GlobalFree(StoreBlock);
    StoreBlock = nullptr;
    if (DecodeWindow) GlobalFree(DecodeWindow);
    DecodeWindow = nullptr;
    return e.code;
  }
  return std::nullopt;
}

// mkdtemp fills in the XXXXXX inside the string's own buffer, so pattern becomes the path; the old
// directory is saved first for the destructor.
ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sfxtest-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

// Errors go into ec because a destructor must not throw; the directory is left before it is
// removed.
ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> ScratchDir::List() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A missing file yields an empty vector, since the stream reads nothing.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> WindowsProgram(const std::vector<uint8_t>& body) {
  return fixture::Program().Manifest(fixture::LevelManifest("asInvoker")).Overlay(body).Image();
}

std::vector<uint8_t> ScratchDir::Read(const std::string& name) const {
  return ReadFileBytes(path_ + "/" + name);
}

void ScratchDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  WriteFile(path_ + "/" + name, bytes);
}

void ScratchDir::WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace harness
