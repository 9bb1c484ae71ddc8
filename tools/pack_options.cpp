#include "tools/pack_options.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tools/branding_options.h"
#include "tools/tool_host.h"

namespace tool {

namespace {

std::string DefaultStub() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("sfxstub.exe") : (self.parent_path() / "sfxstub.exe").string();
}

}  // namespace

int ParsePackArgs(const Args& args, PackOptions* options) {
  PackOptions& o = *options;
  o.stub = DefaultStub();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    std::string problem;
    Taken branding = TakeBrandingOption(args, i, &o.branding, &problem);
    if (branding == Taken::Refused) {
      std::fprintf(stderr, "sfx pack: %s\n", problem.c_str());
      return Usage;
    }
    if (branding == Taken::Taken)
      continue;
    else if ((a == "-o" || a == "--output") && hasValue)
      o.output = args[++i];
    else if (a == "--stub" && hasValue)
      o.stub = args[++i];
    else if (a == "--method" && hasValue && args[i + 1].size() == 1 && args[i + 1][0] >= '0' &&
             args[i + 1][0] <= '3')
      o.method = args[++i][0] - '0';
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
