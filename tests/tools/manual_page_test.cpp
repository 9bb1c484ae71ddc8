// The manual page (docs/sfx.1) formats without a warning and names every option that the
// commands' --help names, so that the two cannot drift apart.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/run_tool.h"

namespace {

using harness::CommandOutput;
using harness::Quote;
using harness::RunTool;

const std::string kPage = std::string(SFX_SOURCE_DIR) + "/docs/sfx.1";

TEST(ManualPage, FormatsWithoutWarnings) {
  // man-db's check, then groff's with every warning: both print nothing for a clean page.
  std::string out = CommandOutput("man --warnings=all -E UTF-8 -l " + Quote(kPage) + " 2>&1 >/dev/null");
  EXPECT_EQ(out, "");
  out = CommandOutput("groff -man -ww -z " + Quote(kPage) + " 2>&1");
  EXPECT_EQ(out, "");
  EXPECT_NE(CommandOutput("MANWIDTH=80 man -l " + Quote(kPage) + " 2>/dev/null").find("EXIT STATUS"),
            std::string::npos);
}

TEST(ManualPage, NamesEveryOptionOfEveryCommand) {
  std::ifstream in(kPage);
  std::stringstream page;
  page << in.rdbuf();
  const std::string source = page.str();
  std::regex option(R"((^|[\s\[|(])(--?[A-Za-z][-A-Za-z]*))");
  for (const char* command : {"", "pack", "list", "test", "extract", "check", "version"}) {
    std::string help = RunTool(std::string(command) + " --help").out;
    ASSERT_NE(help, "") << command;
    std::set<std::string> named;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
      named.insert((*it)[2]);
    for (const std::string& name : named) {
      std::string escaped = std::regex_replace(name, std::regex("-"), "\\-");
      EXPECT_NE(source.find(escaped), std::string::npos) << "sfx " << command << " --help names " << name;
    }
  }
}

}  // namespace
