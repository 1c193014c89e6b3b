/*
 * Packs small archives from a list file, then verifies or extracts them and compares the return
 * code, the exact messages and the files on disk. The fixture's Pack, Verify and Extract leave
 * their messages in err_, and Verify puts its totals in verified_, so a test reads both straight
 * after the call. Bad lists are refused by Pack itself; damage that Pack would not write is put
 * into the finished catalog or data file afterwards. The damage cases pack anew each time, which
 * replaces whatever the case before had spoiled.
 */
#include "medium/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "formats/archive.h"
#include "formats/byte_span.h"
#include "formats/checksums.h"
#include "formats/medium.h"
#include "platform/host/host_files.h"
#include "support/archive_files.h"
#include "support/tree.h"
#include "text/cp1252.h"

namespace {

using cp1252::literals::operator""_cp;

TEST_F(ArchiveFiles, PackThenVerify) {
  ASSERT_EQ(Pack(kSmallArchive), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Verify(), 0) << err_.str();
  // The third file is empty: it counts as a file but adds nothing to the bytes.
  EXPECT_EQ(verified_.files, 3u);
  EXPECT_EQ(verified_.bytes, kSmallArchiveBytes);
  EXPECT_EQ(err_.str(), "");
}

TEST_F(ArchiveFiles, PackWritesCatalogAndBlocksFieldByField) {
  ASSERT_EQ(Pack(kSmallArchive), 0) << err_.str();
  const std::string katalog = Read(Medium(formats::kKatalogDatei));
  // One count byte and 30 entries of 63 bytes (a length byte, 60 bytes for the name, two for the
  // block count) make 1891. The size stays the same however few entries are in use.
  ASSERT_EQ(katalog.size(), formats::kKatalogGroesse);
  EXPECT_EQ(katalog.substr(0, 2), "\x03\x18");  // three entries; a name of 24 characters
  EXPECT_EQ(katalog.substr(2, 24), "\\WWEIHERIXD\\TDB\\text.txt");
  // The block count of entry 1 follows its length byte and 60 name bytes, so it lies 61 bytes into
  // the entry, low byte first: 94 bytes need one block. The length 2 is given because the literal
  // holds a NUL, at which the string would otherwise end.
  EXPECT_EQ(katalog.substr(1 + 61, 2), std::string("\x01\x00", 2));
  const formats::Catalog k =
      formats::decode_catalog(formats::as_bytes(katalog).first<formats::kKatalogGroesse>());
  EXPECT_EQ(k.eintraege[1].name, "\\WWEIHERIXD\\DLL\\x.dll");
  // 16385 bytes are one full block of 16384 and a second one with a single byte; the empty file
  // after it has no block at all.
  EXPECT_EQ(k.eintraege[1].bloecke, 2);
  EXPECT_EQ(k.eintraege[2].bloecke, 0);
  EXPECT_EQ(k.eintraege[3].name, "");

  const std::string x = Bytes(16385, 2);
  // The blocks of all files follow each other with no gap, each behind its length in two bytes,
  // low byte first. So 94 is 5E 00 at offset 0, 16384 is 00 40 at offset 96, and the last byte's
  // length 01 00 stands at 16482. The offsets in the damage cases below are taken from this
  // layout.
  EXPECT_EQ(Read(Medium(formats::kDatenDatei)),
            std::string("\x5E\x00", 2) + Bytes(94, 1) + std::string("\x00\x40", 2) +
                x.substr(0, 16384) + std::string("\x01\x00", 2) + x.substr(16384));
  EXPECT_FALSE(fs::exists(Katalog() + ".tmp"));
  EXPECT_FALSE(fs::exists(Daten() + ".tmp"));
}

TEST_F(ArchiveFiles, PackThenExtractGivesTheSameFiles) {
  const std::string ratgeber = "\\WWEIHERIXD\\Ratgeber für Vereinsbuchführung.pdf";
  // 60 characters in code page 1252, 108 bytes in UTF-8.
  std::string sechzig = "\\WWEIHERIXD\\";
  // The folder prefix has 12 characters and 48 more make 60, the longest name allowed. It passes
  // only if the limit is applied to the converted name and not to its UTF-8 bytes.
  for (int i = 0; i < 48; ++i) sechzig += "ü";
  // The sizes stand at the edges of the blocks: 0 bytes give no block, 16384 exactly one, 16385
  // two, and 40000 two full blocks and a rest of 7232.
  const struct {
    std::string name, source, bytes;
  } kFiles[] = {
      {std::string(formats::kTextDatei), "src/text.txt", Bytes(94, 1)},
      {"\\WWEIHERIXD\\PROT\\leer.txt", "src/leer.txt", ""},
      {"\\WWEIHERIXD\\DLL\\block.dat", "src/block.dat", Bytes(16384, 3)},
      {"\\WWEIHERIXD\\DLL\\x.dll", "src/x.dll", Bytes(16385, 2)},
      {ratgeber, "src/Ratgeber.pdf", Bytes(40000, 4)},
      {sechzig, "src/sechzig", "60"},
  };
  std::vector<std::string> list;
  for (const auto& f : kFiles) list.push_back(f.name + "\t" + Write(f.source, f.bytes));
  ASSERT_EQ(Pack(list), 0) << err_.str();
  ASSERT_EQ(Extract(), 0) << err_.str();

  for (const auto& f : kFiles) {
    // A target name starts with a backslash, so it can be appended to the folder directly:
    // \WWEIHERIXD\DLL\x.dll is looked for at ziel/WWEIHERIXD/DLL/x.dll.
    std::string host = "ziel" + f.name;
    std::replace(host.begin(), host.end(), '\\', '/');
    EXPECT_EQ(Read(host), f.bytes) << f.name;
  }
  // The list is UTF-8, the catalog code page 1252. The fifth entry is compared as catalog bytes,
  // since a name stored in UTF-8 could still come back right from the round trip above.
  std::string katalog = Read(Medium(formats::kKatalogDatei));
  EXPECT_EQ(formats::decode_catalog(formats::as_bytes(katalog).first<formats::kKatalogGroesse>())
                .eintraege[4]
                .name,
            "\\WWEIHERIXD\\Ratgeber für Vereinsbuchführung.pdf"_cp);
}

TEST_F(ArchiveFiles, PackRefusesBadListsAndWritesNothing) {
  std::vector<std::string> einunddreissig(31, kText);
  // Except in the first and last case, a good text entry comes first, so that only the second line
  // can be at fault. The long name has 12 + 49 = 61 characters, one too many. An empty list has no
  // line to blame, and its message therefore carries no line number.
  const struct {
    std::vector<std::string> entries;
    std::string error;
  } kCases[] = {
      {einunddreissig, ":32: more than 30 entries"},
      {{kText, "\\WWEIHERIXD\\" + std::string(49, 'a') + "\tsrc/leer.txt"},
       ":3: name \"\\WWEIHERIXD\\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\": "
       "longer than 60 characters (61)"},
      {{kText, "D:\\x\tsrc/leer.txt"}, ":3: name \"D:\\x\": drive letter or colon"},
      {{kText, "\\\\server\\share\\x\tsrc/leer.txt"},
       ":3: name \"\\\\server\\share\\x\": network or device path"},
      {{kText, "\\WWEIHERIXD\\..\\x\tsrc/leer.txt"},
       ":3: name \"\\WWEIHERIXD\\..\\x\": \".\" or \"..\" in the path"},
      {{kText, "\\WWEIHERIXD\\\\x\tsrc/leer.txt"},
       ":3: name \"\\WWEIHERIXD\\\\x\": empty folder or file name"},
      {{kText, "\\WWEIHERIXD\\CON\tsrc/leer.txt"}, ":3: name \"\\WWEIHERIXD\\CON\": device name"},
      {{kText, "\\evil-root.txt\tsrc/leer.txt"},
       ":3: name \"\\evil-root.txt\": not below \\WWEIHERIXD\\"},
      {{kText, "\\Windows\\System32\\x.dll\tsrc/leer.txt"},
       ":3: name \"\\Windows\\System32\\x.dll\": not below \\WWEIHERIXD\\"},
      {{kText, "WWEIHERIXD\\x.txt\tsrc/leer.txt"},
       ":3: name \"WWEIHERIXD\\x.txt\": not below \\WWEIHERIXD\\"},
      {{kText, "\\WWEIHERIXD\\Łódź.txt\tsrc/leer.txt"},
       ":3: name: character U+0141 not in code page 1252"},
      {{kText, "\\WWEIHERIXD\\x.txt src/leer.txt"},
       ":3: expected two tab-separated columns: target name, source file"},
      {{kText, "\\WWEIHERIXD\\x.txt\t"}, ":3: empty source path"},
      {{kText, "\\WWEIHERIXD\\x.txt\tsrc/fehlt.txt"},
       ":3: source " + Path("src/fehlt.txt") + ": no such file"},
      {{kText, "\\WWEIHERIXD\\x.txt\tsrc"}, ":3: source " + Path("src") + ": not a file"},
      {{}, ": no entries"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Pack(c.entries), 1) << c.error;
    EXPECT_EQ(err_.str(), Path("archiv.lst") + c.error + "\n");
    // The whole list has to be checked before the output folder is made; a good first entry must
    // not leave a half-written medium behind.
    EXPECT_FALSE(fs::exists(Path("medium"))) << c.error;
  }
}

TEST_F(ArchiveFiles, PackRefusesASourceTooLargeForTheCatalog) {
  // Sparse, so the test costs no disk space; the size is refused before anything is read.
  const std::string gross = Write("src/gross", "");
  // 65535 full blocks hold 1073725440 bytes. The one byte more would need block 65536, which a
  // two-byte block count cannot express.
  fs::resize_file(gross, std::uintmax_t{65535} * 16384 + 1);
  EXPECT_EQ(Pack({kText, "\\WWEIHERIXD\\gross\tsrc/gross"}), 1);
  EXPECT_EQ(err_.str(), Path("archiv.lst") + ":3: source " + gross +
                            ": 1073725441 bytes, more than 65535 blocks of 16384\n");
}

// The setup loads its texts right after entry 1, so an archive without the text file
// there is refused by pack as by verify; the name is compared as the file system does.
TEST_F(ArchiveFiles, TheTextFileMustBeTheFirstEntry) {
  EXPECT_EQ(Pack({"\\WWEIHERIXD\\DLL\\x.dll\tsrc/x.dll", kText}), 1);
  EXPECT_EQ(err_.str(), Path("archiv.lst") +
                            ":2: entry 1 is \"\\WWEIHERIXD\\DLL\\x.dll\", not "
                            "\\WWEIHERIXD\\TDB\\text.txt: the setup loads its message texts "
                            "right after writing it\n");
  EXPECT_FALSE(fs::exists(Path("medium")));
  ASSERT_EQ(Pack({"\\wweiherixd\\tdb\\TEXT.TXT\tsrc/text.txt"}), 0);
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Verify(), 0);

  // These catalogs are edited after packing, because Pack refuses such a list. The first case sets
  // only the count to 0 and leaves the name in place, so the check has to look at the count as
  // well as the name. The last one drops a single letter, so a comparison of the beginning alone
  // would not do.
  const struct {
    const char* what;
    std::function<void(formats::Catalog&)> edit;
    std::string error;
  } kCases[] = {
      {"no entry in use", [](formats::Catalog& k) { k.anzahl = 0; },
       "w_eiherX.000: entry 1 is missing or empty, not \\WWEIHERIXD\\TDB\\text.txt: the setup "
       "loads its message texts right after writing it"},
      {"entry 1 empty", [](formats::Catalog& k) { k.eintraege[0].name.clear(); },
       "w_eiherX.000: entry 1 is missing or empty, not \\WWEIHERIXD\\TDB\\text.txt: the setup "
       "loads its message texts right after writing it"},
      {"entry 1 another file",
       [](formats::Catalog& k) { k.eintraege[0].name = "\\WWEIHERIXD\\TDB\\text.tx"; },
       "w_eiherX.000: entry 1 is \"\\WWEIHERIXD\\TDB\\text.tx\", not "
       "\\WWEIHERIXD\\TDB\\text.txt: the setup loads its message texts right after writing it"},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(Pack(kSmallArchive), 0);
    EditKatalog(c.edit);
    EXPECT_EQ(Verify(), 1) << c.what;
    EXPECT_EQ(err_.str(), c.error + "\n") << c.what;
    EXPECT_EQ(verified_.files, 0u) << c.what;
  }
}

TEST_F(ArchiveFiles, VerifyNamesTheFirstProblem) {
  // The small archive's data file has entry 2's first length at offset 96 and its second at 16482.
  // Cutting at 97 or 16483 leaves one byte of such a length, and 01 40 at 96 reads as 16385. With
  // a block count of 3 the reader finds the file at its end where the third length should be,
  // because entry 3 has no data of its own.
  const struct {
    std::string what;
    std::function<void()> damage;
    std::string error;
  } kCases[] = {
      {"short catalog", [&] { Truncate(Katalog(), 1890); },
       "w_eiherX.000: 1890 bytes, a catalog has 1891"},
      {"31 entries", [&] { Corrupt(Katalog(), 0, "\x1F"); },
       "w_eiherX.000: 31 entries in use, at most 30"},
      {"long block", [&] { Corrupt(Daten(), 96, "\x01\x40"); },
       "entry 2 (\\WWEIHERIXD\\DLL\\x.dll): block 1 of 2 has 16385 bytes, at most 16384"},
      {"ends in a block", [&] { Truncate(Daten(), 97); },
       "entry 2 (\\WWEIHERIXD\\DLL\\x.dll): data file ends in block 1 of 2"},
      {"ends in a length", [&] { Truncate(Daten(), 16483); },
       "entry 2 (\\WWEIHERIXD\\DLL\\x.dll): data file ends in block 2 of 2"},
      {"more blocks in the catalog",
       [&] { EditKatalog([](formats::Catalog& k) { k.eintraege[1].bloecke = 3; }); },
       "entry 2 (\\WWEIHERIXD\\DLL\\x.dll): data file ends in block 3 of 3"},
      {"device name", [&] { Rename(2, "\\WWEIHERIXD\\CON"); },
       "entry 2 (\\WWEIHERIXD\\CON): device name"},
      {"root of the drive", [&] { Rename(3, "\\evil-root.txt"); },
       "entry 3 (\\evil-root.txt): not below \\WWEIHERIXD\\"},
      {"beside the program folder", [&] { Rename(3, "\\WWEIHERIXD.alt\\x"); },
       "entry 3 (\\WWEIHERIXD.alt\\x): not below \\WWEIHERIXD\\"},
      {"name then short data",
       [&] {
         // Two faults at once: the entries are checked in order, name and data together, so the
         // short data of entry 2 is reported and not the bad name of entry 3. The name is written
         // in code page 1252, as in a real catalog, while messages show it in UTF-8.
         Rename(3, "\\WWEIHERIXD\\Über."_cp);
         Truncate(Daten(), 97);
       },
       "entry 2 (\\WWEIHERIXD\\DLL\\x.dll): data file ends in block 1 of 2"},
      {"name ending in a dot", [&] { Rename(3, "\\WWEIHERIXD\\Über."_cp); },
       "entry 3 (\\WWEIHERIXD\\Über.): name ending in a dot or blank"},
      {"missing data file", [&] { fs::remove(Daten()); }, Daten() + ": no such file"},
      {"missing catalog", [&] { fs::remove(Katalog()); }, Katalog() + ": no such file"},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(Pack(kSmallArchive), 0);
    c.damage();
    EXPECT_EQ(Verify(), 1) << c.what;
    // The text is compared as a whole, so a second message after the first problem would fail the
    // case too.
    EXPECT_EQ(err_.str(), c.error + "\n") << c.what;
    EXPECT_EQ(verified_.files, 0u) << c.what;
  }
}

TEST_F(ArchiveFiles, VerifyPassesOverAnEmptyNameWithAWarning) {
  ASSERT_EQ(Pack(kSmallArchive), 0);
  // Entry 3 has no blocks. Passing over it therefore moves no read position and takes nothing from
  // the byte total; only the file count falls from 3 to 2.
  Rename(3, "");
  EXPECT_EQ(Verify(), 0);
  EXPECT_EQ(verified_.files, 2u);
  EXPECT_EQ(verified_.bytes, kSmallArchiveBytes);
  EXPECT_EQ(err_.str(), "warning: entry 3: empty name, passed over\n");
}

TEST_F(ArchiveFiles, VerifyWarnsOfExtraBytesThatTheSetupNeverReads) {
  ASSERT_EQ(Pack(kSmallArchive), 0);
  // The stream is a temporary and closes at the end of the statement, so the three bytes are on
  // disk before Verify opens the file.
  std::ofstream(Daten(), std::ios::app) << "xyz";
  EXPECT_EQ(Verify(), 0);
  EXPECT_EQ(verified_.files, 3u);
  EXPECT_EQ(verified_.bytes, kSmallArchiveBytes);
  EXPECT_EQ(err_.str(), "warning: w_eiherX.dat: extra bytes after the last block (3)\n");
}

TEST_F(ArchiveFiles, ExtractChecksFirstAndWritesNothingForABadName) {
  ASSERT_EQ(Pack(kSmallArchive), 0);
  // The bad name is in the last entry on purpose: if names were checked only as each file is
  // written, two files would already be there.
  Rename(3, "\\WWEIHERIXD\\..\\x");
  EXPECT_EQ(Extract(), 1);
  EXPECT_EQ(err_.str(), "entry 3 (\\WWEIHERIXD\\..\\x): \".\" or \"..\" in the path\n");
  EXPECT_FALSE(fs::exists(Path("ziel")));
}

// A target that holds older files: whatever stops an extraction, even after the first
// files were written, leaves it byte for byte as it was.
TEST_F(ArchiveFiles, AFailedExtractionLeavesTheTargetAsItWas) {
  // The checksum list is written with other contents for entry 2: another seed with the same
  // length can only be caught by the checksum, while 16386 bytes are caught by the length.
  const struct {
    std::string what;
    std::function<void()> arrange;
    std::string problem;
  } kCases[] = {
      {"data file ends in the second entry", [&] { Truncate(Daten(), 97); },
       "entry 2 (\\WWEIHERIXD\\DLL\\x.dll): data file ends in block 1 of 2"},
      {"a file that differs from the checksum list", [&] { WriteList(Bytes(16385, 3)); },
       "entry 2 (\\WWEIHERIXD\\DLL\\x.dll): checksum differs from the checksum list"},
      {"a file shorter than the checksum list says", [&] { WriteList(Bytes(16386, 2)); },
       "entry 2 (\\WWEIHERIXD\\DLL\\x.dll): 16385 bytes, the checksum list says 16386"},
      {"an unreadable checksum list",
       [&] { Write(Medium(formats::kPruefsummenDatei), "WEIHERIX-Pruefsummen XXH3-128\nx\n"); },
       std::string(formats::kPruefsummenDatei) + ": line 2: not four fields"},
      {"a folder where a file goes",
       [&] { fs::create_directories(Path("ziel/WWEIHERIXD/PROT/leer.txt/inhalt")); },
       Path("ziel/WWEIHERIXD/PROT/leer.txt") + ": a folder is in the way"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Path("ziel"));
    // A list left by the case before would stop the extraction with its own message. Removing one
    // that is not there is no error.
    fs::remove(Path(Medium(formats::kPruefsummenDatei)));
    Write("ziel/WWEIHERIXD/DLL/x.dll", "alt");
    Write("ziel/meins.txt", "meins");
    ASSERT_EQ(Pack(kSmallArchive), 0);
    c.arrange();
    // Taken after the arrangement, since the last case puts its folder into the target itself.
    const auto before = support::snapshot(Path("ziel"));
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(err_.str(), c.problem + "\n");
    EXPECT_EQ(support::snapshot(Path("ziel")), before);
  }
  fs::remove_all(Path("ziel/WWEIHERIXD/PROT"));  // the last case's folder in the way
  // The same target, with the obstacle gone and a list that matches, is then extracted in full:
  // the old x.dll is replaced and the file that is not in the archive stays.
  ASSERT_EQ(Pack(kSmallArchive), 0);
  WriteList(Bytes(16385, 2));
  ASSERT_EQ(Extract(), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Read("ziel/WWEIHERIXD/DLL/x.dll"), Bytes(16385, 2));
  EXPECT_EQ(Read("ziel/meins.txt"), "meins");
}

}  // namespace
