/*
 * Turns the arguments after "pack", and then the environment, into one PackOptions. ParsePackArgs
 * first sets the defaults: the stub DefaultStub finds, and one job per processor. It then walks
 * the arguments once. Each argument is offered to TakeBrandingOption first, then checked against
 * the output, stub, method and jobs options and the flags, and the first bare word becomes the
 * directory. It stops at the first problem, prints it and returns Usage, so a PackOptions it
 * refused must not be used. ReadPackEnvironment is a separate call that only adds
 * SOURCE_DATE_EPOCH.
 */
#include "tools/pack_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tools/branding_options.h"
#include "tools/printable_path.h"
#include "tools/stub_location.h"
#include "tools/tool_host.h"
#include "win32/host_fs.h"

namespace tool {

namespace {

int DefaultJobs() {
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when the count is unknown, and a job count must be at least 1.
  return n ? int(n) : 1;
}

// 1 to 256: more threads than that would only hold memory. Leading zeros change no number.
bool ParseJobs(const std::string& text, int& jobs) {
  // Keeps at least the last character, so "000" becomes "0" and is refused as 0 below. For "0016",
  // the first non-zero is at 2, min(2, 3) is 2, and "16" is what is counted and converted.
  size_t significant = std::min(text.find_first_not_of('0'), text.empty() ? 0 : text.size() - 1);
  // More than three significant digits is refused before stoi, so stoi never sees a number that
  // could overflow. "999" passes this check and is refused by the range check.
  if (text.empty() || text.size() - significant > 3 ||
      text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  int n = std::stoi(text.substr(significant));
  if (n < 1 || n > 256) return false;
  jobs = n;
  return true;
}

}  // namespace

int ParsePackArgs(const Args& args, PackOptions* options) {
  PackOptions& o = *options;
  o.stub = DefaultStub();
  o.jobs = DefaultJobs();
  // Prints a one-line reason without the help, unlike UsageError.
  auto refuse = [](const std::string& problem) {
    std::fprintf(stderr, "sfx pack: %s\n", problem.c_str());
    return Usage;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    std::string problem;
    // When TakeBrandingOption takes an option with a value, it advances i to that value.
    Taken branding = TakeBrandingOption(args, i, &o.branding, &problem);
    if (branding == Taken::Refused) return refuse(problem);
    // `a` still names the option, while args[i] is now its value, the icon's path.
    if (branding == Taken::Taken && a == "--icon") o.iconPath = args[i];
    if (branding == Taken::Taken) continue;
    if (a == "-o" || a == "--output" || a == "--stub") {
      if (!hasValue)
        return refuse(a + " needs a value: " + (a == "--stub" ? "the stub's path" : "the package's path"));
      // Consuming the value here keeps the loop from reading it as an argument of its own.
      const std::string& path = args[++i];
      if (path.empty())
        return refuse(a + " '' names no file: give " +
                      (a == "--stub" ? "the stub's path" : "the package's path"));
      (a == "--stub" ? o.stub : o.output) = path;
    } else if (a == "--method") {
      if (!hasValue) return refuse("--method needs a value: 0, 1, 2 or 3");
      const std::string& value = args[++i];
      // Exactly one character from '0' to '3'; "01" and "4" are both refused.
      if (value.size() != 1 || value[0] < '0' || value[0] > '3')
        return refuse("--method '" + ShownValue(value) +
                      "' is no method: 0 (store), 1 (compress best), 2 (faster) or 3 (fastest)");
      o.method = value[0] - '0';
    } else if (a == "--jobs") {
      if (!hasValue) return refuse("--jobs needs a value: a number of threads from 1 to 256");
      const std::string& value = args[++i];
      if (!ParseJobs(value, o.jobs))
        return refuse("--jobs '" + ShownValue(value) + "' is not a number of threads from 1 to 256");
    } else if (a == "--quiet" || a == "-q") {
      o.quiet = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (o.dir.empty() && !a.empty() && a[0] != '-') {
      o.dir = a;
    } else if (o.dir.empty() && a.empty()) {
      return refuse("DIR '' names no directory: give the directory to pack");
    } else {
      return UsageError(PackHelp, "unexpected argument '" + ShownValue(a) + "'");
    }
  }
  // Required values are checked after the loop, so options may come in any order.
  if (o.dir.empty()) return UsageError(PackHelp, "no directory to pack: give DIR");
  if (o.output.empty()) return UsageError(PackHelp, "no package to write: give -o PACKAGE.exe");
  return Ok;
}

int ReadPackEnvironment(PackOptions* options) {
  // When the variable is unset, sourceDateEpoch stays empty.
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    long long value = std::strtoll(epoch, &end, 10);
    // Refuses an empty value, trailing characters such as "12s", and negative numbers.
    if (!*epoch || *end || value < 0) {
      std::fprintf(stderr, "sfx pack: SOURCE_DATE_EPOCH must be a number of seconds, not '%s'\n",
                   ShownValue(epoch).c_str());
      return Usage;
    }
    options->sourceDateEpoch = value;
  }
  return Ok;
}

}  // namespace tool
