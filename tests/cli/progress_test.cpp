// The progress of a long command: on a terminal (a pseudo-terminal here, as a user's) one
// line written over as the work goes on, gone before the result; nothing when standard
// error is a file, under --quiet, or when the work is done within the delay.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/medium_files.h"
#include "support/pe_program.h"
#include "support/tool_process.h"

namespace {

const std::string kOnTerminal = std::string(WX_SOURCE_DIR) + "/tests/cli/on_terminal.py";

class Progress : public WithTool<MediumFiles> {
 protected:
  // A medium with 12 MB that do not compress, which takes zlib a while.
  void SetUp() override {
    std::mt19937 random(7);
    std::string bytes(12 << 20, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    Write("quelle/programm/gross.bin", bytes);
    Write("quelle/archiv.lst",
          Read("quelle/archiv.lst") + "\\WWEIHERIXD\\gross.bin\tprogramm/gross.bin\n");
    ASSERT_EQ(Build(), 0) << err_.str();
    Write("medium/setup.exe", support::pe_program({.tail = "the setup's bytes"}));
    const std::vector<std::uint8_t> launcher = support::pe_image({.size = 512});
    Write("launcher.exe", std::string(launcher.begin(), launcher.end()));
    bundle_ = "medium bundle --launcher " + Path("launcher.exe") + " " + Path("medium") + " " +
              Path("demo.exe");
  }

  // Runs the tool with its standard error on a terminal: what the terminal showed is in
  // "stdout", the tool's standard output in "out".
  int OnTerminal(const std::string& args, const std::string& env) {
    return Run(args, env, "python3 " + kOnTerminal + " " + Path("out") + " " WX_MEDIUM_EXE);
  }

  std::string bundle_;
};

TEST_F(Progress, ATerminalShowsItAndTheResultStandsAlone) {
  ASSERT_EQ(OnTerminal(bundle_, "WX_PROGRESS_DELAY=0"), 0) << Read("stdout");
  const std::string shown = Read("stdout");
  EXPECT_NE(shown.find("\rchecking: 0% (0.0 of "), std::string::npos) << shown;
  EXPECT_NE(shown.find("\rcompressing: 0% "), std::string::npos) << shown;
  // The line moves on within a step, and goes at the end.
  bool between = false;
  for (std::size_t at = 0; (at = shown.find("\rcompressing: ", at)) != std::string::npos; ++at) {
    const int percent = std::stoi(shown.substr(at + 14));
    between = between || (percent > 0 && percent < 100);
  }
  EXPECT_TRUE(between) << shown;
  const std::size_t last = shown.find_last_of('\r', shown.size() - 2);
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(shown.substr(last), "\r" + std::string(shown.size() - last - 2, ' ') + "\r")
      << "the line is blanked out at the end";
  EXPECT_TRUE(Read("out").starts_with("ok: " + Path("medium") + "\n")) << Read("out");
  EXPECT_EQ(Read("out").find('\r'), std::string::npos);
  // The image grows while xorriso writes it.
  ASSERT_EQ(
      OnTerminal("medium iso " + Path("medium") + " " + Path("cd.iso"), "WX_PROGRESS_DELAY=0"), 0)
      << Read("stdout");
  EXPECT_NE(Read("stdout").find("\rimaging: "), std::string::npos) << Read("stdout");
}

TEST_F(Progress, NothingShowsWhereItWouldNotBeRead) {
  const struct {
    const char* what;
    std::string args, env;
    bool terminal;
    std::string said;  // on standard error: only what the check found, no progress
  } kCases[] = {
      {"standard error is a file", bundle_, "WX_PROGRESS_DELAY=0", false, ""},
      {"work within the delay", "medium verify " + Path("medium"), "WX_PROGRESS_DELAY=60", true,
       "warning: setup.exe: not signed\r\n"},
      {"--quiet", "--quiet " + bundle_, "WX_PROGRESS_DELAY=0", true, ""},
  };
  for (const auto& c : kCases) {
    const int code = c.terminal ? OnTerminal(c.args, c.env) : Run(c.args, c.env);
    EXPECT_EQ(code, 0) << c.what;
    EXPECT_EQ(Read(c.terminal ? "stdout" : "stderr"), c.said) << c.what;
  }
  EXPECT_EQ(Read("out"), "") << "--quiet, last: nothing but errors";
}

}  // namespace
