// The tool's command line as a user meets it: the version, and a wrong word named.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/medium_files.h"
#include "support/tool_process.h"

namespace {

using CommandLine = ToolProcessTest;

// Both spellings of the flag go through the same checks, so neither can drift from the other.
TEST_F(CommandLine, VersionNamesTheToolAndTheFormatsItWrites) {
  for (const char* flag : {"--version", "-V"}) {
    ASSERT_EQ(Run(flag), 0) << flag;
    const std::string out = Read("stdout");
    // The line break is part of the comparison: the first line must end right after WX_VERSION,
    // with nothing appended to the number.
    EXPECT_TRUE(out.starts_with("weiherix-medium " WX_VERSION "\n")) << out;
    EXPECT_NE(out.find("data version 3.7"), std::string::npos) << out;
    EXPECT_NE(out.find("w_eiherX.sum"), std::string::npos) << out;
    EXPECT_EQ(Read("stderr"), "") << flag;
  }
}

// Each case is a command line that is refused for its form, before the work starts: the paths in
// it, such as m, d or s, are not created here, and no complaint about them may appear. The help
// named at the end is that of the deepest command recognised, so "archive frobnicate" points to
// "archive --help", but "archive verify --frob x" to "archive verify --help". Number cases sit
// outside the range or the notation: 70000 is above 65535, and 1e6 is refused although it could be
// read as a million.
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
      // A wrong value, in the tool's words; a number is no width.
      {"medium bundle --arch arm m out",
       "--arch: 'arm' is neither x86 nor x64; see weiherix-medium medium bundle --help"},
      {"medium bundle --arch 1 m out",
       "--arch: '1' is neither x86 nor x64; see weiherix-medium medium bundle --help"},
      {"medium bundle --arch", "--arch: expects x86|x64; see weiherix-medium medium bundle --help"},
      {"medium bundle --sign cert.pem",
       "--sign: expects CERT KEY; see weiherix-medium medium bundle --help"},
      {"backup save --number 70000 d s",
       "--number: '70000' is not a number from 0 to 65535; see weiherix-medium backup save --help"},
      {"backup save --number -1 d s",
       "--number: '-1' is not a number from 0 to 65535; see weiherix-medium backup save --help"},
      {"backup restore s x d",
       "NUMBER: 'x' is not a number from 0 to 65535; see weiherix-medium backup restore --help"},
      {"backup save --number 1 --counter c d s",
       "--number and --counter cannot be given together; see weiherix-medium backup save --help"},
      {"medium build --texts a --texts b s o",
       "--texts: given twice; see weiherix-medium medium build --help"},
      {"texts dump ''", "FILE: the path is empty; see weiherix-medium texts dump --help"},
      {"medium simulate --free 1e6 m",
       "--free: '1e6' is not a number from 0 to 9223372036854775807; see weiherix-medium medium "
       "simulate --help"},
      {"medium simulate --answer setupfrm m",
       "--answer: 'setupfrm' is not FORM=BUTTON, e.g. fragefrm=button_nein; see weiherix-medium "
       "medium simulate --help"},
      {"medium verify --json=maybe m",
       "--json: takes no value; see weiherix-medium medium verify --help"},
  };
  for (const auto& c : kCases) {
    // A wrong command line gives 2, which a script can tell from the 1 of a command that was
    // understood but failed.
    EXPECT_EQ(Run(c.args), 2) << c.args;
    // The whole of standard error is compared, so a second line, such as a usage text after the
    // message, fails the case.
    EXPECT_EQ(Read("stderr"), std::string(c.message) + "\n") << c.args;
    EXPECT_EQ(Read("stdout"), "") << c.args;
  }
}

// Every command that takes a path names it as typed, with what is wrong with it, and not a
// file it would have looked for in it or a temporary file it would have written beside it.
TEST_F(CommandLine, MessagesNameThePathAsTypedAndTheCause) {
  // Three bytes are less than one 94-byte record, so dumping this file has to report all 3 as left
  // over.
  Write("afile", "abc");
  // The file in it makes adir a folder that exists and is not empty, yet holds no archive:
  // "archive list" gets as far as looking for w_eiherX.000 in it.
  Write("adir/x", "");
  // A source that exists, for the two compile cases whose expected message is about the output
  // path.
  Write("notes/texte.tsv", "E\t1\tnur E\n");
  // Nothing creates nonexist; it stands for a missing file or a missing folder, depending on what
  // the command expects there.
  const std::string none = Path("nonexist"), afile = Path("afile"), adir = Path("adir");
  // Here the parent is what is missing. The message therefore names two paths, the output as typed
  // and the folder that is not there.
  const std::string lost = Path("nodir/out");
  const std::string missing_folder = lost + ": no such folder " + Path("nodir");
  const struct {
    std::string args, message;
  } kCases[] = {
      {"texts compile " + none + " out", none + ": no such file"},
      {"texts compile " + adir + " out", adir + ": a folder, not a file"},
      {"texts compile " + Path("notes/texte.tsv") + " " + lost, missing_folder},
      {"texts compile " + Path("notes/texte.tsv") + " " + adir, adir + ": a folder, not a file"},
      {"texts dump " + none, none + ": no such file"},
      {"texts dump " + adir, adir + ": a folder, not a file"},
      {"texts dump " + afile,
       afile + ": not a text file: 3 bytes after the last whole record (records are 94 bytes)"},
      {"archive pack " + none + " out", none + ": no such file"},
      {"archive pack " + afile + " " + afile, afile + ": not a folder"},
      {"archive list " + none, none + ": no such folder"},
      {"archive list " + afile, afile + ": not a folder"},
      {"archive list " + adir, adir + "/w_eiherX.000: no such file"},
      {"archive verify " + none, none + ": no such folder"},
      {"archive extract " + none + " out", none + ": no such folder"},
      {"archive extract " + adir + " " + afile, afile + ": not a folder"},
      {"archive extract " + adir + " " + afile + "/sub",
       afile + "/sub: " + afile + " is not a folder"},
      {"backup save --number 1 " + none + " sets", none + ": no such folder"},
      {"backup save --number 1 " + afile + " sets", afile + ": not a folder"},
      {"backup save --number 1 " + adir + " " + afile, afile + ": not a folder"},
      {"backup save --counter " + lost + " " + adir + " sets", missing_folder},
      {"backup save --number 1 " + adir + " sets", adir + ": no set written"},
      {"backup restore " + none + " 0 out", none + ": no such folder"},
      {"backup restore " + adir + " 0 " + afile, afile + ": not a folder"},
      {"backup list " + none, none + ": no such folder"},
      {"backup list " + afile, afile + ": not a folder"},
      {"backup verify " + none, none + ": no such folder"},
      {"medium build " + none + " out", none + ": no such folder"},
      {"medium build --texts " + none + " " + adir + " out", none + ": no such file"},
      {"medium build " + adir + " " + afile, afile + ": not a folder"},
      {"medium verify " + none, none + ": no such folder"},
      {"medium verify " + afile, afile + ": not a folder"},
      {"medium bundle " + none + " " + Path("out.exe"), none + ": no such folder"},
      {"medium bundle " + afile + " " + Path("out.exe"), afile + ": not a folder"},
      {"medium bundle " + adir + " " + lost, missing_folder},
      {"medium bundle " + adir + " " + adir, adir + ": a folder, not a file"},
      {"medium bundle --launcher " + none + " " + adir + " " + Path("out.exe"),
       none + ": no such file"},
      {"medium iso " + adir + " " + lost, missing_folder},
      {"medium iso " + adir + " " + adir, adir + ": a folder, not a file"},
      {"medium iso " + none + " " + Path("out.iso"), none + ": no such folder"},
      {"medium simulate " + none, none + ": no such folder"},
      {"medium simulate --data " + none + " " + adir, none + ": no such folder"},
  };
  // The cases share afile, adir and notes, so a command that changed one of them while failing
  // could upset the cases after it.
  for (const auto& c : kCases) {
    EXPECT_EQ(Run(c.args), 1) << c.args;
    // Looks for the message within standard error instead of comparing all of it, so a command may
    // say more besides, unlike in AWrongWordIsNamed.
    EXPECT_TRUE(HasLine(Read("stderr"), c.message)) << c.args << "\n" << Read("stderr");
    EXPECT_EQ(Read("stdout"), "") << c.args;
  }
  // Several bundle and iso cases above name these two as their output. Since each of those cases
  // must fail, neither file may exist afterwards.
  EXPECT_FALSE(std::filesystem::exists(Path("out.exe")));
  EXPECT_FALSE(std::filesystem::exists(Path("out.iso")));
}

// Nothing is silent: a listing without anything to list says so, and a file that is no
// text file is not dumped.
TEST_F(CommandLine, AnEmptyResultIsSaid) {
  // The file is there to make the folder exist with something in it that is not a backup set.
  Write("sets/notiz.txt", "");
  // Finding no set is an answer and not a failure: the code is 0, and the sentence goes to
  // standard output where the list would have been.
  EXPECT_EQ(Run("backup list " + Path("sets")), 0);
  EXPECT_EQ(Read("stdout"), Path("sets") + ": no complete backup set\n");
  // 94 * 3 = 282 bytes are exactly three records, so the length gives no reason to refuse the
  // file; the refusal has to come from the content, at the first record, counted from 1.
  EXPECT_EQ(Run("texts dump " + Write("daten.pdf", std::string(94 * 3, '%'))), 1);
  // The dump may not have begun before the file is refused.
  EXPECT_EQ(Read("stdout"), "");
  EXPECT_EQ(Read("stderr"),
            Path("daten.pdf") + ": not a text file: record 1 has no category of E F H I K T U\n");
}

// Installs the finished build into a folder of the test's own, then compares what arrived there
// with what the tool prints. It needs a build in WX_BUILD_DIR, and groff for the last part.
TEST_F(CommandLine, InstallPutsTheToolItsManPageAndItsCompletionInPlace) {
  const std::string prefix = Path("prefix");
  // Everything below reads from the prefix, so a failed install ends the test here and shows its
  // log.
  ASSERT_EQ(std::system(("\"" WX_CMAKE "\" --install \"" WX_BUILD_DIR "\" --prefix \"" + prefix +
                         "\" >" + Path("install.log") + " 2>&1")
                            .c_str()),
            0)
      << Read("install.log");
  // Starts the installed copy by its path under the prefix, which shows that it runs from there.
  EXPECT_EQ(std::system((prefix + "/bin/weiherix-medium --version >/dev/null").c_str()), 0);
  // The man page and the completion, as the tool writes them from its command tree (whose
  // every command and option command_tree_test.cpp finds in them).
  ASSERT_EQ(Run("--man-page"), 0);
  // Compared before the next Run, which replaces "stdout" with the completion. The match is byte
  // for byte, so an installed page left over from an earlier command tree fails.
  EXPECT_EQ(Read("prefix/share/man/man1/weiherix-medium.1"), Read("stdout"));
  ASSERT_EQ(Run("--bash-completion"), 0);
  EXPECT_EQ(Read("prefix/share/bash-completion/completions/weiherix-medium"), Read("stdout"));
  // roff reads the page without a warning.
  ASSERT_EQ(std::system(("groff -man -Tutf8 -ww -P -cbou " + prefix +
                         "/share/man/man1/weiherix-medium.1 >" + Path("man.txt") + " 2>" +
                         Path("man.err"))
                            .c_str()),
            0);
  // groff reports warnings on standard error and can still exit with 0, so the empty file is the
  // real check; -ww turns all its warnings on.
  EXPECT_EQ(Read("man.err"), "");
  // The options after -P make the terminal driver leave out escape sequences and overstriking.
  // Without them the bold and underlined words would carry extra bytes and this plain string would
  // not be found.
  EXPECT_NE(Read("man.txt").find("weiherix-medium medium bundle [OPTIONS] MEDIUM OUT"),
            std::string::npos);
}

}  // namespace
