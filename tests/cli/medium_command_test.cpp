// "medium" as a user runs it: exit codes, what it prints, every verify of a damaged
// medium, and the dry run of the setup with its scratch folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/medium_files.h"
#include "support/tool_process.h"

namespace {

using MediumCommands = WithTool<MediumFiles>;

TEST_F(MediumCommands, ToolExitCodes) {
  const std::string medium = Path("medium");
  const struct {
    std::string args;
    int exit_code;
  } kCases[] = {
      {"medium build " + Path("quelle") + " " + medium, 0},
      {"medium verify " + medium, 0},
      {"medium build --texts " + Path("fehlt.tsv") + " " + Path("quelle") + " " + medium, 1},
      {"medium verify " + Path("fehlt"), 1},
      {"medium", 2},
      {"medium verify", 2},
      {"medium build " + Path("quelle"), 2},
      {"medium build --help", 0},
      {"medium verify --help", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(Run(c.args), c.exit_code) << c.args;
  ASSERT_EQ(Run("medium verify " + medium), 0);
  EXPECT_EQ(Lines(*platform::host::read_whole_file(Path("stdout"))).front(), "ok: " + medium);
}

// Flips one byte of a medium file in place.
void FlipByte(const std::string& path, std::size_t at) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekg(static_cast<std::streamoff>(at));
  const char c = static_cast<char>(f.get() ^ 0x20);
  f.seekp(static_cast<std::streamoff>(at));
  f.put(c);
}

TEST_F(MediumCommands, AFlippedByteIsFoundByEveryVerify) {
  ASSERT_EQ(Build(), 0) << err_.str();
  const std::string data = Path("medium/" + std::string(formats::kDatenDatei));
  const std::string lies = "Willkommen bei WEIHERIX.\n";
  FlipByte(data, fs::file_size(data) - 3);  // inside the last entry, Lies mich.txt
  FlipByte(Path("medium/TEI00000.W01"), 10);
  FlipByte(Path("medium/Struktur des Kontenrahmens.pdf"), 0);
  const std::string entry =
      "entry 2 (\\WWEIHERIXD\\Lies mich.txt): checksum differs from the checksum list";
  const std::string document =
      "Struktur des Kontenrahmens.pdf: checksum differs from the checksum list";
  const std::string header = "TEI00000.W01: checksum differs from the checksum list";
  EXPECT_EQ(Verify(), 1);
  for (const std::string& line : {entry, document, header}) {
    EXPECT_TRUE(HasLine(err_.str(), line)) << line << "\n" << err_.str();
  }
  // Each names the medium last, as a script that checks several would need it.
  const std::string medium = Path("medium");
  const struct {
    std::string command;
    std::vector<std::string> lines;
  } kVerifies[] = {
      {"archive verify", {entry, medium + ": not a sound archive pair"}},
      {"backup verify", {header}},
  };
  for (const auto& v : kVerifies) {
    EXPECT_EQ(Run(v.command + " " + medium), 1) << v.command;
    EXPECT_EQ(Lines(Read("stderr")), v.lines) << v.command;
  }
  EXPECT_EQ(Run("medium verify " + medium), 1);
  EXPECT_EQ(Lines(Read("stderr")).back(), medium + ": not a sound medium");
}

// --quiet, before or after the command's words: errors only, and what a command is asked
// to print.
TEST_F(MediumCommands, QuietPrintsErrorsOnly) {
  ASSERT_EQ(Build(), 0) << err_.str();
  const std::string medium = Path("medium");
  fs::remove(Path("medium/" + cp1252::to_utf8(formats::dokumente()[0])));
  const struct {
    std::string args;
    int exit_code;
    bool prints;  // something on standard output
  } kCases[] = {
      {"--quiet medium build " + Path("quelle") + " " + Path("neu"), 0, false},
      {"medium verify -q " + Path("neu"), 0, false},
      {"-q archive verify " + medium, 0, false},
      {"backup verify --quiet " + medium, 0, false},
      {"backup save -q --number 3 " + Path("quelle/daten") + " " + Path("sets"), 0, false},
      {"backup list -q " + Path("sets"), 0, true},
      {"archive list -q " + medium, 0, true},
      {"-q texts dump " + Path("text.txt"), 0, true},
  };
  ASSERT_EQ(Run("texts compile " + kTexts + " " + Path("text.txt")), 0);
  for (const auto& c : kCases) {
    EXPECT_EQ(Run(c.args), c.exit_code) << c.args;
    EXPECT_EQ(Read("stdout").empty(), !c.prints) << c.args << "\n" << Read("stdout");
    EXPECT_EQ(Read("stderr"), "") << c.args;
  }
  // The medium lacks a document: a warning, which --quiet keeps back, and the errors.
  ASSERT_EQ(Run("medium verify " + medium), 1);
  const std::vector<std::string> all = Lines(Read("stderr"));
  ASSERT_EQ(Run("--quiet medium verify " + medium), 1);
  std::vector<std::string> errors;
  std::copy_if(all.begin(), all.end(), std::back_inserter(errors),
               [](const std::string& line) { return !line.starts_with("warning: "); });
  EXPECT_LT(errors.size(), all.size());
  EXPECT_EQ(Lines(Read("stderr")), errors);
  EXPECT_EQ(Read("stdout"), "");
}

TEST_F(MediumCommands, ListProblemsAreProblemsOfTheMedium) {
  ASSERT_EQ(Build(), 0) << err_.str();
  const std::string list = "medium/" + std::string(formats::kPruefsummenDatei);
  const std::string good = Read(list);
  struct Fall {
    std::string text;
    std::vector<std::string> problems;
  };
  const std::string lies_line = good.substr(good.find("\n2\t") + 1);
  const Fall faelle[] = {
      {good.substr(0, good.size() - 1), {"w_eiherX.sum: line 9: no line end"}},
      {good.substr(0, good.find("\n2\t") + 1) + lies_line.substr(lies_line.find('\n') + 1),
       {"entry 2 (\\WWEIHERIXD\\Lies mich.txt): not in w_eiherX.sum"}},
  };
  for (const Fall& f : faelle) {
    Write(list, f.text);
    err_.str("");
    EXPECT_EQ(Verify(), 1) << f.text;
    EXPECT_EQ(Lines(err_.str()), f.problems);
  }
  fs::remove(Path(list));
  out_.str("");
  EXPECT_EQ(Verify(), 0) << "a medium without a list is checked as before";
  EXPECT_TRUE(HasLine(summary_, "checksum list: none, the setup checks nothing"))
      << Joined(summary_);
  EXPECT_EQ(Run("archive verify " + Path("medium")), 0);
  EXPECT_EQ(Run("backup verify " + Path("medium")), 0);
}

// The dry run: the setup's own code installs the medium onto scratch drives.
TEST_F(MediumCommands, SimulateInstallsTheMediumAndTellsWhatTheUserSaw) {
  ASSERT_EQ(Build(), 0) << err_.str();
  ASSERT_EQ(Run("medium simulate " + Path("medium")), 0) << Read("stderr") << Read("stdout");
  const std::vector<std::string> lines = Lines(Read("stdout"));
  const std::vector<std::string> windows(
      lines.begin(), std::find(lines.begin(), lines.end(), "result: installed, exit code 0"));
  ASSERT_EQ(windows.size(), 5u) << Read("stdout");
  EXPECT_EQ(windows[0], "setupfrm \"Installationsprogramm für WEIHERIX Das Weiherwerk\"");
  EXPECT_TRUE(windows[1].starts_with("datensicherfrm \"")) << windows[1];
  EXPECT_TRUE(windows[2].starts_with("infofrm \"Hinweis  (9415)\" 9415: Die Datensicherung Nr. 0"))
      << windows[2];
  EXPECT_EQ(windows[3],
            "infofrm \"Hinweis  (32)\" 32: Die Installation wurde erfolgreich abgeschlossen. Viel "
            "Erfolg mit WEIHERIX!");
  EXPECT_EQ(windows[4], "endebildfrm \"Installationsprogramm für WEIHERIX Das Weiherwerk\"");
  for (const std::string& entry :
       {std::string("D:\\WWEIHERIXD\\"), std::string("D:\\WWEIHERIXD\\Lies mich.txt 25"),
        "D:\\WWEIHERIXD\\Ratgeber für Vereinsbuchführung.pdf " +
            std::to_string(fs::file_size(Path("medium/Ratgeber für Vereinsbuchführung.pdf"))),
        "C:\\WSICH-WEIHERIXD\\TEI00000.W01 " +
            std::to_string(fs::file_size(Path("medium/TEI00000.W01")))}) {
    EXPECT_TRUE(HasLine(Read("stdout"), entry)) << entry;
  }
}

TEST_F(MediumCommands, SimulateRefusesADamagedMedium) {
  ASSERT_EQ(Build(), 0) << err_.str();
  const std::string data = Path("medium/" + std::string(formats::kDatenDatei));
  FlipByte(data, 100);  // inside the text file, entry 1
  EXPECT_EQ(Run("medium simulate --json " + Path("medium")), 1);
  const std::string json = Read("stdout");
  EXPECT_NE(json.find("\"success\": false"), std::string::npos) << json;
  EXPECT_NE(
      json.find(
          "{\"window\": \"messagebox\", \"caption\": \"WEIHERIX-Setup\", \"number\": null, "
          "\"text\": \"Probleme bei der Installation;Fehler :7/23\\\\WWEIHERIXD\\\\TDB\\\\text.txt "
          "Bitte wenden Sie sich an VESKAN\"}"),
      std::string::npos)
      << json;
  EXPECT_EQ(json.find("text.txt\", \"folder\": false"), std::string::npos)
      << "the damaged file is gone";
}

TEST_F(MediumCommands, SimulateOptions) {
  ASSERT_EQ(Build(), 0) << err_.str();
  const std::string medium = Path("medium");
  const struct {
    std::string args;
    int exit_code;
    std::string line;  // a line of its output
  } kCases[] = {
      // Too little room on D: for the setup to begin.
      {"--free 1000000 " + medium, 1, "result: nothing installed, exit code 0"},
      // An earlier installation of version 3.6 whose data the setup converts.
      {"--data " + Path("alt") + " " + medium, 0, "result: installed, exit code 0"},
      {"--answer setupfrm " + medium, 2, ""},
      // No drive reports more; one more is no number of bytes, not an endless drive.
      {"--free 9223372036854775807 " + medium, 0, "result: installed, exit code 0"},
      {"--free 9223372036854775808 " + medium, 2, ""},
      // A window the setup never shows: the answer would never be given.
      {"--answer frage=button_nein " + medium, 2, ""},
      {Path("fehlt"), 1, ""},
      {"", 2, ""},
  };
  WriteDaten("alt", std::string(formats::kVorgaengerVersion));
  for (const auto& c : kCases) {
    EXPECT_EQ(Run("medium simulate " + c.args), c.exit_code) << c.args << Read("stderr");
    if (!c.line.empty()) {
      EXPECT_TRUE(HasLine(Read("stdout"), c.line)) << c.args << Read("stdout");
    }
  }
}

// Every answer is given each time its window shows, or refused: none is passed over
// without a word. The user who cancels in the main window installs nothing.
TEST_F(MediumCommands, SimulateGivesEveryAnswerOrSaysWhy) {
  ASSERT_EQ(Build(), 0) << err_.str();
  const std::string medium = Path("medium");
  const struct {
    std::string answers;
    int exit_code;
    std::vector<std::string> out;  // the lines of the output, up to the first file written
    std::vector<std::string> err;
  } kFaelle[] = {
      {"--answer setupfrm=k_esc",
       1,
       {"setupfrm \"Installationsprogramm für WEIHERIX Das Weiherwerk\"",
        "result: nothing installed, exit code 0"},
       {}},
      {"--answer setupfrm=Edit1",
       2,
       {"setupfrm \"Installationsprogramm für WEIHERIX Das Weiherwerk\"",
        "result: stopped: --answer setupfrm=Edit1: setupfrm has no button Edit1; its buttons: "
        "k_ok k_esc"},
       {"--answer setupfrm=Edit1: setupfrm has no button Edit1; its buttons: k_ok k_esc"}},
      {"--answer infofrm=button_nein",
       2,
       {"setupfrm \"Installationsprogramm für WEIHERIX Das Weiherwerk\"",
        "datensicherfrm \"Einlesen der Datensicherung\"",
        "infofrm \"Hinweis  (9415)\" 9415: Die Datensicherung Nr. 0 von Laufwerk C wurde "
        "erfolgreich eingelesen.",
        "result: stopped: --answer infofrm=button_nein: infofrm has no button button_nein; its "
        "buttons: button_ok button_esc button_Hilfe"},
       {"--answer infofrm=button_nein: infofrm has no button button_nein; its buttons: "
        "button_ok button_esc button_Hilfe"}},
      {"--answer datensicherfrm=button_ok",
       2,
       {"setupfrm \"Installationsprogramm für WEIHERIX Das Weiherwerk\"",
        "datensicherfrm \"Einlesen der Datensicherung\"",
        "result: stopped: --answer datensicherfrm=button_ok: datensicherfrm has no buttons"},
       {"--answer datensicherfrm=button_ok: datensicherfrm has no buttons"}},
      // The installation asks no question: the answer for one is never given, and says so.
      {"--answer fragefrm=button_nein --answer setupfrm=k_ok",
       0,
       {"setupfrm \"Installationsprogramm für WEIHERIX Das Weiherwerk\"",
        "datensicherfrm \"Einlesen der Datensicherung\"",
        "infofrm \"Hinweis  (9415)\" 9415: Die Datensicherung Nr. 0 von Laufwerk C wurde "
        "erfolgreich eingelesen.",
        "infofrm \"Hinweis  (32)\" 32: Die Installation wurde erfolgreich abgeschlossen. Viel "
        "Erfolg mit WEIHERIX!",
        "endebildfrm \"Installationsprogramm für WEIHERIX Das Weiherwerk\"",
        "result: installed, exit code 0"},
       {"warning: --answer fragefrm=button_nein: the setup did not show fragefrm, the answer "
        "was not given"}},
      {"--answer fragefrm=button_ja --answer fragefrm=button_nein",
       2,
       {},
       {"--answer fragefrm=button_nein: fragefrm is answered already (fragefrm=button_ja)"}},
  };
  for (const auto& fall : kFaelle) {
    EXPECT_EQ(Run("medium simulate " + fall.answers + " " + medium), fall.exit_code)
        << fall.answers << Read("stderr");
    std::vector<std::string> out = Lines(Read("stdout"));
    out.erase(std::find_if(out.begin(), out.end(),
                           [](const std::string& line) { return line.starts_with("D:\\"); }),
              out.end());
    EXPECT_EQ(out, fall.out) << fall.answers;
    EXPECT_EQ(Lines(Read("stderr")), fall.err) << fall.answers;
  }
  // Nothing of the drives changed, and the report says so.
  ASSERT_EQ(Run("medium simulate --json --answer setupfrm=k_esc " + medium), 1);
  EXPECT_NE(Read("stdout").find("\"success\": false,"), std::string::npos) << Read("stdout");
  EXPECT_NE(Read("stdout").find("\"tree\": [],\n  \"changed\": false,"), std::string::npos)
      << Read("stdout");
}

// What medium verify says of a medium the setup installs, or refuses, as medium simulate
// shows by running the setup's own code on it: an error only where the setup stops.
TEST_F(MediumCommands, VerifyRefusesWhatTheSetupRefusesAndNothingElse) {
  const std::string list = "medium/" + std::string(formats::kPruefsummenDatei);
  const std::string handbuch = "medium/" + cp1252::to_utf8(formats::dokumente()[0]);
  const std::string zero(32, '0');
  struct Fall {
    std::string what;
    std::function<void()> change;
    int exit_code;                    // of verify and of simulate alike
    std::vector<std::string> errors;  // verify's lines on stderr
  };
  const Fall faelle[] = {
      {"a document named in other case",
       [&] { fs::rename(Path(handbuch), Path("medium/weiherix-HANDBUCH.pdf")); },
       0,
       {}},
      {"a checksum list in other case",
       [&] { fs::rename(Path(list), Path("medium/W_EIHERX.SUM")); },
       0,
       {}},
      {"a line for an entry the archive no longer has",
       [&] { Write(list, Read(list) + "3\t1\t" + zero + "\t\\WWEIHERIXD\\alt.txt\n"); },
       0,
       {"warning: entry 3 (\\WWEIHERIXD\\alt.txt): in w_eiherX.sum, but not in the archive; the "
        "setup passes the line over"}},
      {"a line for a file the setup does not copy",
       [&] { Write(list, Read(list) + "-\t1\t" + zero + "\tsetup.exe\n"); },
       0,
       {"warning: setup.exe: in w_eiherX.sum, but no file the setup copies; the setup passes the "
        "line over"}},
      {"a listed document that is missing",
       [&] { fs::remove(Path(handbuch)); },
       1,
       {"warning: WEIHERIX-Handbuch.pdf missing: the setup installs only the documents it finds",
        "WEIHERIX-Handbuch.pdf: in w_eiherX.sum, but missing"}},
      {"a document in other case that differs",
       [&] {
         fs::rename(Path(handbuch), Path("medium/weiherix-handbuch.pdf"));
         FlipByte(Path("medium/weiherix-handbuch.pdf"), 0);
       },
       1,
       {"WEIHERIX-Handbuch.pdf: checksum differs from the checksum list"}},
  };
  for (const Fall& f : faelle) {
    fs::remove_all(Path("medium"));
    ASSERT_EQ(Build(), 0) << err_.str();
    f.change();
    EXPECT_EQ(Verify(), f.exit_code) << f.what << "\n" << err_.str();
    EXPECT_EQ(Lines(err_.str()), f.errors) << f.what;
    if (f.exit_code == 0) {
      EXPECT_TRUE(HasLine(summary_, "documents: 4 of 4")) << f.what << "\n" << Joined(summary_);
    }
    EXPECT_EQ(Run("medium simulate " + Path("medium")), f.exit_code) << f.what << Read("stdout");
  }
}

// medium simulate where the ground is hostile: a pipe in place of a document, no folder
// for its scratch drives, a stop from outside. Whichever way it ends, it ends by itself,
// and its scratch folder is gone.
class SimulateEnds : public MediumCommands {
 protected:
  SimulateEnds() {
    fs::create_directories(Path("tmp"));
    EXPECT_EQ(Build(), 0) << err_.str();
    const std::string handbuch = Path("medium/" + cp1252::to_utf8(formats::dokumente()[0]));
    fs::remove(handbuch);
    EXPECT_EQ(::mkfifo(handbuch.c_str(), 0644), 0);
  }

  // medium simulate of the medium with TMPDIR as given, killed when it has not ended
  // within a minute; its exit code.
  int Simulate(const std::string& tmpdir) {
    const std::string command = "TMPDIR=" + tmpdir + " timeout -s KILL 60 " +
                                std::string(WX_MEDIUM_EXE) + " medium simulate " + Path("medium") +
                                " >" + Path("stdout") + " 2>" + Path("stderr") + " </dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // What the runs left in their TMPDIR.
  std::vector<std::string> LeftBehind() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Path("tmp"))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Waits, with a generous bound, until the condition holds.
  static bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 6000; ++i) {
      if (condition()) return true;
      ::usleep(10000);
    }
    return false;
  }
};

TEST_F(SimulateEnds, APipeInPlaceOfADocumentIsNotCopied) {
  EXPECT_EQ(Simulate(Path("tmp")), 1) << Read("stderr");
  EXPECT_TRUE(HasLine(Read("stdout"),
                      "messagebox \"WEIHERIX-Setup\": Diese Dateien vom Installationsmedium "
                      "wurden nicht kopiert:"))
      << Read("stdout");
  EXPECT_TRUE(HasLine(Read("stdout"), "  WEIHERIX-Handbuch.pdf: Der Zugriff wurde verweigert."));
  EXPECT_EQ(LeftBehind(), std::vector<std::string>{});
  ASSERT_EQ(Run("medium verify " + Path("medium")), 1);
  EXPECT_EQ(Lines(Read("stderr")),
            (std::vector<std::string>{"WEIHERIX-Handbuch.pdf: not a file, the setup cannot copy it",
                                      Path("medium") + ": not a sound medium"}));
}

TEST_F(SimulateEnds, WithoutATemporaryFolderItSaysSo) {
  EXPECT_EQ(Simulate(Path("nicht-da")), 1);
  EXPECT_EQ(Lines(Read("stderr")),
            std::vector<std::string>{
                "no folder for the scratch drives (TMPDIR): No such file or directory"});
  EXPECT_EQ(Read("stdout"), "");
}

// A stop ends the run and then the tool by the same signal, once the scratch folder is
// gone. The tool's output goes into a pipe that is full before it starts, so that no run
// can end before the stop comes.
TEST_F(SimulateEnds, AStopRemovesTheScratchFolder) {
  for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'x');
    while (::write(pipe_ends[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(pipe_ends[1], F_SETFL, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t stops, none;
    sigemptyset(&none);
    sigemptyset(&stops);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
    posix_spawnattr_setsigdefault(&attributes, &stops);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::string exe = WX_MEDIUM_EXE, medium_arg = "medium", simulate = "simulate",
                medium = Path("medium"), tmpdir = "TMPDIR=" + Path("tmp");
    char* argv[] = {exe.data(), medium_arg.data(), simulate.data(), medium.data(), nullptr};
    char* envp[] = {tmpdir.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, &attributes, argv, envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe_ends[1]);
    EXPECT_TRUE(Eventually([&] { return !LeftBehind().empty(); })) << "no scratch folder";
    ::kill(pid, stop);
    int status = 0;
    const bool ended = Eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    ::close(pipe_ends[0]);
    EXPECT_TRUE(ended) << "signal " << stop << ": did not end";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop) << stop << ": status " << status;
    EXPECT_EQ(LeftBehind(), std::vector<std::string>{}) << "signal " << stop;
    for (const std::string& name : LeftBehind()) fs::remove_all(Path("tmp/" + name));
  }
}

}  // namespace
