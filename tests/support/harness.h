// What the unit tests need around the stub's code: a payload to read, scripted and recorded
// message boxes, a process end that comes back to the test, and a scratch directory.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harness {

struct BoxCall {
  HWND owner;
  std::string text;
  std::optional<std::string> caption;  // nullopt for a null caption
  UINT type;
};

// Thrown by the test exit hook so that a test can see a process end and go on.
struct ProcessExit {
  UINT code;
};

// Installs the hooks: message boxes recorded and answered from the script (IDOK for MB_OK,
// IDNO for questions once the script is used up), ExitProcess throwing ProcessExit, Sleep
// recorded but instant. Called by every fixture's SetUp; idempotent.
void Install();

// Makes `bytes` the running module (a PE image or a bare archive) and ModuleInstance.
void UsePayload(const std::vector<uint8_t>& bytes, const std::string& path = "PACKAGE.EXE");

std::vector<BoxCall>& Boxes();
void ScriptAnswers(std::vector<int> answers);
std::vector<DWORD>& Sleeps();

// Runs `body`; returns the exit code when it ended the process, nullopt when it returned.
std::optional<UINT> RunUntilExit(const std::function<void()>& body);

// A fresh directory under the system's temporary directory; the process's current directory
// while the object lives. Removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  // Names of the entries directly inside (sorted).
  std::vector<std::string> List() const;
  std::vector<uint8_t> Read(const std::string& name) const;
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

 private:
  std::string path_;
  std::string previous_;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);

// A SETUP.EXE that sfx pack takes without a word: a 32-bit Windows GUI program whose
// manifest asks for asInvoker, then `body` after its one section.
std::vector<uint8_t> WindowsProgram(const std::vector<uint8_t>& body);

}  // namespace harness
