// "texts compile" and "texts dump" as a user runs them: exit codes, and a dump that
// compiles again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "medium/texts.h"
#include "platform/host/host_files.h"
#include "support/text_sources.h"
#include "support/tool_process.h"

namespace {

using TextFiles = ToolProcessTest;

// Runs the cases in table order, which matters: the first one compiles text.txt, and the dump
// cases after it read that file. The codes fall into three groups: 0 for work done or help shown,
// 1 when the command line is sound but a file is missing or its content is refused, 2 when the
// command line itself is wrong, as with a missing OUT, an extra word or an unknown option.
TEST_F(TextFiles, ToolExitCodes) {
  const std::string good = Write("good.tsv", Join(kValidLines));
  const std::string bad = Write("bad.tsv", ValidWith(4, "I\t32\tŁ"));
  const std::string text = Path("text.txt");
  // Records are 94 bytes, so 95 bytes are one whole record and one byte over.
  const std::string truncated = Write("truncated.txt", std::string(95, 'I'));
  const struct {
    std::string args;
    int exit_code;
  } kCases[] = {
      {"texts compile " + good + " " + text, 0},
      {"texts dump " + text, 0},
      {"texts compile " + bad + " " + Path("bad.txt"), 1},
      {"texts dump " + Path("missing.txt"), 1},
      {"texts dump " + truncated, 1},
      {"", 2},
      {"texts", 2},
      {"texts compile " + good, 2},
      {"texts dump " + text + " extra", 2},
      {"texts dump --frobnicate " + text, 2},
      {"archive", 2},
      {"--help", 0},
      {"texts --help", 0},
      {"texts compile --help", 0},
      {"texts dump --help", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(Run(c.args), c.exit_code) << c.args;
}

TEST_F(TextFiles, ToolDumpOutputCompilesAgain) {
  const std::string first = Path("first.txt");
  const std::string dumped = Path("dumped.tsv");
  const std::string second = Path("second.txt");
  ASSERT_EQ(Run("texts compile " + Write("t.tsv", Join(kValidLines)) + " " + first), 0);
  ASSERT_EQ(Run("texts dump " + first), 0);
  // The next Run captures its own output as "stdout", so the dump has to be moved away before it
  // is compiled.
  std::filesystem::rename(Path("stdout"), dumped);
  ASSERT_EQ(Run("texts compile " + dumped + " " + second), 0);
  // The last dump is made in this process, not by the tool, and is compared with the source byte
  // for byte. So kValidLines must already be written the way a dump writes them; a line that
  // compiles but is dumped in another form would fail here.
  EXPECT_EQ(medium::dump_text_file(*platform::host::read_whole_file(second)), Join(kValidLines));
}

}  // namespace
