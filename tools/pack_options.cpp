#include "tools/pack_options.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tools/branding_options.h"
#include "tools/stub_location.h"
#include "tools/tool_host.h"
#include "win32/host_fs.h"

namespace tool {

namespace {

int DefaultJobs() {
  unsigned n = std::thread::hardware_concurrency();
  return n ? int(n) : 1;
}

// 1 to 256: more threads than that would only hold memory.
bool ParseJobs(const std::string& text, int& jobs) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  int n = std::stoi(text);
  if (n < 1 || n > 256) return false;
  jobs = n;
  return true;
}

}  // namespace

int ParsePackArgs(const Args& args, PackOptions* options) {
  PackOptions& o = *options;
  o.stub = DefaultStub();
  o.jobs = DefaultJobs();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    std::string problem;
    Taken branding = TakeBrandingOption(args, i, &o.branding, &problem);
    if (branding == Taken::Refused) {
      std::fprintf(stderr, "sfx pack: %s\n", problem.c_str());
      return Usage;
    }
    if (branding == Taken::Taken && a == "--icon") o.iconPath = args[i];
    if (branding == Taken::Taken)
      continue;
    else if ((a == "-o" || a == "--output") && hasValue)
      o.output = args[++i];
    else if (a == "--stub" && hasValue)
      o.stub = args[++i];
    else if (a == "--method" && hasValue && args[i + 1].size() == 1 && args[i + 1][0] >= '0' &&
             args[i + 1][0] <= '3')
      o.method = args[++i][0] - '0';
    else if (a == "--jobs" && hasValue && ParseJobs(args[i + 1], o.jobs))
      ++i;
    else if (a == "--quiet" || a == "-q")
      o.quiet = true;
    else if (o.dir.empty() && !a.empty() && a[0] != '-')
      o.dir = a;
    else
      return UsageError(PackHelp, "unexpected argument '" + a + "'");
  }
  if (o.dir.empty() || o.output.empty()) return UsageError(PackHelp);
  return Ok;
}

int ReadPackEnvironment(PackOptions* options) {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    long long value = std::strtoll(epoch, &end, 10);
    if (!*epoch || *end || value < 0) {
      std::fprintf(stderr, "sfx pack: SOURCE_DATE_EPOCH must be a number of seconds, not '%s'\n", epoch);
      return Usage;
    }
    options->sourceDateEpoch = value;
  }
  return Ok;
}

}  // namespace tool
