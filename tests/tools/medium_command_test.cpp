/*
 * Builds a complete installation medium from a small source folder, damages it in one place or
 * several, and compares what the verify and simulate commands say about it. The fixture writes the
 * folder "quelle", Build turns it into "medium", and helpers such as RepackTexts, ResaveSet and
 * FlipByte change parts of the finished medium behind the back of its checksum list. Build and
 * Verify call the commands as functions and empty out_ and err_ first, while Run and Simulate
 * start the tool and leave its output in the files "stdout" and "stderr", which the next run
 * overwrites. Several tests hold verify against simulate, which runs the setup's own code, so that
 * both judge a medium alike.
 */
#include "tools/medium_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/byte_span.h"
#include "formats/checksums.h"
#include "formats/medium.h"
#include "formats/message_text.h"
#include "formats/sicherung.h"
#include "formats/stamm.h"
#include "platform/host/host_files.h"
#include "text/cp1252.h"
#include "tool_test.h"
#include "tools/archive_command.h"
#include "tools/backup_command.h"
#include "tools/texts_command.h"

namespace {

namespace fs = std::filesystem;
using formats::MessageRecord;
using Records = std::vector<MessageRecord>;

// The text source in the source tree, read both as input for a build and as the model for the
// broken text files.
const std::string kTexts = std::string(WX_SOURCE_DIR) + "/data/texte.tsv";
// A whole line of a list file, line end included, so it can be joined to others. Its source path
// is looked up from the folder of the list, here "quelle".
const std::string kLies = "\\WWEIHERIXD\\Lies mich.txt\tprogramm/lies.txt\n";

// A line end at the end of the text gives no further empty line: "a\nb\n" yields two lines, an
// empty text yields none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Compares whole lines, leading blanks included, so a message that only contains the wanted text
// does not count.
bool HasLine(const std::string& text, const std::string& line) {
  const std::vector<std::string> lines = Lines(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The shipped texts as records: they hold every text the setup uses.
Records ShippedTexts() {
  // Starting from the complete texts, a test can take away a single record and be sure that
  // nothing else is missing.
  return tools::parse_text_source(*platform::host::read_whole_file(kTexts), "texte.tsv").records;
}

// A source folder "quelle" of a small medium: the shipped texts and one program file, the
// four documents, and an initial data set whose only record is the master record.
class MediumFiles : public ToolTest {
 protected:
  MediumFiles() { MakeSource(); }

  void MakeSource() {
    // Clearing the folder first lets a test call this again to undo any damage to the source.
    fs::remove_all(Path("quelle"));
    // No file text.txt is written here: the build makes it from texte.tsv, and only without that
    // source does it look for a ready file of this name.
    Write("quelle/archiv.lst", std::string(formats::kTextDatei) + "\ttext.txt\n" + kLies);
    Write("quelle/texte.tsv", *platform::host::read_whole_file(kTexts));
    Write("quelle/programm/lies.txt", "Willkommen bei WEIHERIX.\n");
    // The names are held in code page 1252, while the host's file names are UTF-8. Each document
    // contains its own name, so no two have the same contents.
    for (const std::string& dokument : formats::dokumente()) {
      const std::string name = cp1252::to_utf8(dokument);
      Write("quelle/dokumente/" + name, "%PDF-1.4 " + name);
    }
    WriteDaten("quelle/daten", std::string(formats::kDatenVersion));
  }

  // The 24 data files, empty but for a master record of the version given ("" for none).
  void WriteDaten(const std::string& folder, const std::string& version) {
    // Entries of the table without a name have no file. The others are written empty, which also
    // wipes a master record left by an earlier call for the same folder.
    for (const formats::Tdateiinfo& info : formats::datei_tabelle) {
      if (!info.name.empty()) Write(folder + "/" + std::string(info.name), "");
    }
    if (version.empty()) return;
    formats::StammSatz stamm;
    // A short string: the length byte 7, then the seven characters of "Weiher " with its blank.
    // These 8 bytes go to the start of the record, and the version is set afterwards in its own
    // field.
    std::string_view kopf = "\x07Weiher ";
    std::copy(kopf.begin(), kopf.end(), stamm.bytes.begin());
    stamm.set_version(version);
    // Replaces the empty master file by one holding exactly this record.
    Write(folder + "/" + std::string(formats::stamm_datei),
          std::string(stamm.bytes.begin(), stamm.bytes.end()));
  }

  // No text source is named, so the build takes texte.tsv from the source folder. The medium stays
  // in the same place, which means a second call meets the result of the first.
  int Build(const std::string& source = "quelle") {
    out_.str("");
    err_.str("");
    return tools::run_medium_build(Path(source), std::nullopt, Path("medium"), out_, err_);
  }

  int Verify() {
    out_.str("");
    err_.str("");
    return tools::run_medium_verify(Path("medium"), out_, err_);
  }

  // Packs the archive of the medium anew with these records as text.txt, and with the
  // program file after it.
  void RepackTexts(const Records& records, std::string_view extra = "") {
    // The extra bytes are added after the encoded records as they are, so that a test can leave a
    // partial record at the end.
    Write("quelle/anders.txt", tools::encode_text_file(records) + std::string(extra));
    const std::string text = std::string(formats::kTextDatei) + "\tanders.txt\n";
    Write("quelle/anders.lst", text + kLies);
    // Writes only the archive in the existing medium. The documents, the data set and the checksum
    // list stay, so a list still there describes the old archive. ASSERT needs a function without
    // a result, and when it fails it leaves only this helper.
    ASSERT_EQ(tools::run_archive_pack(Path("quelle/anders.lst"), Path("medium"), err_), 0)
        << err_.str();
  }

  // Saves the initial set of the medium anew from data files with a master record of
  // the version given.
  void ResaveSet(const std::string& version) {
    // Set number 0 is the initial set TEI00000. What the save prints goes into a stream of its own
    // and does not mix with out_.
    WriteDaten("andere-daten", version);
    std::ostringstream ignored;
    ASSERT_EQ(tools::run_backup_save(0, "", Path("andere-daten"), Path("medium"), ignored, err_), 0)
        << err_.str();
  }

  // The number is what is cut from the end, not what remains, and must not exceed the size of the
  // file.
  void Truncate(const std::string& name, std::size_t bytes_off) {
    fs::resize_file(Path(name), fs::file_size(Path(name)) - bytes_off);
  }

};

TEST_F(MediumFiles, TheDemoBuildsAndVerifies) {
  const std::string demo = Path("demo");
  // The demo folder is built with the shared text source, which is handed over as the second
  // argument.
  ASSERT_EQ(
      tools::run_medium_build(std::string(WX_SOURCE_DIR) + "/data/demo", kTexts, demo, out_, err_),
      0)
      << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_TRUE(HasLine(out_.str(), "  documents: 4 of 4")) << out_.str();
  EXPECT_TRUE(HasLine(out_.str(), "  initial data set TEI00000: 24 files, 37 records, version 3.7"))
      << out_.str();
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(Path("."))) {
    files.push_back(entry.path().filename().string());
  }
  // The build works beside its target, so a folder left over from it would show up here as a
  // further name.
  EXPECT_EQ(std::count(files.begin(), files.end(), "demo"), 1) << "and no staging folder left";
  EXPECT_EQ(files.size(), 2u);  // demo and the source folder of the fixture

  out_.str("");
  err_.str("");
  EXPECT_EQ(tools::run_medium_verify(demo, out_, err_), 0) << err_.str();
  EXPECT_EQ(Lines(out_.str()).size(), 6u) << out_.str();
  EXPECT_TRUE(HasLine(out_.str(), "  w_eiherX.sum: 14 files, every one as listed")) << out_.str();
  EXPECT_EQ(err_.str(), "");
}

TEST_F(MediumFiles, BrokenMediaNameTheirProblem) {
  // Three broken versions of the texts: a whole category gone, one number gone, and one number
  // present with an empty text. Verify has a message of its own for each.
  Records without_k = ShippedTexts();
  std::erase_if(without_k, [](const MessageRecord& r) { return r.category == 'K'; });
  Records without_32 = ShippedTexts();
  std::erase_if(without_32,
                [](const MessageRecord& r) { return r.category == 'I' && r.number == 32; });
  Records empty_32 = ShippedTexts();
  for (MessageRecord& r : empty_32) {
    if (r.category == 'I' && r.number == 32) r.text.clear();
  }
  // The lambdas refer to the records above, which live until the test ends. Each case breaks one
  // thing only, since exactly one line is expected.
  const struct {
    const char* what;
    std::function<void()> damage;
    std::string problem;
  } kCases[] = {
      {"truncated data file", [&] { Truncate("medium/" + std::string(formats::kDatenDatei), 1); },
       "entry 2 (\\WWEIHERIXD\\Lies mich.txt): data file ends in block 1 of 1"},
      {"texts not first",
       [&] {
         EditKatalog("medium", [](formats::Catalog& k) {
           k.eintraege[0].name = "\\WWEIHERIXD\\Lies mich.txt";
         });
       },
       "w_eiherX.000: entry 1 is \"\\WWEIHERIXD\\Lies mich.txt\", not "
       "\\WWEIHERIXD\\TDB\\text.txt: the setup loads its message texts right after writing it"},
      {"no entry in use", [&] { EditKatalog("medium", [](formats::Catalog& k) { k.anzahl = 0; }); },
       "w_eiherX.000: entry 1 is missing or empty, not \\WWEIHERIXD\\TDB\\text.txt: the setup "
       "loads its message texts right after writing it"},
      {"a name outside the program folder",
       [&] {
         EditKatalog("medium",
                     [](formats::Catalog& k) { k.eintraege[1].name = "\\evil-root.txt"; });
       },
       "entry 2 (\\evil-root.txt): not below \\WWEIHERIXD\\"},
      {"six categories", [&] { RepackTexts(without_k); },
       "text.txt: categories EFHITU, the setup needs the seven E F H I K T U in this order; "
       "missing: K"},
      {"a used number missing", [&] { RepackTexts(without_32); }, "text.txt: I 32 missing"},
      {"a used text empty", [&] { RepackTexts(empty_32); }, "text.txt: I 32 empty"},
      {"a partial record", [&] { RepackTexts(ShippedTexts(), "I\x20"); },
       "text.txt: 2 bytes after the last whole record of 94"},
      {"truncated set data", [&] { Truncate("medium/TEI00000.001", 100); },
       "TEI00000: entry 1 (\\WWEIHERIXD\\TEICH\\STAMM.DAT): data file ends in block 1 of 1"},
      {"set without data file", [&] { fs::remove(Path("medium/TEI00000.001")); },
       "TEI00000: data file TEI00000.001 missing"},
      {"set without master record", [&] { ResaveSet(""); },
       "TEI00000: no master record (STAMM.DAT)"},
  };
  for (const auto& c : kCases) {
    // The build replaces the damaged medium of the case before, including files that case had
    // removed.
    ASSERT_EQ(Build(), 0) << err_.str();
    c.damage();
    // A hand-made medium has no checksum list; with one, each damage is also a difference
    // from the list (AFlippedByteIsFoundByEveryVerify).
    fs::remove(Path("medium/" + std::string(formats::kPruefsummenDatei)));
    EXPECT_EQ(Verify(), 1) << c.what;
    // Comparing the whole list of lines also shows that one fault does not bring further messages
    // after it.
    EXPECT_EQ(Lines(err_.str()), std::vector<std::string>{c.problem}) << c.what;
    EXPECT_EQ(out_.str(), "") << c.what;
  }
}

TEST_F(MediumFiles, EveryProblemIsListed) {
  ASSERT_EQ(Build(), 0) << err_.str();
  Records without_k = ShippedTexts();
  std::erase_if(without_k, [](const MessageRecord& r) { return r.category == 'K'; });
  // The texts have to be repacked before the data file is cut, because packing writes that file
  // anew.
  RepackTexts(without_k);
  Truncate("medium/" + std::string(formats::kDatenDatei), 1);
  Truncate("medium/TEI00000.001", 100);
  fs::remove(Path("medium/WEIHERIX-Handbuch.pdf"));
  EXPECT_EQ(Verify(), 1);
  // The lines come in a fixed order: documents, archive, texts, data set, then the comparison with
  // the checksum list. The missing handbook appears twice, first as a warning because the setup
  // could do without it, then as an error because the list names it. The set file had 16384 bytes,
  // less 100 gives 16284.
  EXPECT_EQ(Lines(err_.str()),
            (std::vector<std::string>{
                "warning: WEIHERIX-Handbuch.pdf missing: the setup installs only the documents "
                "it finds",
                "entry 2 (\\WWEIHERIXD\\Lies mich.txt): data file ends in block 1 of 1",
                "text.txt: categories EFHITU, the setup needs the seven E F H I K T U in this "
                "order; missing: K",
                "TEI00000: entry 1 (\\WWEIHERIXD\\TEICH\\STAMM.DAT): data file ends in block 1 "
                "of 1",
                // The archive's entries after its error are not compared with the list.
                "TEI00000.001: 16284 bytes, the checksum list says 16384",
                "WEIHERIX-Handbuch.pdf: in w_eiherX.sum, but missing"}));
}

TEST_F(MediumFiles, WarningsLeaveAMediumGood) {
  // The document is missing before the build, so the checksum list does not name it either. That
  // is why only the warning remains, unlike for a document removed from a finished medium.
  fs::remove(Path("quelle/dokumente/Struktur des Kontenrahmens.pdf"));
  WriteDaten("quelle/daten", std::string(formats::kVorgaengerVersion));
  ASSERT_EQ(Build(), 0) << err_.str();
  EXPECT_EQ(Verify(), 0);
  EXPECT_EQ(Lines(err_.str()),
            (std::vector<std::string>{
                "warning: Struktur des Kontenrahmens.pdf missing: the setup installs only the "
                "documents it finds",
                "warning: TEI00000: master record of version \"3.6\", not 3.7"}));
  EXPECT_TRUE(HasLine(out_.str(), "  documents: 3 of 4")) << out_.str();
}

TEST_F(MediumFiles, AFailedBuildLeavesTheMediumAsItWas) {
  ASSERT_EQ(Build(), 0) << err_.str();
  // A file the build does not make itself; it has to survive every failed build.
  Write("medium/setup.exe", "MZ");
  const std::string katalog =
      *platform::host::read_whole_file(Path("medium/" + std::string(formats::kKatalogDatei)));
  const struct {
    const char* what;
    std::function<void()> damage;
    std::string message;
  } kCases[] = {
      {"no list", [&] { fs::remove(Path("quelle/archiv.lst")); },
       Path("quelle/archiv.lst") + ": no such file"},
      {"a missing source",
       [&] { Write("quelle/archiv.lst", kLies + "\\WWEIHERIXD\\x\tfehlt.txt\n"); },
       Path("quelle/archiv.lst") + ":2: source " + Path("quelle/fehlt.txt") + ": no such file"},
      {"a bad text source", [&] { Write("quelle/texte.tsv", "E\t1\tnur E\n"); },
       Path("quelle/texte.tsv") + ": category F missing"},
      {"no master data file", [&] { fs::remove(Path("quelle/daten/STAMM.DAT")); },
       "STAMM.DAT missing"},
      {"a master record the check refuses", [&] { WriteDaten("quelle/daten", ""); },
       "TEI00000: no master record (STAMM.DAT)"},
  };
  for (const auto& c : kCases) {
    // Restores the source only. The medium is the one built at the start, and no case may change
    // it.
    MakeSource();
    c.damage();
    EXPECT_EQ(Build(), 1) << c.what;
    // Has to be read before Verify runs, since Verify empties err_.
    EXPECT_TRUE(HasLine(err_.str(), c.message)) << c.what << ":\n" << err_.str();
    EXPECT_TRUE(HasLine(err_.str(), "no medium written")) << c.what;
    EXPECT_EQ(Verify(), 0) << c.what << ": " << err_.str();
    // A medium that verifies could still be a new one, so the bytes of the catalog are compared
    // too.
    EXPECT_EQ(*platform::host::read_whole_file(Path("medium/" + std::string(formats::kKatalogDatei))),
              katalog)
        << c.what;
    EXPECT_TRUE(fs::exists(Path("medium/setup.exe"))) << c.what;
  }
}

TEST_F(MediumFiles, ANewMediumReplacesAllOfTheOldOne) {
  ASSERT_EQ(Build(), 0) << err_.str();
  Write("medium/setup.exe", "MZ");
  // The second build has neither a data set nor the handbook. Their files from the first build
  // must go, or the new medium would install old data.
  fs::remove_all(Path("quelle/daten"));
  fs::remove(Path("quelle/dokumente/WEIHERIX-Handbuch.pdf"));
  ASSERT_EQ(Build(), 0) << err_.str();
  EXPECT_TRUE(HasLine(out_.str(), "  initial data set: none, the setup installs no data"));
  for (const char* gone : {"TEI00000.W01", "TEI00000.001", "WEIHERIX-Handbuch.pdf"}) {
    EXPECT_FALSE(fs::exists(Path("medium/") + gone)) << gone;
  }
  // What the build did not make is kept, even though the rest is replaced.
  EXPECT_TRUE(fs::exists(Path("medium/setup.exe")));
}

TEST_F(MediumFiles, WithoutTextSourceTheListTakesAReadyTextFile) {
  fs::remove(Path("quelle/texte.tsv"));
  // The list still names text.txt on its first line, and without the text source that is an
  // ordinary file that has to exist.
  EXPECT_EQ(Build(), 1);
  EXPECT_TRUE(HasLine(err_.str(), Path("quelle/archiv.lst") + ":1: source " +
                                      Path("quelle/text.txt") + ": no such file"))
      << err_.str();
  Write("quelle/text.txt", tools::encode_text_file(ShippedTexts()));
  EXPECT_EQ(Build(), 0) << err_.str();
}

TEST_F(MediumFiles, AnotherTextSourceByOption) {
  // Holds category E only, so F is the first one missing. The folder "quelle" has a good
  // texte.tsv, and the failure shows that the option goes before it.
  Write("texte.tsv", "E\t1\tnur E\n");
  EXPECT_EQ(tools::run_medium_build(Path("quelle"), Path("texte.tsv"), Path("medium"), out_, err_),
            1);
  EXPECT_TRUE(HasLine(err_.str(), Path("texte.tsv") + ": category F missing")) << err_.str();
  EXPECT_FALSE(fs::exists(Path("medium")));
}

TEST(TextFileProblems, TheSetupsLoadRules) {
  // The smallest set of texts with all seven categories in the required order, one record each;
  // the cases add to a copy of it.
  const Records seven = {{'E', 1, "e"}, {'F', 1, "f"}, {'H', 1, "h"}, {'I', 1, "i"},
                         {'K', 1, "k"}, {'T', 1, "t"}, {'U', 1, "u"}};
  // Copies the seven records and inserts more before index `at`; 7 is the end, 0 is before the E
  // record.
  auto with = [&](std::size_t at, const Records& more) {
    Records r = seven;
    r.insert(r.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
    return r;
  };
  using Used = std::vector<formats::UsedText>;
  const Used e1_u1 = {{'E', 1}, {'U', 1}};
  const Used e5 = {{'E', 5}};
  // With the seven basic records, 4993 more make 5000, which is allowed, and 4994 make 5001. A
  // number is looked for only in the first block of its letter: an E 5 inserted after F is not
  // found, and an A 5 beside E 1 does not stand for E 5. Of two records with the same number the
  // first counts, so an empty one hides the filled one behind it.
  const struct {
    const char* what;
    Records records;
    Used used;
    std::vector<std::string> problems;
  } kCases[] = {
      {"seven categories", seven, e1_u1, {}},
      {"an eighth",
       with(7, {{'V', 1, "v"}}),
       e1_u1,
       {"categories EFHIKTUV, the setup needs the seven E F H I K T U in this order"}},
      {"none",
       {},
       e1_u1,
       {"categories none, the setup needs the seven E F H I K T U in this order; "
        "missing: E F H I K T U"}},
      {"5000 records", with(0, Records(4993, {'E', 2, "x"})), e1_u1, {}},
      {"5001 records",
       with(0, Records(4994, {'E', 2, "x"})),
       e1_u1,
       {"5001 records, at most 5000"}},
      {"a number not there", seven, e5, {"E 5 missing"}},
      {"a letter back in another block", with(2, {{'E', 5, "x"}}), e5, {"E 5 missing"}},
      {"another letter in the block", with(1, {{'A', 5, "x"}}), e5, {"E 5 missing"}},
      {"the first of a number counts", with(0, {{'E', 5, ""}, {'E', 5, "x"}}), e5, {"E 5 empty"}},
      {"found", with(0, {{'E', 5, "x"}}), e5, {}},
  };
  for (const auto& c : kCases) {
    // The check works on the bytes of a text file, so the records are encoded first. An empty list
    // of problems means that the setup could load the file.
    EXPECT_EQ(tools::text_file_problems(tools::encode_text_file(c.records), c.used), c.problems)
        << c.what;
  }
}

TEST_F(MediumFiles, ToolExitCodes) {
  const std::string medium = Path("medium");
  // The first run builds the medium for all the others. The later build with a missing text source
  // fails with 1 and leaves it in place, which is why the verify after the loop still succeeds.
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
  // Opened for reading and writing, so nothing else in the file changes. The position must lie
  // inside the file.
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekg(static_cast<std::streamoff>(at));
  // The exclusive or turns exactly one bit, so the byte is certain to change, and a second call at
  // the same place restores it.
  const char c = static_cast<char>(f.get() ^ 0x20);
  // Reading moved the position on by one, and a file stream needs a seek between reading and
  // writing.
  f.seekp(static_cast<std::streamoff>(at));
  f.put(c);
}

TEST_F(MediumFiles, TheBuildListsEveryFileWithItsChecksum) {
  ASSERT_EQ(Build(), 0) << err_.str();
  const std::string text = Read("medium/" + std::string(formats::kPruefsummenDatei));
  const formats::ChecksumListRead read = formats::decode_checksum_list(text);
  // Stops the test before the list is used if the text could not be decoded; the error is looked
  // at only in that case.
  ASSERT_TRUE(read.list) << read.error()->text;
  std::vector<std::string> names;
  for (const formats::ChecksumEntry& e : read.list->entries) {
    names.push_back(std::to_string(e.eintrag) + " " + cp1252::to_utf8(e.name));
  }
  // Files of the archive carry their entry number and come first, then the documents and the two
  // files of the data set, all with number 0.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "1 \\WWEIHERIXD\\TDB\\text.txt", "2 \\WWEIHERIXD\\Lies mich.txt",
                       "0 WEIHERIX-Handbuch.pdf", "0 Informationen zu WEIHERIX-Demo.pdf",
                       "0 Ratgeber für Vereinsbuchführung.pdf", "0 Struktur des Kontenrahmens.pdf",
                       "0 TEI00000.W01", "0 TEI00000.001"}));
  const std::string lies = "Willkommen bei WEIHERIX.\n";
  // The length is that of the installed file, without the length bytes that precede its block in
  // the data file.
  EXPECT_EQ(read.list->archive_entry(2)->length, lies.size());
  EXPECT_EQ(read.list->archive_entry(2)->sum, formats::checksum_of(formats::as_bytes(lies)));
  const std::string set = Read("medium/TEI00000.001");
  EXPECT_EQ(read.list->medium_file("TEI00000.001")->sum, formats::checksum_of(formats::as_bytes(set)));
  EXPECT_EQ(Verify(), 0) << err_.str();
  // Two archive entries, four documents and two set files make the 8.
  EXPECT_TRUE(HasLine(out_.str(), "  w_eiherX.sum: 8 files, every one as listed")) << out_.str();
}

// One flipped byte anywhere is found by every check that reads the file, each naming it.
TEST_F(MediumFiles, AFlippedByteIsFoundByEveryVerify) {
  ASSERT_EQ(Build(), 0) << err_.str();
  const std::string data = Path("medium/" + std::string(formats::kDatenDatei));
  const std::string lies = "Willkommen bei WEIHERIX.\n";
  // The last block ends in "X.\n", so the third byte from the end is the "X", which becomes "x".
  // No length is touched, and only the checksum can tell.
  FlipByte(data, fs::file_size(data) - 3);  // inside the last entry, Lies mich.txt
  FlipByte(Path("medium/TEI00000.W01"), 10);
  FlipByte(Path("medium/Struktur des Kontenrahmens.pdf"), 0);
  const std::string entry = "entry 2 (\\WWEIHERIXD\\Lies mich.txt): checksum differs from the checksum list";
  const std::string document = "Struktur des Kontenrahmens.pdf: checksum differs from the checksum list";
  const std::string header = "TEI00000.W01: checksum differs from the checksum list";
  EXPECT_EQ(Verify(), 1);
  for (const std::string& line : {entry, document, header}) {
    EXPECT_TRUE(HasLine(err_.str(), line)) << line << "\n" << err_.str();
  }
  // Each of these commands reads its own part of the medium and reports just the fault in it,
  // although two other files are damaged as well.
  const struct {
    std::string command;
    std::string line;
  } kVerifies[] = {
      {"archive verify", entry},
      {"backup verify", header},
  };
  for (const auto& v : kVerifies) {
    EXPECT_EQ(Run(v.command + " " + Path("medium")), 1) << v.command;
    EXPECT_EQ(Lines(Read("stderr")), std::vector<std::string>{v.line}) << v.command;
  }
}

TEST_F(MediumFiles, ListProblemsAreProblemsOfTheMedium) {
  ASSERT_EQ(Build(), 0) << err_.str();
  const std::string list = "medium/" + std::string(formats::kPruefsummenDatei);
  const std::string good = Read(list);
  struct Fall {
    std::string text;
    std::vector<std::string> problems;
  };
  // The search includes the line end before "2" and the tab after it, so it finds the line of
  // entry 2 and not a digit elsewhere. The text reaches from there to the end of the list.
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
  // Without a list there is nothing to compare, and all three verify commands accept the medium.
  fs::remove(Path(list));
  out_.str("");
  EXPECT_EQ(Verify(), 0) << "a medium without a list is checked as before";
  EXPECT_TRUE(HasLine(out_.str(), "  checksum list: none, the setup checks nothing")) << out_.str();
  EXPECT_EQ(Run("archive verify " + Path("medium")), 0);
  EXPECT_EQ(Run("backup verify " + Path("medium")), 0);
}

// The dry run: the setup's own code installs the medium onto scratch drives.
TEST_F(MediumFiles, SimulateInstallsTheMediumAndTellsWhatTheUserSaw) {
  ASSERT_EQ(Build(), 0) << err_.str();
  ASSERT_EQ(Run("medium simulate " + Path("medium")), 0) << Read("stderr") << Read("stdout");
  const std::vector<std::string> lines = Lines(Read("stdout"));
  // Takes the lines before the result line, one for each window. If that line is missing, find
  // returns the end, all lines are taken, and the count below fails.
  const std::vector<std::string> windows(lines.begin(),
                                         std::find(lines.begin(), lines.end(), "result: installed, exit code 0"));
  // Has to stop the test here, since the lines are then read by index.
  ASSERT_EQ(windows.size(), 5u) << Read("stdout");
  EXPECT_EQ(windows[0], "setupfrm \"Installationsprogramm für WEIHERIX Das Weiherwerk\"");
  EXPECT_TRUE(windows[1].starts_with("datensicherfrm \"")) << windows[1];
  EXPECT_TRUE(windows[2].starts_with("infofrm \"Hinweis  (9415)\" 9415: Die Datensicherung Nr. 0"))
      << windows[2];
  EXPECT_EQ(windows[3],
            "infofrm \"Hinweis  (32)\" 32: Die Installation wurde erfolgreich abgeschlossen. Viel "
            "Erfolg mit WEIHERIX!");
  EXPECT_EQ(windows[4], "endebildfrm \"Installationsprogramm für WEIHERIX Das Weiherwerk\"");
  // The listing shows a folder with a backslash at its end and a file with its size. The 25 is the
  // length of the text in lies.txt with its line end; the other sizes are read from the medium, so
  // the copies must be complete.
  for (const std::string& entry :
       {std::string("D:\\WWEIHERIXD\\"), std::string("D:\\WWEIHERIXD\\Lies mich.txt 25"),
        "D:\\WWEIHERIXD\\Ratgeber für Vereinsbuchführung.pdf " +
            std::to_string(fs::file_size(Path("medium/Ratgeber für Vereinsbuchführung.pdf"))),
        "C:\\WSICH-WEIHERIXD\\TEI00000.W01 " + std::to_string(fs::file_size(Path("medium/TEI00000.W01")))}) {
    EXPECT_TRUE(HasLine(Read("stdout"), entry)) << entry;
  }
}

TEST_F(MediumFiles, SimulateRefusesADamagedMedium) {
  ASSERT_EQ(Build(), 0) << err_.str();
  const std::string data = Path("medium/" + std::string(formats::kDatenDatei));
  // The contents of entry 1 begin at byte 2, behind the length of the block, so this is byte 98 of
  // the text file.
  FlipByte(data, 100);  // inside the text file, entry 1
  EXPECT_EQ(Run("medium simulate --json " + Path("medium")), 1);
  const std::string json = Read("stdout");
  EXPECT_NE(json.find("\"success\": false"), std::string::npos) << json;
  // A backslash is doubled once for JSON and again for C++, so four of them here stand for one in
  // the message.
  EXPECT_NE(json.find("{\"window\": \"messagebox\", \"caption\": \"WEIHERIX-Setup\", \"number\": null, "
                      "\"text\": \"Probleme bei der Installation;Fehler :7/23\\\\WWEIHERIXD\\\\TDB\\\\text.txt "
                      "Bitte wenden Sie sich an VESKAN\"}"),
            std::string::npos)
      << json;
  EXPECT_EQ(json.find("text.txt\", \"folder\": false"), std::string::npos) << "the damaged file is gone";
}

TEST_F(MediumFiles, SimulateOptions) {
  ASSERT_EQ(Build(), 0) << err_.str();
  const std::string medium = Path("medium");
  // The tool's exit code is not the setup's: the setup may end with 0 without having installed,
  // and the tool then returns 1. A command line that makes no sense gives 2. The largest number
  // taken for --free is 2^63 - 1, the highest signed 64-bit value. An empty line means that only
  // the exit code is compared.
  const struct {
    std::string args;
    int exit_code;
    std::string line;  // a line of its output
  } kCases[] = {
      // Too little room on D: for the setup to begin.
      {"--free 1000000 " + medium, 1, "result: not installed, exit code 0"},
      // An earlier installation of version 3.6 whose data the setup converts.
      {"--data " + Path("alt") + " " + medium, 0, "result: installed, exit code 0"},
      {"--answer setupfrm " + medium, 2, ""},
      // No drive reports more; one more is no number of bytes, not an endless drive.
      {"--free 9223372036854775807 " + medium, 0, "result: installed, exit code 0"},
      {"--free 9223372036854775808 " + medium, 2, ""},
      {"--answer infofrm=button_nein " + medium, 1,
       "result: stopped: the run stopped: infofrm has no control button_nein"},
      // A window the setup never shows: the answer would never be given.
      {"--answer frage=button_nein " + medium, 2, ""},
      {Path("fehlt"), 1, ""},
      {"", 2, ""},
  };
  // Written once before the loop; the case with --data takes it as the data of the older
  // installation.
  WriteDaten("alt", std::string(formats::kVorgaengerVersion));
  for (const auto& c : kCases) {
    EXPECT_EQ(Run("medium simulate " + c.args), c.exit_code) << c.args << Read("stderr");
    if (!c.line.empty()) {
      EXPECT_TRUE(HasLine(Read("stdout"), c.line)) << c.args << Read("stdout");
    }
  }
}

// What medium verify says of a medium the setup installs, or refuses, as medium simulate
// shows by running the setup's own code on it: an error only where the setup stops.
TEST_F(MediumFiles, VerifyRefusesWhatTheSetupRefusesAndNothingElse) {
  const std::string list = "medium/" + std::string(formats::kPruefsummenDatei);
  const std::string handbuch = "medium/" + cp1252::to_utf8(formats::dokumente()[0]);
  // As many digits as a 128-bit checksum has in hexadecimal. The lines that use it name files that
  // are not compared.
  const std::string zero(32, '0');
  struct Fall {
    std::string what;
    std::function<void()> change;
    int exit_code;                    // of verify and of simulate alike
    std::vector<std::string> errors;  // verify's lines on stderr
  };
  // A line of the list has four fields parted by tabs: number, length, checksum and name, with "-"
  // as the number of a file outside the archive. A change of letter case or a line too many must
  // not fail the medium, while a listed document that is missing or differs must.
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
    // A build keeps files it did not make, so a file renamed by the case before might otherwise
    // stay beside the new one.
    fs::remove_all(Path("medium"));
    ASSERT_EQ(Build(), 0) << err_.str();
    f.change();
    EXPECT_EQ(Verify(), f.exit_code) << f.what << "\n" << err_.str();
    EXPECT_EQ(Lines(err_.str()), f.errors) << f.what;
    if (f.exit_code == 0) {
      // Documents are counted as present also when their names differ in letter case.
      EXPECT_TRUE(HasLine(out_.str(), "  documents: 4 of 4")) << f.what << "\n" << out_.str();
    }
    // The same exit code is expected from both commands. If the setup's behaviour changes, this
    // comparison shows that verify has to follow.
    EXPECT_EQ(Run("medium simulate " + Path("medium")), f.exit_code) << f.what << Read("stdout");
  }
}

// medium simulate where the ground is hostile: a pipe in place of a document, no folder
// for its scratch drives, a stop from outside. Whichever way it ends, it ends by itself,
// and its scratch folder is gone.
class SimulateEnds : public MediumFiles {
 protected:
  SimulateEnds() {
    fs::create_directories(Path("tmp"));
    // ASSERT cannot be used in a constructor because it returns from the function, so a failed
    // build is only noted here.
    EXPECT_EQ(Build(), 0) << err_.str();
    const std::string handbuch = Path("medium/" + cp1252::to_utf8(formats::dokumente()[0]));
    // mkfifo fails if the name is taken, so the document has to go first. Nobody writes to the
    // pipe, and a plain open for reading would wait for ever.
    fs::remove(handbuch);
    EXPECT_EQ(::mkfifo(handbuch.c_str(), 0644), 0);
  }

  // medium simulate of the medium with TMPDIR as given, killed when it has not ended
  // within a minute; its exit code.
  int Simulate(const std::string& tmpdir) {
    // The shell sets TMPDIR for this command alone. Input comes from /dev/null, so the tool cannot
    // wait for the keyboard.
    const std::string command = "TMPDIR=" + tmpdir + " timeout -s KILL 60 " +
                                std::string(WX_MEDIUM_EXE) + " medium simulate " + Path("medium") +
                                " >" + Path("stdout") + " 2>" + Path("stderr") + " </dev/null";
    const int status = std::system(command.c_str());
    // A run that had to be killed does not give the 0 or 1 of a run that ended by itself, so a
    // hang makes the comparison fail.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // What the runs left in their TMPDIR.
  std::vector<std::string> LeftBehind() {
    // The folder "tmp" is used by nothing but these runs, so any name found in it is a scratch
    // folder.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Path("tmp"))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Waits, with a generous bound, until the condition holds.
  static bool Eventually(const std::function<bool()>& condition) {
    // 6000 rounds with a pause of 10 milliseconds make about one minute; the wait ends as soon as
    // the condition holds.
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
  // Overwrites the files "stdout" and "stderr", so the output of the simulation has to be checked
  // before.
  ASSERT_EQ(Run("medium verify " + Path("medium")), 1);
  EXPECT_EQ(
      Lines(Read("stderr")),
      std::vector<std::string>{"WEIHERIX-Handbuch.pdf: not a file, the setup cannot copy it"});
}

TEST_F(SimulateEnds, WithoutATemporaryFolderItSaysSo) {
  // The folder does not exist, so the run ends before any window is shown and nothing reaches
  // stdout.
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
    // The write end is set not to wait, so a write into the full pipe fails and ends the loop.
    // Afterwards the flag is taken back: the child shares it through its copy of the end, and its
    // own writes would fail instead of waiting.
    while (::write(pipe_ends[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(pipe_ends[1], F_SETFL, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    // The child needs only the write end; the read end stays with the test.
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t stops, none;
    sigemptyset(&none);
    sigemptyset(&stops);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
    // A signal that is ignored stays ignored in a started program, as SIGINT may be when the tests
    // run in the background. The child gets the default action for all three.
    posix_spawnattr_setsigdefault(&attributes, &stops);
    // A blocked signal would stay pending and never reach the tool, so the child starts with none
    // blocked.
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without these flags the two settings above have no effect.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // The argument arrays need pointers to writable characters, so the texts are kept in strings
    // that outlive the call. The environment of the child consists of TMPDIR alone.
    std::string exe = WX_MEDIUM_EXE, medium_arg = "medium", simulate = "simulate",
                medium = Path("medium"), tmpdir = "TMPDIR=" + Path("tmp");
    char* argv[] = {exe.data(), medium_arg.data(), simulate.data(), medium.data(), nullptr};
    char* envp[] = {tmpdir.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, &attributes, argv, envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe_ends[1]);
    // The stop is sent only once the scratch folder exists; sent earlier, it would prove nothing
    // about its removal.
    EXPECT_TRUE(Eventually([&] { return !LeftBehind().empty(); })) << "no scratch folder";
    ::kill(pid, stop);
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child runs and its number once it has ended. The
    // read end is still open here: closing it sooner would end the waiting write with SIGPIPE and
    // hide how the tool answers the stop.
    const bool ended = Eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    // A child that ignores the stop is killed and collected, so that neither the test hangs nor a
    // process is left behind.
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    ::close(pipe_ends[0]);
    EXPECT_TRUE(ended) << "signal " << stop << ": did not end";
    // The tool has to end by the signal itself and not with an exit code, so that its caller can
    // see that it was stopped.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop) << stop << ": status " << status;
    EXPECT_EQ(LeftBehind(), std::vector<std::string>{}) << "signal " << stop;
    // A folder left by this signal would satisfy the wait for a scratch folder in the next round
    // at once, so it is removed even after a failure.
    for (const std::string& name : LeftBehind()) fs::remove_all(Path("tmp/" + name));
  }
}

}  // namespace
