/*
 * Builds media from a source folder, damages the medium or its source in a chosen way, and
 * compares exit codes, files and reported lines with what is expected. Build and Verify both
 * report through err_ and summary_, so what a test wants to know of one run it must read before
 * the next. A problem gives exit code 1, while warnings alone leave it 0. The tables whose rows do
 * damage run in one folder, so each round first restores what the last one broke, by a new build
 * or a new source. The load rules of the message texts are tested apart, on records encoded in
 * memory.
 */
#include "medium/medium_check.h"

#include <gtest/gtest.h>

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
#include "support/medium_files.h"
#include "support/pe_program.h"
#include "text/cp1252.h"

namespace {

TEST_F(MediumFiles, TheDemoBuildsAndVerifies) {
  const std::string demo = Path("demo");
  ASSERT_EQ(Build(std::string(WX_SOURCE_DIR) + "/data/demo", platform::host::path_from_utf8(kTexts),
                  "demo"),
            0)
      << err_.str();
  EXPECT_EQ(err_.str(), "");
  // These lines come from the build; the Verify further down reports its own through the same
  // summary_, so they have to be checked here.
  EXPECT_TRUE(HasLine(summary_, "documents: 4 of 4")) << Joined(summary_);
  EXPECT_TRUE(HasLine(summary_, "initial data set TEI00000: 24 files, 37 records, version 3.7"))
      << Joined(summary_);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(Host("."))) {
    files.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(std::count(files.begin(), files.end(), "demo"), 1) << "and no staging folder left";
  EXPECT_EQ(files.size(), 2u);  // demo and the source folder of the fixture

  EXPECT_EQ(Verify("demo"), 0) << err_.str();
  // The exact count means that a line added to or dropped from the check's summary fails here,
  // even if the lines looked for by name are still right.
  EXPECT_EQ(summary_.size(), 5u) << Joined(summary_);
  EXPECT_TRUE(HasLine(summary_, "w_eiherX.sum: 14 files, every one as listed")) << Joined(summary_);
  EXPECT_EQ(err_.str(), "");
}

// Each row breaks one thing and expects exactly one line for it, so a damage that also set off a
// second message would fail the test.
TEST_F(MediumFiles, BrokenMediaNameTheirProblem) {
  // The rows' lambdas hold these record lists by reference, so the lists must live until the loop
  // has ended. Without K the categories read EFHITU, which is what the message quotes.
  Records without_k = ShippedTexts();
  std::erase_if(without_k, [](const MessageRecord& r) { return r.category == 'K'; });
  Records without_32 = ShippedTexts();
  std::erase_if(without_32,
                [](const MessageRecord& r) { return r.category == 'I' && r.number == 32; });
  // The record stays and only its text goes, so the number is still found: this gives "I 32
  // empty", where the list without the record gives "I 32 missing".
  Records empty_32 = ShippedTexts();
  for (MessageRecord& r : empty_32) {
    if (r.category == 'I' && r.number == 32) r.text.clear();
  }
  // Truncate takes the number of bytes to cut off the end, not the new length. One byte off the
  // archive therefore hits its last entry, number 2, and leaves the texts in entry 1 readable. The
  // partial record is two bytes, "I" and a blank, behind whole records of 94 bytes, hence the 2 in
  // its message.
  const struct {
    const char* what;
    std::function<void()> damage;
    std::string problem;
  } kCases[] = {
      {"truncated data file", [&] { Truncate("medium/" + std::string(formats::kDatenDatei), 1); },
       "entry 2 (\\WWEIHERIXD\\Lies mich.txt): data file ends in block 1 of 1"},
      {"texts not first",
       [&] {
         // The catalog's vector counts from 0 and the messages from 1, so index 0 is the "entry 1"
         // of the expected line.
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
         // Entry 2 gets the bad name because entry 1 must stay text.txt; renaming that one would
         // bring the "texts not first" problem instead.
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
  // The build replaces the medium that the row before has damaged, so damages do not add up from
  // row to row.
  for (const auto& c : kCases) {
    ASSERT_EQ(Build(), 0) << err_.str();
    c.damage();
    // A hand-made medium has no checksum list; with one, each damage is also a difference
    // from the list (AFlippedByteIsFoundByEveryVerify).
    fs::remove(Path("medium/" + std::string(formats::kPruefsummenDatei)));
    EXPECT_EQ(Verify(), 1) << c.what;
    // The whole list is compared, not searched, so a further line fails the row as much as a
    // missing one.
    EXPECT_EQ(Lines(err_.str()), std::vector<std::string>{c.problem}) << c.what;
  }
}

// Several damages at once, with the checksum list left in place: the check must go on after its
// first finding and keep this order. The missing manual appears twice, as a warning because the
// setup can do without it, and as a problem because the list names it.
TEST_F(MediumFiles, EveryProblemIsListed) {
  ASSERT_EQ(Build(), 0) << err_.str();
  Records without_k = ShippedTexts();
  std::erase_if(without_k, [](const MessageRecord& r) { return r.category == 'K'; });
  // The texts are repacked before the archive is cut, so that the cut falls on the end of the
  // archive as it will be checked.
  RepackTexts(without_k);
  Truncate("medium/" + std::string(formats::kDatenDatei), 1);
  // The set's data file has 16384 bytes, so cutting 100 leaves the 16284 that the comparison with
  // the list reports.
  Truncate("medium/TEI00000.001", 100);
  fs::remove(Path("medium/WEIHERIX-Handbuch.pdf"));
  EXPECT_EQ(Verify(), 1);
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

// Both faults are in the source before the build, so the checksum list describes the medium as it
// is and adds no problem of its own. What remains is a document fewer and an older master record,
// and neither may change the exit code.
TEST_F(MediumFiles, WarningsLeaveAMediumGood) {
  fs::remove(Path("quelle/dokumente/Struktur des Kontenrahmens.pdf"));
  WriteDaten("quelle/daten", std::string(formats::kVorgaengerVersion));
  ASSERT_EQ(Build(), 0) << err_.str();
  EXPECT_EQ(Verify(), 0);
  EXPECT_EQ(Lines(err_.str()),
            (std::vector<std::string>{
                "warning: Struktur des Kontenrahmens.pdf missing: the setup installs only the "
                "documents it finds",
                "warning: TEI00000: master record of version \"3.6\", not 3.7"}));
  EXPECT_TRUE(HasLine(summary_, "documents: 3 of 4")) << Joined(summary_);
}

// The medium is built once and never again with success, so every failing build in the table meets
// the same old medium, and harm done by one row would still show in the next.
TEST_F(MediumFiles, AFailedBuildLeavesTheMediumAsItWas) {
  ASSERT_EQ(Build(), 0) << err_.str();
  // The build does not make setup.exe; it is put there by hand to see that a failed build keeps
  // such a file too.
  Write("medium/setup.exe", support::pe_program());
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
    // Writes the source anew, as the row before has removed or overwritten a part of it.
    MakeSource();
    c.damage();
    EXPECT_EQ(Build(), 1) << c.what;
    // The build's messages are looked for before Verify runs, which writes to the same err_.
    EXPECT_TRUE(HasLine(err_.str(), c.message)) << c.what << ":\n" << err_.str();
    EXPECT_TRUE(HasLine(err_.str(), "no medium written")) << c.what;
    EXPECT_EQ(Verify(), 0) << c.what << ": " << err_.str();
    // A medium that was wrongly replaced by another good one would pass Verify, so the catalog is
    // also compared byte for byte with the one read before the loop.
    EXPECT_EQ(
        *platform::host::read_whole_file(Path("medium/" + std::string(formats::kKatalogDatei))),
        katalog)
        << c.what;
    EXPECT_TRUE(fs::exists(Path("medium/setup.exe"))) << c.what;
  }
}

TEST_F(MediumFiles, ANewMediumReplacesAllOfTheOldOne) {
  ASSERT_EQ(Build(), 0) << err_.str();
  Write("medium/setup.exe", support::pe_program());
  // The whole data folder goes, which means a medium without an initial set and is allowed. A
  // folder that is there but lacks STAMM.DAT makes the build fail instead.
  fs::remove_all(Path("quelle/daten"));
  fs::remove(Path("quelle/dokumente/WEIHERIX-Handbuch.pdf"));
  ASSERT_EQ(Build(), 0) << err_.str();
  EXPECT_TRUE(HasLine(summary_, "initial data set: none, the setup installs no data"));
  // Files that only the old medium had must be gone, or the new one would seem to carry a data set
  // and a manual that its source no longer has.
  for (const char* gone : {"TEI00000.W01", "TEI00000.001", "WEIHERIX-Handbuch.pdf"}) {
    EXPECT_FALSE(fs::exists(Path("medium/") + gone)) << gone;
  }
  EXPECT_TRUE(fs::exists(Path("medium/setup.exe")));
}

// The first entry of the list takes text.txt as its source. Without texte.tsv to compile it from,
// that file must lie ready in the source folder, already encoded.
TEST_F(MediumFiles, WithoutTextSourceTheListTakesAReadyTextFile) {
  fs::remove(Path("quelle/texte.tsv"));
  EXPECT_EQ(Build(), 1);
  EXPECT_TRUE(HasLine(err_.str(), Path("quelle/archiv.lst") + ":1: source " +
                                      Path("quelle/text.txt") + ": no such file"))
      << err_.str();
  Write("quelle/text.txt", medium::encode_text_file(ShippedTexts()));
  EXPECT_EQ(Build(), 0) << err_.str();
}

// The source folder keeps its own good texte.tsv, so the complaint about category F can only come
// from the file given by the option. As no medium was there before, the failed build must leave
// none.
TEST_F(MediumFiles, AnotherTextSourceByOption) {
  Write("texte.tsv", "E\t1\tnur E\n");
  EXPECT_EQ(Build("quelle", At("texte.tsv")), 1);
  EXPECT_TRUE(HasLine(err_.str(), Path("texte.tsv") + ": category F missing")) << err_.str();
  EXPECT_FALSE(fs::exists(Path("medium")));
}

// The numbers in use are handed in with each row, so the expectations do not depend on which texts
// the setup really uses.
TEST(TextFileProblems, TheSetupsLoadRules) {
  const Records seven = {{'E', 1, "e"}, {'F', 1, "f"}, {'H', 1, "h"}, {'I', 1, "i"},
                         {'K', 1, "k"}, {'T', 1, "t"}, {'U', 1, "u"}};
  // Inserts records before index `at` of a copy of the seven: 0 puts them before E 1, 7 behind U
  // 1. With 4993 more the file holds exactly the 5000 allowed, with 4994 one too many.
  auto with = [&](std::size_t at, const Records& more) {
    Records r = seven;
    r.insert(r.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
    return r;
  };
  using Used = std::vector<formats::UsedText>;
  const Used e1_u1 = {{'E', 1}, {'U', 1}};
  const Used e5 = {{'E', 5}};
  // A number is looked for only in the unbroken run of its letter: with(2, ...) gives E 1, F 1, E
  // 5, H 1, and that E 5 counts as missing because F has ended the run. Of two records with the
  // same number the first decides, even if it is empty and the second is not.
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
    EXPECT_EQ(medium::text_file_problems(medium::encode_text_file(c.records), c.used), c.problems)
        << c.what;
  }
}

TEST_F(MediumFiles, TheBuildListsEveryFileWithItsChecksum) {
  ASSERT_EQ(Build(), 0) << err_.str();
  const std::string text = Read("medium/" + std::string(formats::kPruefsummenDatei));
  const formats::ChecksumListRead read = formats::decode_checksum_list(text);
  // Stops the test here if the list cannot be decoded, since everything below reads its entries.
  ASSERT_TRUE(read.list) << read.error()->text;
  std::vector<std::string> names;
  for (const formats::ChecksumEntry& e : read.list->entries) {
    // Names are kept in CP1252 and turned into UTF-8 to compare with the literals below, which
    // matters for the umlauts in "Ratgeber für Vereinsbuchführung.pdf".
    names.push_back(std::to_string(e.eintrag) + " " + cp1252::to_utf8(e.name));
  }
  // Files inside the archive carry their entry number, counted from 1, and files lying on the
  // medium itself carry 0. The archive's catalog and data file are not listed themselves; the
  // archive is covered by the sums of its entries.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "1 \\WWEIHERIXD\\TDB\\text.txt", "2 \\WWEIHERIXD\\Lies mich.txt",
                       "0 WEIHERIX-Handbuch.pdf", "0 Informationen zu WEIHERIX-Demo.pdf",
                       "0 Ratgeber für Vereinsbuchführung.pdf", "0 Struktur des Kontenrahmens.pdf",
                       "0 TEI00000.W01", "0 TEI00000.001"}));
  const std::string lies = "Willkommen bei WEIHERIX.\n";
  // Length and sum of an archive entry are those of the unpacked file, here the 25 bytes of this
  // text, not of what the archive stores for it.
  EXPECT_EQ(read.list->archive_entry(2)->length, lies.size());
  EXPECT_EQ(read.list->archive_entry(2)->sum, formats::checksum_of(formats::as_bytes(lies)));
  // A file lying on the medium is summed as it stands there, so the set's data file is not
  // unpacked for this.
  const std::string set = Read("medium/TEI00000.001");
  EXPECT_EQ(read.list->medium_file("TEI00000.001")->sum,
            formats::checksum_of(formats::as_bytes(set)));
  EXPECT_EQ(Verify(), 0) << err_.str();
  // Eight is two archive entries, four documents and the two files of the set.
  EXPECT_TRUE(HasLine(summary_, "w_eiherX.sum: 8 files, every one as listed")) << Joined(summary_);
}

// One flipped byte anywhere is found by every check that reads the file, each naming it.
}  // namespace
