/*
 * Saves a folder of 24 data files as a numbered set, then verifies or restores that set, and
 * compares return codes, messages and the files on disk. A set is a header (.W01), a data file of
 * fixed-size blocks (.001) and a checksum list (.SUM). The fixture's Save, Verify and Restore
 * leave problems in err_, other output in out_, and totals in saved_ and restored_. Most damage is
 * done to a finished set, by offset or by editing the decoded header. The checksum list notices
 * more than the structure does, so tests that need only the structure checked remove it first.
 */
#include "medium/backup_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/byte_span.h"
#include "formats/checksums.h"
#include "formats/set_check.h"
#include "formats/sicherung.h"
#include "platform/host/host_files.h"
#include "support/backup_files.h"
#include "support/tree.h"

namespace {

namespace fs = std::filesystem;

TEST_F(BackupFiles, SaveThenRestoreGivesTheFilesBack) {
  ASSERT_EQ(Save(1), 0) << err_.str();
  EXPECT_EQ(saved_.name, "TEI00001");
  EXPECT_EQ(saved_.files, 24u);
  EXPECT_EQ(saved_.records, 463u);
  EXPECT_EQ(saved_.blocks, 10u);
  EXPECT_EQ(err_.str(), "");
  ASSERT_EQ(Restore(1), 0) << err_.str();
  EXPECT_EQ(restored_.name, "TEI00001");
  EXPECT_EQ(restored_.files, 24u);
  EXPECT_EQ(restored_.records, 463u);

  std::size_t files = 0;
  for (const formats::Tdateiinfo& info : formats::datei_tabelle) {
    if (info.name.empty()) continue;
    // The source folder holds this one file under a lower-case name, so the save has to find it
    // whatever its case; it comes back under the name in the table.
    const std::string source = info.name == "FISCH.DAT" ? "fisch.dat" : std::string(info.name);
    std::string expected = Read("daten/" + source);
    // A set keeps 14 bytes of a header record; the rest comes back as zeros.
    if (info.kopfsatz && !expected.empty()) {
      // Only the first record of such a file is treated this way, from byte 14 up to the record
      // length; the records behind it must come back whole.
      std::fill(expected.begin() + 14, expected.begin() + info.satzlaenge, '\0');
    }
    EXPECT_EQ(Read("restored/" + std::string(info.name)), expected) << info.name;
    ++files;
  }
  EXPECT_EQ(files, 24u);
  // Makes sure the source has something other than zeros after byte 14 of its header record. With
  // zeros there, the comparison above could not tell a shortened record from a full one.
  EXPECT_NE(Read("daten/PROTDAT.DAT").substr(14, 240), std::string(240, '\0'));
  // The set's checksum list names each file as it came back, in the order of the set.
  const formats::ChecksumListRead list = formats::decode_checksum_list(Read("sets/TEI00001.SUM"));
  ASSERT_TRUE(list.list);
  ASSERT_EQ(list.list->entries.size(), 24u);
  for (std::size_t i = 0; i < 24; ++i) {
    const formats::ChecksumEntry& e = list.list->entries[i];
    const std::string restored = Read("restored/" + e.name);
    EXPECT_EQ(e.name, formats::datei_tabelle[i].name);
    // Length and checksum are those of the restored bytes, not of the source: for a file with a
    // header record the two differ, because of the zeros.
    EXPECT_EQ(e.length, restored.size()) << e.name;
    EXPECT_EQ(e.sum, formats::checksum_of(formats::as_bytes(restored))) << e.name;
  }
  // Exactly the 24 files: no working folder and no copy of the checksum list stays in the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("restored")), fs::directory_iterator()), 24);
}

TEST_F(BackupFiles, SaveWritesTheHeaderFieldByField) {
  ASSERT_EQ(Save(1), 0) << err_.str();
  const std::string kopf = Read("sets/TEI00001.W01");
  // The entries start at byte 9 and lie 48 bytes apart. The last of the 50 ends with its 47th
  // byte, so the size is 9 + 49 * 48 + 47 = 2408.
  ASSERT_EQ(kopf.size(), 2408u);
  EXPECT_EQ(kopf.substr(0, 9), std::string("\x18\0\0\0\0\0\x04\0\0", 9)) << "24 files, teiler 4";
  // The path is a length byte, 1b for 27, followed by its characters, in a field of 41 bytes.
  EXPECT_EQ(kopf.substr(9, 28), "\x1b\\WWEIHERIXD\\TEICH\\STAMM.DAT");
  // Numbers in the header have the low byte first: fa 2d is 11770, the record length of STAMM.DAT,
  // and 01 00 its one block.
  EXPECT_EQ(kopf.substr(9 + 41, 6), std::string("\0\0\xfa\x2d\x01\0", 6));
  const Tsichkopf k = ReadKopf(1);
  EXPECT_EQ(k.eintrag[10].pfad.view(), "\\WWEIHERIXD\\TEICH\\PROTDAT.DAT");
  EXPECT_EQ(k.eintrag[10].kopfsatz, 1);
  EXPECT_EQ(k.eintrag[10].bloecke, 3);
  EXPECT_EQ(k.eintrag[1].bloecke, 0) << "an empty file has no block";
  EXPECT_EQ(k.eintrag[23].pfad.view(), "\\WWEIHERIXD\\TEICH\\ERRTEXT.DAT");
  EXPECT_EQ(k.eintrag[24].pfad.view(), "");
  // Each block takes its full 16384 bytes in the data file, however little it holds, so the size
  // follows from the block count alone.
  EXPECT_EQ(fs::file_size(Daten(1)), 10u * 16384);
  EXPECT_FALSE(fs::exists(Daten(1) + ".tmp"));
  EXPECT_FALSE(fs::exists(Kopf(1) + ".tmp"));
}

TEST_F(BackupFiles, CounterRules) {
  // A missing counter file counts as 0. The set gets the number after the counter, and the counter
  // is then set to that number, except that 9999 sets it back to 1: after 9998 comes TEI09999, and
  // the save after that is TEI00002.
  const struct {
    bool vorhanden;
    std::int32_t zaehler;
    std::string set;
    std::int32_t danach;
  } kCases[] = {
      {false, 0, "TEI00001", 1},
      {true, 5, "TEI00006", 6},
      {true, 9998, "TEI09999", 1},
  };
  for (const auto& c : kCases) {
    // Each case starts from its own counter or from none, not from the one the save before it has
    // written.
    fs::remove(Path("ss.dat"));
    if (c.vorhanden) WriteCounter({c.zaehler, {1, 2, 3, 4, 5}});
    ASSERT_EQ(Save(std::nullopt, "ss.dat"), 0) << err_.str();
    EXPECT_EQ(saved_.name, c.set);
    EXPECT_TRUE(fs::exists(Path("sets/" + c.set + ".W01"))) << c.set;
    EXPECT_EQ(ReadCounter().zaehler, c.danach) << c.set;
    EXPECT_EQ(ReadCounter().stempel[4], 0) << "the newest stamp";
  }
}

// A save over set 1 whose counter cannot be advanced leaves set 1 as it was, and nothing
// of its own beside it.
TEST_F(BackupFiles, ACounterThatCannotBeWrittenLeavesTheOldSet) {
  ASSERT_EQ(Save(1), 0) << err_.str();
  const support::Tree before = support::snapshot(Path("sets"));
  // With the same data the new set could equal the old one, and the comparison below would not
  // show which of the two is there.
  Write("daten/ARBEIT.DAT", Records(900, 41, 9, 1));
  // There is no ss.dat, so the next number is 1 and the save goes over the existing set. A folder
  // in the place of the counter's working file then makes the last step fail, when the new set has
  // already been written.
  Write("ss.dat.tmp/x", "a folder where the new counter would be written");
  EXPECT_EQ(Save(std::nullopt, "ss.dat"), 1);
  EXPECT_EQ(err_.str(),
            Path("ss.dat") + ": cannot write; TEI00001 is removed again, nothing is saved\n");
  EXPECT_EQ(support::snapshot(Path("sets")), before);
  EXPECT_EQ(Verify(1), 0) << err_.str();
}

TEST_F(BackupFiles, ACounterWithoutASetNameAfterItWritesNothing) {
  // Each value fails for another reason: -1 is below the smallest counter, 65535 would lead to a
  // number past the highest set, and adding 1 to 2147483647 would overflow 32 bits.
  for (const std::int32_t zaehler : {-1, 65535, 2147483647}) {
    WriteCounter({zaehler, {1, 2, 3, 4, 5}});
    const std::string vorher = Read("ss.dat");
    err_.str("");
    EXPECT_EQ(Save(std::nullopt, "ss.dat"), 1) << zaehler;
    EXPECT_EQ(err_.str(), Path("ss.dat") + ": counter " + std::to_string(zaehler) +
                              ", no set number follows it\n");
    EXPECT_FALSE(fs::exists(Path("sets"))) << zaehler;
    // The refusal comes before the first write, so the counter keeps its value and its stamps.
    EXPECT_EQ(Read("ss.dat"), vorher);
  }
}

TEST_F(BackupFiles, ANumberLeavesTheCounterAlone) {
  WriteCounter({41, {1, 2, 3, 4, 5}});
  const std::string vorher = Read("ss.dat");
  // Set 0 can be asked for by number, although the counter never leads to it.
  ASSERT_EQ(Save(0, "ss.dat"), 0) << err_.str();
  EXPECT_EQ(saved_.name, "TEI00000");
  EXPECT_TRUE(fs::exists(Kopf(0)));
  EXPECT_EQ(Read("ss.dat"), vorher);
}

TEST_F(BackupFiles, SaveRefusesAMissingMasterFileAndWritesNoSet) {
  fs::remove(Path("daten/STAMM.DAT"));
  // CHRONIK.DAT is optional and would be created empty by a save that goes through. Both are
  // missing here to show that the required files are checked before an optional one is made.
  fs::remove(Path("daten/CHRONIK.DAT"));
  EXPECT_EQ(Save(std::nullopt, "ss.dat"), 1);
  EXPECT_EQ(err_.str(), "STAMM.DAT missing\n" + Path("daten") + ": no set written\n");
  EXPECT_FALSE(fs::exists(Path("sets")));
  EXPECT_FALSE(fs::exists(Path("ss.dat")));
  EXPECT_FALSE(fs::exists(Path("daten/CHRONIK.DAT"))) << "nothing is changed for a refused save";
}

TEST_F(BackupFiles, SaveOfAFolderWithoutDataFilesNamesItAndWritesNoSet) {
  fs::remove_all(Path("daten"));
  fs::create_directory(Path("daten"));
  Write("daten/notiz.txt", "kein Datenordner");
  EXPECT_EQ(Save(1), 1);
  EXPECT_EQ(err_.str(), Path("daten") + ": none of the 24 data files is there\n" + Path("daten") +
                            ": no set written\n");
  EXPECT_FALSE(fs::exists(Path("sets")));
  // The one entry left is notiz.txt.
  EXPECT_EQ(support::snapshot(Path("daten")).size(), 1u) << "no optional file is created";
}

TEST_F(BackupFiles, MissingOptionalFileIsCreatedAndSavedEmpty) {
  fs::remove(Path("daten/CHRONIK.DAT"));
  ASSERT_EQ(Save(1), 0) << err_.str();
  ASSERT_TRUE(fs::exists(Path("daten/CHRONIK.DAT")));
  EXPECT_EQ(fs::file_size(Path("daten/CHRONIK.DAT")), 0u);
  EXPECT_EQ(ReadKopf(1).eintrag[9].pfad.view(), "\\WWEIHERIXD\\TEICH\\CHRONIK.DAT");
  EXPECT_EQ(ReadKopf(1).eintrag[9].bloecke, 0);
}

TEST_F(BackupFiles, SaveWarnsAboutAnIncompleteLastRecordAndLeavesItOut) {
  // Where names differ by case, the old fisch.dat would stay beside the new file and the save
  // could pick either.
  fs::remove(Host("daten/fisch.dat"));
  // Two records of 45 bytes and 3 bytes over: 93 bytes go in, 90 come back.
  Write("daten/FISCH.DAT", Records(2, 45, 45, 1) + "xyz");
  ASSERT_EQ(Save(1), 0);
  EXPECT_EQ(err_.str(), "warning: FISCH.DAT: 3 bytes after the last whole record are not saved\n");
  ASSERT_EQ(Restore(1), 0) << err_.str();
  EXPECT_EQ(Read("restored/FISCH.DAT"), Records(2, 45, 45, 1));
}

TEST_F(BackupFiles, VerifyAndRestoreRefuseDamagedSets) {
  // In a block, the record count and the length before each record are two bytes with the high
  // byte first: 7f ff is a count of 32767, and 2d fb a length of 11771, one above the record
  // length of STAMM.DAT. BlockOffset counts entries from 1 and blocks from 0. One block too many
  // for entry 5 is reported at entry 24, because the entries take their blocks one after the other
  // and the last one finds none left.
  const struct {
    std::string what;
    std::function<void()> damage;
    std::string error;
  } kCases[] = {
      {"truncated data file", [&] { fs::resize_file(Daten(1), BlockOffset(1, 24, 0) + 100); },
       "entry 24 (\\WWEIHERIXD\\TEICH\\ERRTEXT.DAT): data file ends in block 1 of 1"},
      {"extra block", [&] { std::ofstream(Daten(1), std::ios::app) << std::string(16384, 'x'); },
       "data file: 16384 bytes after the last block"},
      {"k too large", [&] { Corrupt(Daten(1), BlockOffset(1, 11, 1), "\x7f\xff"); },
       "entry 11 (\\WWEIHERIXD\\TEICH\\PROTDAT.DAT): block 2 of 3 damaged"},
      {"L above satzlaenge", [&] { Corrupt(Daten(1), BlockOffset(1, 1, 0) + 2, "\x2d\xfb"); },
       "entry 1 (\\WWEIHERIXD\\TEICH\\STAMM.DAT): block 1 of 1 damaged"},
      {"satzlaenge 0", [&] { EditKopf(1, [](Tsichkopf& k) { k.eintrag[4].satzlaenge = 0; }); },
       "entry 5 (\\WWEIHERIXD\\TEICH\\ARBEIT.DAT): record length 0, not 1 to 64512"},
      {"satzlaenge 64513",
       [&] { EditKopf(1, [](Tsichkopf& k) { k.eintrag[4].satzlaenge = 64513; }); },
       "entry 5 (\\WWEIHERIXD\\TEICH\\ARBEIT.DAT): record length 64513, not 1 to 64512"},
      {"teiler 0", [&] { EditKopf(1, [](Tsichkopf& k) { k.teiler = 0; }); }, "teiler 0"},
      {"anzahl 51", [&] { EditKopf(1, [](Tsichkopf& k) { k.anzahl = 51; }); },
       "51 files, at most 50"},
      {"bad path",
       [&] { EditKopf(1, [](Tsichkopf& k) { k.eintrag[2].pfad = "\\WWEIHERIXD\\FUTTER.DAT"; }); },
       "entry 3 (\\WWEIHERIXD\\FUTTER.DAT): not in the data folder"},
      {"path with a folder",
       [&] { EditKopf(1, [](Tsichkopf& k) { k.eintrag[2].pfad = "\\WWEIHERIXD\\TEICH\\A\\B"; }); },
       "entry 3 (\\WWEIHERIXD\\TEICH\\A\\B): not a plain file name"},
      {"a file twice",
       [&] {
         // Only the case differs from entry 1. Under Windows both name one file, and the second
         // would overwrite the first.
         EditKopf(1, [](Tsichkopf& k) { k.eintrag[2].pfad = "\\WWEIHERIXD\\TEICH\\stamm.dat"; });
       },
       "entry 3 (\\WWEIHERIXD\\TEICH\\stamm.dat): the same file as entry 1"},
      {"more blocks in the header",
       [&] { EditKopf(1, [](Tsichkopf& k) { k.eintrag[4].bloecke += 1; }); },
       "entry 24 (\\WWEIHERIXD\\TEICH\\ERRTEXT.DAT): data file ends in block 1 of 1"},
      {"short header", [&] { fs::resize_file(Kopf(1), 2407); },
       "header file: 2407 bytes, a header has 2408"},
      {"long header", [&] { fs::resize_file(Kopf(1), 2409); },
       "header file: 2409 bytes, a header has 2408"},
      {"path length byte 41", [&] { Corrupt(Kopf(1), 9 + 48, "\x29"); },
       "entry 2 (\\WWEIHERIXD\\TEICH\\SAMMR.DAT\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
       "\\x00\\x00\\x00\\x00): path length 41, at most 40"},
      {"NUL in a name",
       [&] {
         EditKopf(1, [](Tsichkopf& k) {
           // The length 28 is given because the literal would otherwise end at the NUL and leave a
           // shorter, harmless name.
           k.eintrag[3].pfad = std::string("\\WWEIHERIXD\\TEICH\\FISCH\0.DAT", 28);
         });
       },
       "entry 4 (\\WWEIHERIXD\\TEICH\\FISCH\\x00.DAT): a NUL byte in the name"},
  };
  for (const auto& c : kCases) {
    // Saving over set 1 rewrites all its files, so the damage of the case before is gone.
    ASSERT_EQ(Save(1), 0) << err_.str();
    c.damage();
    EXPECT_EQ(Verify(1), 1) << c.what;
    // The set has its checksum list throughout, yet only the fault in the structure is named: one
    // line, and the same from verify and restore.
    EXPECT_EQ(err_.str(), "TEI00001: " + c.error + "\n") << c.what;
    EXPECT_EQ(out_.str(), "") << c.what;
    EXPECT_EQ(Restore(1), 1) << c.what;
    EXPECT_EQ(err_.str(), "TEI00001: " + c.error + "\n") << c.what;
    EXPECT_FALSE(fs::exists(Path("restored"))) << c.what;
  }
}

// What the check of the blocks cannot see, the set's checksum list shows: a flipped bit in
// the header, in a block's record count, in a stored length or in a record passes the
// structure, and with the list it is damage that verify names and a restore places nothing
// of. Without the list, verify says that it checked the structure only.
TEST_F(BackupFiles, TheChecksumListRefusesFlippedBits) {
  const std::string stamm = "entry 1 (\\WWEIHERIXD\\TEICH\\STAMM.DAT): ";
  const std::string arbeit = "entry 5 (\\WWEIHERIXD\\TEICH\\ARBEIT.DAT): ";
  // Each flip changes the lowest bit of one byte. The record length of ARBEIT.DAT goes from 41 to
  // 40, so its 300 records give 12000 bytes and not 12300. In the name, H becomes I. The count's
  // high byte turns 1 record into 257, and 257 * 11770 is 3024890. The 300 records of ARBEIT.DAT
  // take 13 bytes each in the block, so 299 * 13 leads to the last one; a wrong length there
  // shifts no record behind it.
  const struct {
    std::string what;
    std::function<void()> flip;
    std::string error;
  } kCases[] = {
      {"a record length in the header", [&] { Flip(Kopf(1), 9 + 4 * 48 + 43, 1); },
       arbeit + "12000 bytes, the checksum list says 12300"},
      {"a name in the header", [&] { Flip(Kopf(1), 9 + 3 * 48 + 1 + 22, 1); },
       "entry 4 (\\WWEIHERIXD\\TEICH\\FISCI.DAT): not in the checksum list"},
      {"the record count of a block", [&] { Flip(Daten(1), BlockOffset(1, 1, 0), 1); },
       stamm + "3024890 bytes, the checksum list says 11770"},
      {"the stored length of a block's last record",
       [&] { Flip(Daten(1), BlockOffset(1, 5, 0) + 2 + 299 * 13 + 1, 1); },
       arbeit + "checksum differs from the checksum list"},
      {"a record", [&] { Flip(Daten(1), BlockOffset(1, 1, 0) + 4, 1); },
       stamm + "checksum differs from the checksum list"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Save(1), 0) << err_.str();
    c.flip();
    EXPECT_EQ(Verify(1), 1);
    // The message only has to be among those given, since one flip can lead to more than one: a
    // changed name is not in the list, and the old name is then missing from the set.
    EXPECT_NE(err_.str().find("TEI00001: " + c.error + "\n"), std::string::npos) << err_.str();
    EXPECT_EQ(Sound(), "");
    EXPECT_EQ(Restore(1), 1);
    EXPECT_NE(err_.str().find("TEI00001: " + c.error + "\n"), std::string::npos) << err_.str();
    EXPECT_FALSE(fs::exists(Path("restored")));
    // The same damaged set without its list: the blocks still decode, so verify returns 0 and its
    // line ends in "structure" to show how little was checked.
    fs::remove(Summen(1));
    EXPECT_EQ(Verify(1), 0) << err_.str();
    EXPECT_TRUE(Sound().starts_with("TEI00001 ")) << Sound();
    EXPECT_TRUE(Sound().ends_with(" structure\n")) << Sound();
  }
}

TEST_F(BackupFiles, VerifySaysWhatItChecked) {
  // 900 records in place of 300 raise the total from 463 to 1063, so the line below can only come
  // from this save.
  Write("daten/ARBEIT.DAT", Records(900, 41, 9, 1));
  ASSERT_EQ(Save(1), 0) << err_.str();
  EXPECT_EQ(Verify(1), 0) << err_.str();
  EXPECT_EQ(Sound(), "TEI00001 24 files 1063 records own list\n");
  // A list that cannot be read counts as damage, not as a missing list; falling back to the
  // structure would hide it.
  Write("sets/TEI00001.SUM", "WEIHERIX-Pruefsummen XXH3-128\n-\t1\n");
  EXPECT_EQ(Verify(1), 1);
  EXPECT_EQ(err_.str(), "TEI00001: checksum list: line 2: not four fields\n");
  EXPECT_EQ(Restore(1), 1);
  EXPECT_FALSE(fs::exists(Path("restored")));
  fs::remove(Summen(1));
  EXPECT_EQ(Verify(1), 0) << err_.str();
  EXPECT_EQ(Sound(), "TEI00001 24 files 1063 records structure\n");
}

// A save killed once its new set was complete: wherever its moves had come to, the new
// files are checked against their own list, never against the old set's list beside
// them, and the next save puts them in place and removes every file of its own.
TEST_F(BackupFiles, AnInterruptedSaveIsCheckedAgainstItsOwnList) {
  ASSERT_EQ(Save(1), 0) << err_.str();
  // Keeps the bytes of the old set, which the second save is about to replace. ARBEIT.DAT changes
  // in between, so the old list does not fit the new files, and the record count tells which set
  // was checked.
  std::map<std::string, std::string> alt;
  for (const char* ending : {".001", ".W01", ".SUM"})
    alt[ending] = Read("sets/TEI00001" + std::string(ending));
  Write("daten/ARBEIT.DAT", Records(900, 41, 9, 1));
  ASSERT_EQ(Save(1), 0) << err_.str();
  // Rebuilds the state before the first move: the complete new set under its working names, the
  // old one under the final names.
  for (const auto& [ending, bytes] : alt) {
    fs::rename(Path("sets/TEI00001" + ending), Path("sets/~wx-save.TEI00001" + ending));
    Write("sets/TEI00001" + ending, bytes);
  }
  // The old files go aside with the header first, then the new data file and the new list move in.
  // The new header is in none of the steps: it keeps its working name to the end, so each state
  // checked below still shows an unfinished save.
  const std::pair<std::string, std::string> kSteps[] = {
      {"TEI00001.W01", "~wx-alt.TEI00001.W01"},  {"TEI00001.SUM", "~wx-alt.TEI00001.SUM"},
      {"TEI00001.001", "~wx-alt.TEI00001.001"},  {"~wx-save.TEI00001.001", "TEI00001.001"},
      {"~wx-save.TEI00001.SUM", "TEI00001.SUM"},
  };
  // Round 0 checks the starting state; each later round makes one more move on top of those
  // before. Verify must not move anything itself, or the next rename would not find its file and
  // would throw.
  for (std::size_t step = 0; step <= std::size(kSteps); ++step) {
    SCOPED_TRACE(step);
    if (step > 0)
      fs::rename(Path("sets/" + kSteps[step - 1].first), Path("sets/" + kSteps[step - 1].second));
    EXPECT_EQ(Verify(1), 0) << err_.str();
    EXPECT_EQ(Sound(), "TEI00001 24 files 1063 records own list\n");
  }
  // A save killed while it removed the old set had put its own in place: it is completed.
  Write("sets/~wx-alt.TEI00002.SUM", "left by a save killed while it removed the old set");
  // A save of set 1 also clears up what was left of set 2. Of that set only an old file put aside
  // remains, so completing it means removing this file.
  ASSERT_EQ(Save(1), 0) << err_.str();
  EXPECT_NE(out_.str().find("TEI00001: interrupted save completed\n"), std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find("TEI00002: interrupted save completed\n"), std::string::npos)
      << out_.str();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Host("sets"))) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"TEI00001.001", "TEI00001.SUM", "TEI00001.W01"}));
}

TEST_F(BackupFiles, VerifyChecksEverySet) {
  ASSERT_EQ(Save(2), 0);
  ASSERT_EQ(Save(1), 0);
  // Set 1 is damaged, set 2 is sound, and set 9 has a data file but no header.
  Corrupt(Daten(1), 0, "\x7f\xff");
  Write("sets/TEI00009.001", "");
  // One bad set does not end the run: set 2 is still reported as sound, and the return value is 1
  // for the whole.
  EXPECT_EQ(Verify(std::nullopt), 1);
  EXPECT_EQ(Sound(), "TEI00002 24 files 463 records own list\n");
  EXPECT_EQ(err_.str(),
            "warning: TEI00009: header file TEI00009.W01 missing, not a complete set\n"
            "TEI00001: entry 1 (\\WWEIHERIXD\\TEICH\\STAMM.DAT): block 1 of 1 damaged\n");
  // Asked for by number, the incomplete set is an error; in the run over all sets it is only a
  // warning.
  EXPECT_EQ(Verify(9), 1);
  EXPECT_EQ(err_.str(), "TEI00009: header file TEI00009.W01 missing\n");
  EXPECT_EQ(Verify(4), 1);
  EXPECT_EQ(err_.str(), "TEI00004: no such set in " + Path("sets") + "\n");
}

TEST_F(BackupFiles, RestoreReplacesAFileNamedInAnotherCase) {
  ASSERT_EQ(Save(1), 0);
  // Where case counts, this is a second file beside STAMM.DAT, and the restore has to remove it;
  // where it does not, the file has to take the new name.
  Write("restored/stamm.dat", "alt");
  Write("restored/anderes.txt", "bleibt");
  ASSERT_EQ(Restore(1), 0) << err_.str();
  // The file keeps no name of the old one: on Windows too, where both name one file.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Host("restored"))) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(std::count(names.begin(), names.end(), "STAMM.DAT"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "stamm.dat"), 0);
  EXPECT_EQ(Read("restored/STAMM.DAT"), Read("daten/STAMM.DAT"));
  EXPECT_EQ(Read("restored/anderes.txt"), "bleibt");
}

// A working folder that an interrupted restore left behind is named, left alone, and
// does not keep a later restore from completing.
TEST_F(BackupFiles, ARestoreNamesTheLeftoversOfAnInterruptedOne) {
  ASSERT_EQ(Save(1), 0) << err_.str();
  // The leftover may hold the only copy of a file that the interrupted run had put aside, so it is
  // neither deleted nor used again.
  Write("restored/~wx-restore.0/alt/STAMM.DAT", "old master file");
  ASSERT_EQ(Restore(1), 0) << err_.str();
  EXPECT_EQ(err_.str(),
            "warning: " + Path("restored/~wx-restore.0") + ": left by an interrupted run\n");
  EXPECT_EQ(Read("restored/STAMM.DAT"), Read("daten/STAMM.DAT"));
  EXPECT_EQ(Read("restored/~wx-restore.0/alt/STAMM.DAT"), "old master file");
  // The working folder of this run is gone after success; only the old one remains.
  EXPECT_FALSE(fs::exists(Path("restored/~wx-restore.1")));
}

TEST(BackupSetNames, OnlyFiveDigitsUpTo65535AndTheTwoEndings) {
  const struct {
    std::string name;
    int number;  // -1: not a set file
    bool kopf;
  } kCases[] = {
      {"TEI00012.001", 12, false},  {"tei00012.w01", 12, true},  {"TEI65535.W01", 65535, true},
      {"TEI65536.001", -1, false},  {"TEI99999.001", -1, false}, {"TEIxyz.001", -1, false},
      {"TE1.001", -1, false},       {"TEI00012.002", -1, false}, {"TEI0012.001", -1, false},
      {"TEI000012.001", -1, false}, {"TEI0001a.001", -1, false}, {"XEI00012.001", -1, false},
  };
  for (const auto& c : kCases) {
    const auto name = medium::parse_set_file_name(c.name);
    // No result is mapped to -1, which no set number can be, so one table serves both outcomes.
    EXPECT_EQ(name ? static_cast<int>(name->number) : -1, c.number) << c.name;
    EXPECT_EQ(name && name->kopf, c.kopf) << c.name;
  }
}

TEST_F(BackupFiles, CheckSetReportsFilesAndRecords) {
  ASSERT_EQ(Save(1), 0);
  const auto sets = medium::find_sets(Path("sets"));
  // Stops the test here if there is not exactly one set; front() on an empty list would be
  // undefined.
  ASSERT_TRUE(sets && sets->size() == 1u);
  medium::OpenedSet opened;
  // An empty string means success. Only then is opened filled for check_set.
  ASSERT_EQ(medium::open_set(sets->front(), opened), "");
  const formats::SetCheck report = medium::check_set(opened);
  EXPECT_TRUE(report.problems.empty());
  EXPECT_TRUE(report.ok());
  EXPECT_EQ(report.kopf.anzahl, 24u);
  EXPECT_EQ(report.records, 463u);
}

// What the setup restores although it looks wrong is listed, and the set is ok.
TEST_F(BackupFiles, VerifyListsWarningsOfASetTheSetupRestores) {
  ASSERT_EQ(Save(1), 0);
  fs::remove(Summen(1));  // its list would refuse entry 25 and FISCH.DAT's new length
  EditKopf(1, [](Tsichkopf& k) {
    k.eintrag[3].satzlaenge = 46;
    // The added entry has no blocks, so the data file still ends where the header says. It comes
    // into use only with the raised count below.
    k.eintrag[24] = {"\\WWEIHERIXD\\TEICH\\EXTRA.DAT", 0, 10, 0};
    ++k.anzahl;
  });
  // A save stores at least 3 bytes of a record; a shorter one still decodes.
  Corrupt(Daten(1), BlockOffset(1, 1, 0) + 2, std::string("\x00\x01", 2));
  EXPECT_EQ(Verify(1), 0);
  EXPECT_EQ(Sound(), "TEI00001 25 files 463 records structure\n");
  // The two warnings from the header come first, then the one found while reading the blocks,
  // although that concerns entry 1.
  EXPECT_EQ(err_.str(),
            "warning: TEI00001: entry 4 (\\WWEIHERIXD\\TEICH\\FISCH.DAT): record length 46, the "
            "application's is 45\n"
            "warning: TEI00001: entry 25 (\\WWEIHERIXD\\TEICH\\EXTRA.DAT): not a file of the "
            "application\n"
            "warning: TEI00001: entry 1 (\\WWEIHERIXD\\TEICH\\STAMM.DAT): 1 record stored "
            "with fewer than 3 bytes\n");
}

}  // namespace
