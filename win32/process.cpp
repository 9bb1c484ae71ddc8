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

BOOL WINAPI CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL, DWORD flags, LPVOID, LPCSTR directory,
                           LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info) {
  // The directory as the host names it: a caller may pass the Windows form ("C:\\TEMP\\X").
  host::ProcessStart start{application ? application : "", commandLine != nullptr,
                           directory ? standin::HostPath(directory) : "", flags, startup ? startup->cb : 0};
  starts.push_back(start);
  if ((!application && !commandLine) || !startup || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  host::ProcessOutcome outcome = processHook(start);
  if (!outcome.started) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  int id = nextProcessId++;
  processes[id] = {outcome.queriesRunning, outcome.exitCode};
  auto* process = new standin::Handle{standin::HandleKind::Process};
  process->processId = id;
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
