// The command line: the usage text, options that take a file.
#include "app/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/export_command.h"

namespace pomelu {
namespace {

// The program's --help names every option of its export command (it left --mp4 out once), and
// --version is an option of its own.
TEST(Options, TheHelpNamesEveryOptionOfTheExportCommand) {
  const std::string usage = UsageText(), exportUsage = ExportUsageText();
  const std::regex option("--[a-z][a-z0-9-]*");
  int named = 0;
  for (auto it = std::sregex_iterator(exportUsage.begin(), exportUsage.end(), option);
       it != std::sregex_iterator(); ++it, ++named)
    EXPECT_NE(usage.find(it->str()), std::string::npos) << it->str();
  EXPECT_GE(named, 7);
  std::string error;
  std::optional<Options> o = ParseOptions({"--version"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->version);
  EXPECT_NE(usage.find("--version"), std::string::npos);
}

TEST(Options, FrameTimesTakesAFile) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> path;  // nothing: the arguments are refused
  };
  const Case cases[] = {
      {{}, ""},
      {{"--frame-times", "times.txt"}, "times.txt"},
      {{"--headless", "--script", "s", "--frame-times", "/tmp/t"}, "/tmp/t"},
      {{"--frame-times"}, std::nullopt},
      {{"--headless", "--frame-times", "t"}, std::nullopt},  // no script to run
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<Options> o = ParseOptions(c.args, error);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    if (!c.path) {
      EXPECT_FALSE(o) << shown;
      EXPECT_FALSE(error.empty()) << shown;
      continue;
    }
    ASSERT_TRUE(o) << shown << ": " << error;
    EXPECT_EQ(o->frameTimesPath, *c.path) << shown;
  }
}

TEST(Options, FirstStartIsAFlag) {
  std::string error;
  auto plain = ParseOptions({"--headless", "--script", "s"}, error);
  ASSERT_TRUE(plain) << error;
  EXPECT_FALSE(plain->firstStart);
  auto first = ParseOptions({"--headless", "--script", "s", "--first-start"}, error);
  ASSERT_TRUE(first) << error;
  EXPECT_TRUE(first->firstStart);
}

}  // namespace
}  // namespace pomelu
