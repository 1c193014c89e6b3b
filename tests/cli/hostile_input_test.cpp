// Every weiherix-medium command against hostile things where it expects a plain file or
// folder: links to devices (/dev/zero never ends, /dev/full refuses every write), FIFOs
// that nobody writes to, folders, links out of the target, control bytes in names, a
// read-only and a full target. The tool must end by itself within a generous bound, with
// exit 1 and a message, and write nothing outside its target: every folder of the case and
// a file that links point to stay as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/archive.h"
#include "formats/sicherung.h"
#include "platform/host/host_files.h"
#include "support/tool_process.h"

namespace {

namespace fs = std::filesystem;

// The demo medium and its sources, made once for every case.
const fs::path& Demo() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / ("wx_hostile_demo_" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    fs::copy(fs::path(WX_SOURCE_DIR) / "data/demo", d / "quelle", fs::copy_options::recursive);
    fs::copy(fs::path(WX_SOURCE_DIR) / "data/texte.tsv", d / "quelle/texte.tsv");
    const std::string build = std::string(WX_MEDIUM_EXE) + " medium build '" +
                              (d / "quelle").string() + "' '" + (d / "medium").string() +
                              "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(build.c_str()), 0);
    std::atexit([] {
      fs::remove_all(fs::temp_directory_path() / ("wx_hostile_demo_" + std::to_string(getpid())));
    });
    return d;
  }();
  return dir;
}

// What is put where the command expects a file.
enum class Thing { zero, full, fifo, folder, outside_link };

const char* NameOf(Thing t) {
  switch (t) {
    case Thing::zero:
      return "link to /dev/zero";
    case Thing::full:
      return "link to /dev/full";
    case Thing::fifo:
      return "FIFO";
    case Thing::folder:
      return "folder";
    case Thing::outside_link:
      return "link to a file outside";
  }
  return "";
}

class HostileInput : public ToolProcessTest {
 protected:
  void SetUp() override {
    fs::create_directories(Path("fall"));
    fs::copy(Demo() / "quelle", Path("fall/quelle"), fs::copy_options::recursive);
    fs::copy(Demo() / "medium", Path("fall/medium"), fs::copy_options::recursive);
    fs::copy(Demo() / "quelle/daten", Path("fall/daten"), fs::copy_options::recursive);
    Write("fall/ziel/notiz.txt", "bleibt");
    Write("aussen/opfer.txt", "unberuehrt");
    Write("fall/quelle/pack.lst",
          "\\WWEIHERIXD\\TDB\\text.txt\ttexte.tsv\n"
          "\\WWEIHERIXD\\WEIHERIX.INI\tprogramm/WEIHERIX.INI\n");
    ASSERT_EQ(RunBounded("texts compile @/quelle/texte.tsv @/quelle/text.txt"), 0);
  }

  // Puts the thing at `where` (below the case folder), replacing what is there.
  void Put(Thing thing, const std::string& where) {
    const fs::path p = Path("fall/" + where);
    fs::create_directories(p.parent_path());
    fs::remove_all(p);
    switch (thing) {
      case Thing::zero:
        fs::create_symlink("/dev/zero", p);
        break;
      case Thing::full:
        fs::create_symlink("/dev/full", p);
        break;
      case Thing::fifo:
        ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p;
        break;
      case Thing::folder:
        fs::create_directories(p / "drin");
        break;
      case Thing::outside_link:
        fs::create_symlink(Path("aussen/opfer.txt"), p);
        break;
    }
  }

  // Runs the tool on the case folder ("@" in the arguments stands for it) with a bound:
  // a run that does not end within a minute is killed and reported as hanging.
  int RunBounded(const std::string& args) {
    std::string expanded;
    for (char c : args) expanded += c == '@' ? Path("fall") : std::string(1, c);
    const std::string command = "timeout -s KILL 60 " + std::string(WX_MEDIUM_EXE) + " " +
                                expanded + " >" + Path("stdout") + " 2>" + Path("stderr") +
                                " </dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The command refuses the case: exit 1 with a message, every folder as before.
  void ExpectRefused(const std::string& what, const std::string& args) {
    const auto before = support::snapshot(Path("fall"));
    const int code = RunBounded(args);
    ASSERT_NE(code, 137) << what << ": did not end within a minute";
    EXPECT_EQ(code, 1) << what << "\n" << Read("stderr");
    EXPECT_NE(Read("stderr"), "") << what << ": no message";
    EXPECT_EQ(support::differences(before, support::snapshot(Path("fall"))),
              std::vector<std::string>{})
        << what << "\n"
        << Read("stderr");
    EXPECT_EQ(Read("aussen/opfer.txt"), "unberuehrt") << what;
  }
};

// Commands that read a file of the case, with the file they read.
struct Reader {
  std::string args;
  std::string input;
};
const Reader kReaders[] = {
    {"archive list @/medium", "medium/w_eiherX.000"},
    {"archive verify @/medium", "medium/w_eiherX.000"},
    {"archive verify @/medium", "medium/w_eiherX.dat"},
    {"archive extract @/medium @/ziel", "medium/w_eiherX.000"},
    {"archive extract @/medium @/ziel", "medium/w_eiherX.dat"},
    {"archive pack @/quelle/pack.lst @/ziel", "quelle/pack.lst"},
    {"archive pack @/quelle/pack.lst @/ziel", "quelle/programm/WEIHERIX.INI"},
    {"backup verify @/medium 0", "medium/TEI00000.W01"},
    {"backup verify @/medium 0", "medium/TEI00000.001"},
    {"backup restore @/medium 0 @/ziel", "medium/TEI00000.W01"},
    {"backup restore @/medium 0 @/ziel", "medium/TEI00000.001"},
    {"backup save --number 5 @/daten @/ziel", "daten/STAMM.DAT"},
    {"backup save --number 5 @/daten @/ziel", "daten/FISCH.DAT"},
    {"texts compile @/quelle/texte.tsv @/ziel/text.txt", "quelle/texte.tsv"},
    {"texts dump @/quelle/text.txt", "quelle/text.txt"},
    {"medium verify @/medium", "medium/w_eiherX.dat"},
    {"medium verify @/medium", "medium/TEI00000.001"},
    {"medium build @/quelle @/ziel", "quelle/archiv.lst"},
    {"medium build @/quelle @/ziel", "quelle/texte.tsv"},
    {"medium build @/quelle @/ziel", "quelle/programm/Lies mich.txt"},
    {"medium build @/quelle @/ziel", "quelle/daten/STAMM.DAT"},
};

TEST_F(HostileInput, InputsThatAreNoPlainFileAreRefused) {
  for (const Reader& r : kReaders) {
    // Unharmed, the command does its work: the refusals below are the things' doing.
    fs::remove_all(Path("fall"));
    SetUp();
    EXPECT_EQ(RunBounded(r.args), 0) << r.args << "\n" << Read("stderr");
    for (Thing thing : {Thing::zero, Thing::fifo, Thing::folder}) {
      fs::remove_all(Path("fall"));
      SetUp();
      Put(thing, r.input);
      ExpectRefused(r.args + " with " + r.input + " a " + NameOf(thing), r.args);
    }
  }
}

}  // namespace

// Commands that write into the target folder "ziel", with a file they write there.
const Reader kWriters[] = {
    {"archive extract @/medium @/ziel", "ziel/WWEIHERIXD/WEIHERIX.INI"},
    {"archive pack @/quelle/pack.lst @/ziel", "ziel/w_eiherX.dat"},
    {"backup restore @/medium 0 @/ziel", "ziel/STAMM.DAT"},
    {"backup save --number 5 @/daten @/ziel", "ziel/TEI00005.001"},
    {"texts compile @/quelle/texte.tsv @/ziel/text.txt", "ziel/text.txt"},
    {"medium build @/quelle @/ziel", "ziel/w_eiherX.000"},
};

// A link in the target is replaced, never written through; a FIFO is replaced, never
// opened; a folder in the way stops the command with everything as before.
TEST_F(HostileInput, TargetFilesThatAreNoPlainFile) {
  for (const Reader& w : kWriters) {
    for (Thing thing : {Thing::full, Thing::outside_link, Thing::fifo, Thing::folder}) {
      fs::remove_all(Path("fall"));
      SetUp();
      Put(thing, w.input);
      const std::string what = w.args + " with " + w.input + " a " + NameOf(thing);
      if (thing == Thing::folder) {
        ExpectRefused(what, w.args);
        continue;
      }
      const int code = RunBounded(w.args);
      ASSERT_NE(code, 137) << what << ": did not end within a minute";
      EXPECT_EQ(code, 0) << what << "\n" << Read("stderr");
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path("fall/" + w.input)))) << what;
      EXPECT_EQ(Read("aussen/opfer.txt"), "unberuehrt") << what;
    }
  }
}

// Names in an archive or a set may hold no control byte: such an archive or set is
// refused before anything is written. A host folder whose name holds every control byte
// is an ordinary target.
TEST_F(HostileInput, ControlBytesInNames) {
  for (int c = 1; c < 32; ++c) {
    fs::remove_all(Path("fall"));
    SetUp();
    const std::string name = "\\WWEIHERIXD\\a" + std::string(1, static_cast<char>(c)) + "b.txt";
    EditKatalog("fall/medium", [&](formats::Catalog& k) { k.eintraege[2].name = name; });
    ExpectRefused("extract, catalog name with byte " + std::to_string(c),
                  "archive extract @/medium @/ziel");

    const std::string kopf_name = "fall/medium/TEI00000.W01";
    const std::string bytes = Read(kopf_name);
    ASSERT_EQ(bytes.size(), formats::kSichkopfGroesse);
    std::array<std::uint8_t, formats::kSichkopfGroesse> raw;
    std::copy(bytes.begin(), bytes.end(), raw.begin());
    formats::Tsichkopf kopf = formats::Tsichkopf::decode(raw);
    kopf.eintrag[1].pfad =
        "\\WWEIHERIXD\\TEICH\\SA" + std::string(1, static_cast<char>(c)) + ".DAT";
    kopf.encode(raw);
    Write(kopf_name, std::string(raw.begin(), raw.end()));
    ExpectRefused("restore, set path with byte " + std::to_string(c),
                  "backup restore @/medium 0 @/ziel");
    if (HasFailure()) return;
  }
  fs::remove_all(Path("fall"));
  SetUp();
  std::string every;
  for (int c = 1; c < 32; ++c) every.push_back(static_cast<char>(c));
  const std::string target = Path("fall/ziel" + every);
  const std::string command = std::string(WX_MEDIUM_EXE) + " archive extract '" +
                              Path("fall/medium") + "' \"$WX_TARGET\" >/dev/null 2>&1";
  ASSERT_EQ(::setenv("WX_TARGET", target.c_str(), 1), 0);
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(fs::is_regular_file(fs::path(target) / "WWEIHERIXD/WEIHERIX.INI"));
}

// A target on a file system that is full or read-only. Only root can mount a small one,
// in a mount namespace of its own that vanishes with the command.
TEST_F(HostileInput, FullAndReadOnlyTargets) {
  if (::geteuid() != 0 || std::system("unshare -m true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "a small file system for the target needs root and mount namespaces";
  }
  for (const Reader& w : kWriters) {
    for (const char* options : {"size=4k", "ro"}) {
      std::string args;
      for (char c : w.args) args += c == '@' ? Path("fall") : std::string(1, c);
      // The target's listing afterwards, seen inside the namespace, goes to "listing".
      Write("script", "mount -t tmpfs -o " + std::string(options) + " tmpfs '" + Path("fall/ziel") +
                          "' || exit 3\ntimeout -s KILL 60 " + WX_MEDIUM_EXE + " " + args + " 2>'" +
                          Path("stderr") + "'\ncode=$?\nls -A '" + Path("fall/ziel") + "' >'" +
                          Path("listing") + "'\nexit $code\n");
      const auto before = support::snapshot(Path("fall"));
      const int status = std::system(("unshare -m sh '" + Path("script") + "' >/dev/null").c_str());
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      const std::string what = w.args + " on a target mounted " + options;
      ASSERT_NE(code, 137) << what << ": did not end within a minute";
      EXPECT_EQ(code, 1) << what << "\n" << Read("stderr");
      EXPECT_NE(Read("stderr"), "") << what;
      EXPECT_EQ(Read("listing"), "") << what << ": left in the target";
      EXPECT_EQ(support::differences(before, support::snapshot(Path("fall"))),
                std::vector<std::string>{})
          << what;
    }
  }
}
