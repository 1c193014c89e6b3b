// The tool's command line as a user meets it: the version, and a wrong word named.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/tool_process.h"

namespace {

using CommandLine = ToolProcessTest;

TEST_F(CommandLine, VersionNamesTheToolAndTheFormatsItWrites) {
  for (const char* flag : {"--version", "-V"}) {
    ASSERT_EQ(Run(flag), 0) << flag;
    const std::string out = Read("stdout");
    EXPECT_TRUE(out.starts_with("weiherix-medium " WX_VERSION "\n")) << out;
    EXPECT_NE(out.find("data version 3.7"), std::string::npos) << out;
    EXPECT_NE(out.find("w_eiherX.sum"), std::string::npos) << out;
    EXPECT_EQ(Read("stderr"), "") << flag;
  }
}

TEST_F(CommandLine, AWrongWordIsNamed) {
  const struct {
    const char* args;
    const char* message;
  } kCases[] = {
      {"frobnicate", "unknown command 'frobnicate'; see weiherix-medium --help"},
      {"--frob", "unknown option '--frob'; see weiherix-medium --help"},
      {"archive frobnicate", "unknown command 'frobnicate'; see weiherix-medium archive --help"},
      {"archive verify --frob x",
       "unknown option '--frob'; see weiherix-medium archive verify --help"},
      {"archive verify a b", "unexpected argument 'b'; see weiherix-medium archive verify --help"},
      {"",
       "weiherix-medium: a command is required (texts, archive, backup, medium); see "
       "weiherix-medium --help"},
      {"backup save", "DATADIR is required; see weiherix-medium backup save --help"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Run(c.args), 2) << c.args;
    EXPECT_EQ(Read("stderr"), std::string(c.message) + "\n") << c.args;
    EXPECT_EQ(Read("stdout"), "") << c.args;
  }
}

TEST_F(CommandLine, MessagesNameThePathAsTypedAndTheCause) {
  Write("afile", "abc");
  const std::string none = Path("nonexist"), afile = Path("afile");
  const struct {
    std::string args, message;
  } kCases[] = {
      {"medium verify " + none, none + ": no such folder"},
      {"medium verify " + afile, afile + ": not a folder"},
      {"medium build " + none + " " + Path("out"), none + ": no such folder"},
      {"archive verify " + none, none + "/w_eiherX.000: no such file"},
      {"archive list " + Path(""), Path("") + "w_eiherX.000: no such file"},
      {"texts dump " + none, none + ": no such file"},
      {"texts dump " + Path(""), Path("") + ": a folder, not a file"},
      {"texts dump " + afile,
       afile + ": 3 bytes after the last whole record (records are 94 bytes)"},
      {"backup verify " + none, none + ": no such folder"},
      {"backup list " + afile, afile + ": not a folder"},
      {"archive pack " + none + " " + Path("out"), none + ": no such file"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Run(c.args), 1) << c.args;
    EXPECT_NE(Read("stderr").find(c.message + "\n"), std::string::npos) << c.args << "\n"
                                                                        << Read("stderr");
  }
}

TEST_F(CommandLine, InstallPutsTheToolItsManPageAndItsCompletionInPlace) {
  const std::string prefix = Path("prefix");
  ASSERT_EQ(std::system(("\"" WX_CMAKE "\" --install \"" WX_BUILD_DIR "\" --prefix \"" + prefix +
                         "\" >" + Path("install.log") + " 2>&1")
                            .c_str()),
            0)
      << Read("install.log");
  EXPECT_EQ(std::system((prefix + "/bin/weiherix-medium --version >/dev/null").c_str()), 0);
  // The man page, written from the command tree: a section for every command.
  const std::string man = Read("prefix/share/man/man1/weiherix-medium.1");
  EXPECT_TRUE(man.starts_with(".TH WEIHERIX\\-MEDIUM 1 ")) << man.substr(0, 80);
  for (const char* command :
       {"texts compile SOURCE OUT", "texts dump FILE", "archive pack LISTFILE OUTDIR",
        "archive list DIR", "archive verify DIR", "archive extract DIR TARGET",
        "backup save DATADIR BACKUPDIR", "backup restore BACKUPDIR NUMBER DATADIR",
        "backup list BACKUPDIR", "backup verify BACKUPDIR [NUMBER]", "medium build SOURCE OUTDIR",
        "medium verify DIR", "medium bundle MEDIUM OUT", "medium iso MEDIUM OUT",
        "medium simulate MEDIUM"}) {
    EXPECT_NE(man.find(".SS \"weiherix\\-medium " + std::string(command) + "\"\n"),
              std::string::npos)
        << command;
  }
  EXPECT_NE(man.find("\\fB\\-\\-counter TEXT\\fR"), std::string::npos)
      << "an option with its value";
  // The completion, asked as bash asks it: the commands after "ar", the options after
  // "backup save --n", nothing (so file names) after "medium verify".
  const std::string script = Path("prefix/share/bash-completion/completions/weiherix-medium");
  Write("ask.sh", "source '" + script +
                      "'\n"
                      "ask() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _weiherix_medium; "
                      "echo \"[${COMPREPLY[*]}]\"; }\n"
                      "ask weiherix-medium ar\n"
                      "ask weiherix-medium backup save --n\n"
                      "ask weiherix-medium medium verify ''\n");
  ASSERT_EQ(std::system(("bash " + Path("ask.sh") + " >" + Path("answers")).c_str()), 0);
  EXPECT_EQ(Read("answers"), "[archive]\n[--number]\n[]\n");
}

}  // namespace
