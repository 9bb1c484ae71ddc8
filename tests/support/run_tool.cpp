/*
 * Runs the built tool as a child process, either to completion through system with its output
 * redirected to files, or in the background through fork and exec so a test can watch the file
 * system, send signals and then wait. Both paths read stdout and stderr back from files and report
 * a death by signal as 128 plus the signal number.
 */
#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace harness {

std::string Quote(const std::string& text) {
  std::string q = "'";
  // Ends the quote, adds an escaped quote and reopens: it's becomes 'it'\''s'.
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

static std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ToolResult RunTool(const std::string& arguments, const std::string& input) {
  namespace fs = std::filesystem;
  // Names come from the process id alone, so every call reuses the same three files, removed after
  // each run.
  std::string base = (fs::temp_directory_path() / ("sfxtool-" + std::to_string(getpid()))).string();
  std::string in = base + ".in", out = base + ".out", err = base + ".err";
  {
    std::ofstream f(in, std::ios::binary);
    f << input;
  }
  std::string command =
      Quote(SFX_TOOL_PATH) + " " + arguments + " <" + Quote(in) + " >" + Quote(out) + " 2>" + Quote(err);
  int status = std::system(command.c_str());
  // For example, a tool killed by SIGKILL reports 137.
  ToolResult r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), Slurp(out), Slurp(err)};
  fs::remove(in);
  fs::remove(out);
  fs::remove(err);
  return r;
}

ToolRun::ToolRun(const std::string& arguments, const std::string& setup) {
  namespace fs = std::filesystem;
  // The counter keeps the files of several live ToolRun objects in one process apart.
  static int runs = 0;
  std::string base =
      (fs::temp_directory_path() / ("sfxrun-" + std::to_string(getpid()) + "-" + std::to_string(++runs)))
          .string();
  out_ = base + ".out";
  err_ = base + ".err";
  // exec makes the shell replace itself with the tool after running setup, so the forked pid is
  // the tool's own and Signal and waitpid reach it directly.
  std::string command = setup + " exec " + Quote(SFX_TOOL_PATH) + " " + arguments;
  pid_t pid = fork();
  if (pid == 0) {
    // What the test's own runner set must not decide what the tool inherits.
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 127 is the shell's code for a command that could not run; _exit skips the atexit handlers
    // and stdio buffers copied from the parent.
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_ = pid;
}

ToolRun::~ToolRun() {
  // A run not yet reaped is killed and reaped here, so no child outlives the object.
  if (pid_ > 0 && !waited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  std::filesystem::remove(out_);
  std::filesystem::remove(err_);
}

bool ToolRun::AwaitName(const std::string& folder, const std::string& part) {
  namespace fs = std::filesystem;
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
      if (entry.path().filename().string().find(part) != std::string::npos) return true;
    // WNOHANG only polls. The folder is checked first, so a name made just before the tool ended
    // still counts.
    if (!waited_ && waitpid(pid_, &status_, WNOHANG) == pid_) waited_ = true;
    if (waited_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void ToolRun::Signal(int signal) {
  // Once reaped, the pid may belong to another process, so no signal is sent.
  if (!waited_) kill(pid_, signal);
}

ToolResult ToolRun::Wait() {
  if (!waited_) waitpid(pid_, &status_, 0);
  waited_ = true;
  return ToolResult{WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_), Slurp(out_),
                    Slurp(err_)};
}

}  // namespace harness
