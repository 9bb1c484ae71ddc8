// Starting a program and asking for its exit code: no program really runs; the host decides
// whether it starts and how many queries it stays running for.
#include <map>

#include "win32/host.h"
#include "win32/host_fs.h"
#include "win32/internal.h"

namespace {

struct Running {
  int queriesLeft;
  DWORD exitCode;
};

std::vector<host::ProcessStart> starts;
std::map<int, Running> processes;
int nextProcessId = 1000;
int queries = 0;

host::ProcessOutcome DefaultProcess(const host::ProcessStart& start) {
  hostfs::Status st;
  std::string path = standin::HostPath(start.application.c_str());
  host::ProcessOutcome outcome;
  outcome.started =
      !path.empty() && hostfs::StatusOf(path, true, &st) == 0 && st.kind == hostfs::Kind::Regular;
  return outcome;
}

host::ProcessHook processHook = DefaultProcess;

}  // namespace

void host::SetProcessHook(ProcessHook hook) {
  processHook = hook ? std::move(hook) : DefaultProcess;
}
std::vector<host::ProcessStart>& host::ProcessStarts() {
  return starts;
}
int host::ExitCodeQueries() {
  return queries;
}

// A process that runs for the outcome's queries; its handle.
static HANDLE Launch(const host::ProcessOutcome& outcome) {
  int id = nextProcessId++;
  processes[id] = {outcome.queriesRunning, outcome.exitCode};
  auto* process = new standin::Handle{standin::HandleKind::Process};
  process->processId = id;
  return process;
}

BOOL WINAPI CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL, DWORD flags, LPVOID, LPCSTR directory,
                           LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info) {
  // The directory as the host names it: a caller may pass the Windows form ("C:\\TEMP\\X").
  host::ProcessStart start{application ? application : "",
                           commandLine != nullptr,
                           directory ? standin::HostPath(directory) : "",
                           flags,
                           startup ? startup->cb : 0,
                           hostfs::CurrentDirectory(),
                           false,
                           ""};
  starts.push_back(start);
  if ((!application && !commandLine) || !startup || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  host::ProcessOutcome outcome = processHook(start);
  if (!outcome.started || outcome.needsElevation) {
    SetLastError(outcome.started ? ERROR_ELEVATION_REQUIRED : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  HANDLE process = Launch(outcome);
  int id = static_cast<standin::Handle*>(process)->processId;
  auto* thread = new standin::Handle{standin::HandleKind::Thread};
  thread->processId = id;
  info->hProcess = process;
  info->hThread = thread;
  info->dwProcessId = DWORD(id);
  info->dwThreadId = DWORD(id + 1);
  return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD code) {
  standin::Handle* h = standin::AsHandle(process, standin::HandleKind::Process);
  if (!h || !code) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ++queries;
  Running& running = processes[h->processId];
  if (running.queriesLeft > 0) {
    --running.queriesLeft;
    *code = STILL_ACTIVE;
  } else {
    *code = running.exitCode;
  }
  return TRUE;
}

// The shell's start: what matters here is whether it asks for elevation and what the user
// answers. Only the "runas" verb, or a program that needs elevation, asks.
BOOL WINAPI ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || info->cbSize != sizeof *info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  host::ProcessStart start{standin::Narrow(info->lpFile),
                           info->lpParameters != nullptr,
                           standin::HostPath(standin::Narrow(info->lpDirectory).c_str()),
                           info->fMask,
                           info->cbSize,
                           hostfs::CurrentDirectory(),
                           true,
                           standin::Narrow(info->lpVerb)};
  starts.push_back(start);
  host::ProcessOutcome outcome = processHook(start);
  bool asks = start.verb == "runas" || outcome.needsElevation;
  if (!outcome.started || (asks && outcome.elevationDeclined)) {
    SetLastError(outcome.started ? ERROR_CANCELLED : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  HANDLE process = Launch(outcome);
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS)
    info->hProcess = process;
  else
    CloseHandle(process);
  info->hInstApp = reinterpret_cast<HINSTANCE>(intptr_t(42));  // above 32: success
  return TRUE;
}
