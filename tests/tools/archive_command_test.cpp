/*
 * Packs small archives in the test's own folder, reads them back with the verify, list and extract
 * commands, and compares exit codes, messages and file bytes. The fixture writes the source files
 * and a list, Pack turns them into a catalog and a data file below "medium", and a test then edits
 * or cuts that pair before the next command reads it. Most tests call the commands as functions
 * and collect their text in out_ and err_, which have to be emptied before a run whose whole
 * output is compared; ToolExitCodes starts the tool itself. The offsets used for damage follow
 * from the sizes of the three source files, so sizes, offsets and expected messages must change
 * together.
 */
#include "tools/archive_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "text/cp1252.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using cp1252::literals::operator""_cp;

// Target name, a tab, then the source path, which is looked up from the folder of the list file.
// Cases that test some other entry put this one first, because a list that begins with another
// file is refused for that alone.
const std::string kText = std::string(formats::kTextDatei) + "\tsrc/text.txt";

// Message texts, a file of one full block and one byte, and an empty file.
const std::vector<std::string> kSmallArchive = {
    kText,
    "\\WWEIHERIXD\\DLL\\x.dll\tsrc/x.dll",
    "\\WWEIHERIXD\\PROT\\leer.txt\tsrc/leer.txt",
};
// The sum counts file contents only, 16479 bytes; the two length bytes before each block in the
// data file are not part of it.
constexpr std::size_t kSmallArchiveBytes = 94 + 16385 + 0;

// Contents that differ from file to file and from block to block.
std::string Bytes(std::size_t n, int seed) {
  // The values of i * 31 repeat every 256 bytes and 16384 is a multiple of 256, so without the
  // term i / 16384 all blocks would be alike and a swapped block would go unseen. Byte 0 of block
  // 0 is the seed, byte 0 of block 1 is seed + 1. Two seeds such as 2 and 3 give texts that differ
  // in every byte.
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 31 + i / 16384 + seed));
  return bytes;
}

class ArchiveFiles : public ToolTest {
 protected:
  // The sizes are chosen for the block limit of 16384: 94 bytes fit in one block, 16385 need a
  // second block for a single byte, and the empty file has no block at all.
  ArchiveFiles() {
    Write("src/text.txt", Bytes(94, 1));
    Write("src/x.dll", Bytes(16385, 2));
    Write("src/leer.txt", "");
  }
  // The list file "archiv.lst": a comment, then the entries, so entry n is on line n + 1.
  std::string List(const std::vector<std::string>& entries) {
    // The comment line shifts the numbers in messages: a fault in entry 2 is reported as ":3:".
    // Write returns the full path of the list, which Pack hands to the command.
    std::string list = "# test archive\n";
    for (const std::string& entry : entries) list += entry + "\n";
    return Write("archiv.lst", list);
  }

  // Each call writes the list anew and packs into the same folder, so a test can call it again to
  // get back an undamaged pair. The result is the exit code of the command.
  int Pack(const std::vector<std::string>& entries) {
    err_.str("");
    return tools::run_archive_pack(List(entries), Path("medium"), err_);
  }

  // Empties both streams first, so that afterwards they hold the text of this run alone and can be
  // compared as a whole.
  int Verify() {
    out_.str("");
    err_.str("");
    return tools::run_archive_verify(Path("medium"), out_, err_);
  }

  // The pair as the fixture names it below the test's folder.
  static std::string Medium(std::string_view name) { return "medium/" + std::string(name); }
  // Full paths, for direct access through the file system; Read and Write take the shorter form
  // that Medium gives.
  std::string Katalog() const { return Path(Medium(formats::kKatalogDatei)); }
  std::string Daten() const { return Path(Medium(formats::kDatenDatei)); }

  // Opening for reading and writing keeps the old contents, so the bytes are replaced in place and
  // the file keeps its size as long as they end before its end. The file must exist, since this
  // mode creates none.
  void Corrupt(const std::string& path, std::size_t offset, const std::string& bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file << bytes;
  }

  // The size is what remains, not what is cut off.
  void Truncate(const std::string& path, std::size_t size) { fs::resize_file(path, size); }

  // Hides the function of the same name in the base class, so the call has to name ToolTest; the
  // folder is fixed to "medium".
  void EditKatalog(const std::function<void(formats::Catalog&)>& edit) {
    ToolTest::EditKatalog("medium", edit);
  }

  // Entries count from 1 as in the messages, the vector from 0, and at() throws for a number
  // beyond it. The name goes straight into the catalog, past the checks of pack, so that verify
  // and extract meet names that pack would refuse. It is given in code page 1252.
  void Rename(std::size_t entry, std::string_view name) {
    EditKatalog([&](formats::Catalog& k) { k.eintraege.at(entry - 1).name = name; });
  }

  // The checksum list beside the pair of kSmallArchive, its entry 2 listed with `x_dll`.
  void WriteList(const std::string& x_dll) {
    // Length and checksum of entry 2 are taken from x_dll and not from the packed file. Passing
    // Bytes(16385, 2) gives a list that agrees with the archive, any other text a list that
    // contradicts it.
    formats::ChecksumList list;
    const std::pair<std::string, std::string> kEntries[] = {
        {std::string(formats::kTextDatei), Bytes(94, 1)},
        {"\\WWEIHERIXD\\DLL\\x.dll", x_dll},
        {"\\WWEIHERIXD\\PROT\\leer.txt", ""},
    };
    for (const auto& [name, bytes] : kEntries) {
      // The size is read before the new entry is added, so the entries get the numbers 1, 2 and 3,
      // matching their places in the catalog.
      list.entries.push_back({static_cast<std::uint16_t>(list.entries.size() + 1), name,
                              bytes.size(), formats::checksum_of(formats::as_bytes(bytes))});
    }
    Write(Medium(formats::kPruefsummenDatei), formats::encode_checksum_list(list));
  }
};

TEST_F(ArchiveFiles, PackThenVerify) {
  ASSERT_EQ(Pack(kSmallArchive), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Verify(), 0) << err_.str();
  EXPECT_EQ(out_.str(), "ok: 3 files, " + std::to_string(kSmallArchiveBytes) + " bytes\n");
  EXPECT_EQ(err_.str(), "");
}

// Checks the bytes of both files directly, so that an error made alike by the writer and the
// reader cannot cancel out.
TEST_F(ArchiveFiles, PackWritesCatalogAndBlocksFieldByField) {
  ASSERT_EQ(Pack(kSmallArchive), 0) << err_.str();
  const std::string katalog = Read(Medium(formats::kKatalogDatei));
  ASSERT_EQ(katalog.size(), formats::kKatalogGroesse);
  EXPECT_EQ(katalog.substr(0, 2), "\x03\x18");  // three entries; a name of 24 characters
  EXPECT_EQ(katalog.substr(2, 24), "\\WWEIHERIXD\\TDB\\text.txt");
  // Byte 0 is the number of entries. Entry 1 follows with a length byte and 60 bytes for the name,
  // 61 together, so its block count stands at 1 + 61, low byte first. An entry thus takes 63
  // bytes, and 1 + 30 * 63 gives the 1891 bytes of a catalog. The explicit length 2 keeps the zero
  // byte in the expected string.
  EXPECT_EQ(katalog.substr(1 + 61, 2), std::string("\x01\x00", 2));
  const formats::Catalog k =
      formats::decode_catalog(formats::as_bytes(katalog).first<formats::kKatalogGroesse>());
  // Index 1 is entry 2: 16385 bytes make one full block and one of a single byte. The empty file
  // has no blocks but still its name, which tells it from the unused entry at index 3.
  EXPECT_EQ(k.eintraege[1].name, "\\WWEIHERIXD\\DLL\\x.dll");
  EXPECT_EQ(k.eintraege[1].bloecke, 2);
  EXPECT_EQ(k.eintraege[2].bloecke, 0);
  EXPECT_EQ(k.eintraege[3].name, "");

  const std::string x = Bytes(16385, 2);
  // Each block is preceded by its length in two bytes, low byte first: 5E 00 is 94, 00 40 is
  // 16384, 01 00 is 1. The empty file adds nothing, not even a length. The file is therefore 2 +
  // 94 + 2 + 16384 + 2 + 1 = 16485 bytes long.
  EXPECT_EQ(Read(Medium(formats::kDatenDatei)),
            std::string("\x5E\x00", 2) + Bytes(94, 1) + std::string("\x00\x40", 2) +
                x.substr(0, 16384) + std::string("\x01\x00", 2) + x.substr(16384));
  // A finished pack leaves no temporary files beside the pair.
  EXPECT_FALSE(fs::exists(Katalog() + ".tmp"));
  EXPECT_FALSE(fs::exists(Daten() + ".tmp"));
}

TEST_F(ArchiveFiles, PackThenExtractGivesTheSameFiles) {
  const std::string ratgeber = "\\WWEIHERIXD\\Ratgeber für Vereinsbuchführung.pdf";
  // 60 characters in code page 1252, 108 bytes in UTF-8.
  std::string sechzig = "\\WWEIHERIXD\\";
  // The folder part has 12 characters, and 48 more reach the limit of 60. The name passes only if
  // the limit counts characters of the code page and not bytes of UTF-8.
  for (int i = 0; i < 48; ++i) sechzig += "ü";
  // The sizes cover no block, one short block, exactly one full block, one byte more, and three
  // blocks (40000 = 2 * 16384 + 7232).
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
  // Write returns a full path, so this list also shows that a source need not be given relative to
  // the list.
  for (const auto& f : kFiles) list.push_back(f.name + "\t" + Write(f.source, f.bytes));
  ASSERT_EQ(Pack(list), 0) << err_.str();
  ASSERT_EQ(tools::run_archive_extract(Path("medium"), Path("ziel"), err_), 0) << err_.str();

  for (const auto& f : kFiles) {
    // The target name begins with a backslash, so joining it to "ziel" and turning the backslashes
    // round gives the path on the host, such as ziel/WWEIHERIXD/DLL/x.dll.
    std::string host = "ziel" + f.name;
    std::replace(host.begin(), host.end(), '\\', '/');
    EXPECT_EQ(Read(host), f.bytes) << f.name;
  }
  std::string katalog = Read(Medium(formats::kKatalogDatei));
  // The list is UTF-8 but the catalog holds code page 1252, one byte for each "ü". Index 4 is the
  // fifth file of the table.
  EXPECT_EQ(formats::decode_catalog(formats::as_bytes(katalog).first<formats::kKatalogGroesse>())
                .eintraege[4]
                .name,
            "\\WWEIHERIXD\\Ratgeber für Vereinsbuchführung.pdf"_cp);
}

TEST_F(ArchiveFiles, PackRefusesBadListsAndWritesNothing) {
  std::vector<std::string> einunddreissig(31, kText);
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
    // Not even the folder may appear. No case removes it, so one created by an earlier case would
    // show here as well.
    EXPECT_FALSE(fs::exists(Path("medium"))) << c.error;
  }
}

TEST_F(ArchiveFiles, PackRefusesASourceTooLargeForTheCatalog) {
  // Sparse, so the test costs no disk space; the size is refused before anything is read.
  const std::string gross = Write("src/gross", "");
  // The block count of an entry has two bytes, so 65535 is the largest. One byte more than 65535 *
  // 16384 = 1073725440 would need block 65536.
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
  // Other letter case in the name is accepted by pack, and by verify below.
  ASSERT_EQ(Pack({"\\wweiherixd\\tdb\\TEXT.TXT\tsrc/text.txt"}), 0);
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Verify(), 0);

  // An empty name is only a warning in a later entry, but an error in entry 1. The name "text.tx"
  // shows that a mere beginning of the expected name does not count as a match.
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
    // Packing anew undoes the edit of the case before, so each case has a single fault.
    ASSERT_EQ(Pack(kSmallArchive), 0);
    EditKatalog(c.edit);
    EXPECT_EQ(Verify(), 1) << c.what;
    EXPECT_EQ(err_.str(), c.error + "\n") << c.what;
    EXPECT_EQ(out_.str(), "") << c.what;
  }
}

TEST_F(ArchiveFiles, VerifyNamesTheFirstProblem) {
  // The offsets come from the layout of the data file: entry 1 takes bytes 0 to 95, the length of
  // the first block of x.dll stands at 96, and that of its second block at 96 + 2 + 16384 = 16482.
  // Writing 01 40 at 96 makes the length 0x4001 = 16385, one above the limit.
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
         // Two faults at once: the data of entry 2 and the name of entry 3. Only the one in the
         // lower entry is reported; the next case has the bad name alone.
         Rename(3, "\\WWEIHERIXD\\Über."_cp);
         Truncate(Daten(), 97);
       },
       "entry 2 (\\WWEIHERIXD\\DLL\\x.dll): data file ends in block 1 of 2"},
      {"name ending in a dot", [&] { Rename(3, "\\WWEIHERIXD\\Über."_cp); },
       "entry 3 (\\WWEIHERIXD\\Über.): name ending in a dot or blank"},
      {"missing data file", [&] { fs::remove(Daten()); }, Daten() + ": no such file"},
      {"missing catalog", [&] { fs::remove(Katalog()); }, Katalog() + ": no such file"},
      // Devices and pipes are refused at once: /dev/zero never ends, a pipe never answers.
      {"catalog leading to a device",
       [&] {
         fs::remove(Katalog());
         fs::create_symlink("/dev/zero", Katalog());
       },
       Katalog() + ": not a plain file"},
      {"data file leading to a device",
       [&] {
         fs::remove(Daten());
         fs::create_symlink("/dev/zero", Daten());
       },
       Daten() + ": not a plain file"},
      {"data file a pipe",
       [&] {
         fs::remove(Daten());
         // Inside a lambda a failed ASSERT leaves only the lambda, and the test goes on to Verify.
         ASSERT_EQ(mkfifo(Daten().c_str(), 0600), 0);
       },
       Daten() + ": not a plain file"},
  };
  for (const auto& c : kCases) {
    // The new pair has to replace the links and the pipe left by the cases before, not be written
    // through them.
    ASSERT_EQ(Pack(kSmallArchive), 0);
    c.damage();
    EXPECT_EQ(Verify(), 1) << c.what;
    EXPECT_EQ(err_.str(), c.error + "\n") << c.what;
    EXPECT_EQ(out_.str(), "") << c.what;
  }
}

TEST_F(ArchiveFiles, VerifyPassesOverAnEmptyNameWithAWarning) {
  ASSERT_EQ(Pack(kSmallArchive), 0);
  // Entry 3 is the empty file, so passing it over lowers the number of files to 2 while the sum of
  // bytes stays the same.
  Rename(3, "");
  EXPECT_EQ(Verify(), 0);
  EXPECT_EQ(out_.str(), "ok: 2 files, " + std::to_string(kSmallArchiveBytes) + " bytes\n");
  EXPECT_EQ(err_.str(), "warning: entry 3: empty name, passed over\n");
}

TEST_F(ArchiveFiles, VerifyWarnsOfExtraBytesThatTheSetupNeverReads) {
  ASSERT_EQ(Pack(kSmallArchive), 0);
  // The stream is a temporary that is closed at the end of the statement, so the three bytes are
  // in the file before Verify reads it.
  std::ofstream(Daten(), std::ios::app) << "xyz";
  EXPECT_EQ(Verify(), 0);
  EXPECT_EQ(out_.str(), "ok: 3 files, " + std::to_string(kSmallArchiveBytes) + " bytes\n");
  EXPECT_EQ(err_.str(), "warning: w_eiherX.dat: extra bytes after the last block (3)\n");
}

TEST_F(ArchiveFiles, ListPrintsWhatCanBeKnown) {
  ASSERT_EQ(Pack(kSmallArchive), 0);
  EXPECT_EQ(tools::run_archive_list(Path("medium"), out_, err_), 0);
  EXPECT_EQ(out_.str(),
            "nr  blocks       bytes  name\n"
            " 1       1          94  \\WWEIHERIXD\\TDB\\text.txt\n"
            " 2       2       16385  \\WWEIHERIXD\\DLL\\x.dll\n"
            " 3       0           0  \\WWEIHERIXD\\PROT\\leer.txt\n");

  // Keeps the 96 bytes of entry 1 and one byte more. The block count of entry 2 still comes from
  // the catalog, but its length can no longer be found, so the list shows a question mark and the
  // exit code is 1.
  Truncate(Daten(), 97);
  Rename(3, "");
  // The command is called directly here and not through Verify, so the streams still hold the
  // first table.
  out_.str("");
  err_.str("");
  EXPECT_EQ(tools::run_archive_list(Path("medium"), out_, err_), 1);
  EXPECT_EQ(out_.str(),
            "nr  blocks       bytes  name\n"
            " 1       1          94  \\WWEIHERIXD\\TDB\\text.txt\n"
            " 2       2           ?  \\WWEIHERIXD\\DLL\\x.dll\n"
            " 3       0           -  (empty, passed over)\n");
  // The warning about entry 3 comes before the error about entry 2, and the table is printed to
  // its end in spite of both.
  EXPECT_EQ(err_.str(),
            "warning: entry 3: empty name, passed over\n"
            "entry 2 (\\WWEIHERIXD\\DLL\\x.dll): data file ends in block 1 of 2\n");
}

TEST_F(ArchiveFiles, ExtractChecksFirstAndWritesNothingForABadName) {
  ASSERT_EQ(Pack(kSmallArchive), 0);
  // Entries 1 and 2 are good, yet nothing of them may be written, because the fault in entry 3 has
  // to be found before the target is touched.
  Rename(3, "\\WWEIHERIXD\\..\\x");
  EXPECT_EQ(tools::run_archive_extract(Path("medium"), Path("ziel"), err_), 1);
  EXPECT_EQ(err_.str(), "entry 3 (\\WWEIHERIXD\\..\\x): \".\" or \"..\" in the path\n");
  EXPECT_FALSE(fs::exists(Path("ziel")));
}

// A target that holds older files: whatever stops an extraction, even after the first
// files were written, leaves it byte for byte as it was.
TEST_F(ArchiveFiles, AFailedExtractionLeavesTheTargetAsItWas) {
  // The faults lie in entry 2, in entry 3 or in the checksum list. A wrong length is reported as
  // such and not as a wrong checksum: Bytes(16386, 2) differs in both, and the message gives the
  // lengths.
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
    // Keeps a checksum list written by the case before from taking part in this one; removing a
    // file that is not there is no error.
    fs::remove(Path(Medium(formats::kPruefsummenDatei)));
    // One older file that the archive would replace and, below it, one that the archive does not
    // know.
    Write("ziel/WWEIHERIXD/DLL/x.dll", "alt");
    Write("ziel/meins.txt", "meins");
    ASSERT_EQ(Pack(kSmallArchive), 0);
    c.arrange();
    // Taken after arrange, because the last case puts its folder into the target itself.
    const auto before = support::snapshot(Path("ziel"));
    err_.str("");
    EXPECT_EQ(tools::run_archive_extract(Path("medium"), Path("ziel"), err_), 1);
    EXPECT_EQ(err_.str(), c.problem + "\n");
    EXPECT_EQ(support::snapshot(Path("ziel")), before);
  }
  fs::remove_all(Path("ziel/WWEIHERIXD/PROT"));  // the last case's folder in the way
  // The same target with a good archive and a matching list: x.dll is now replaced, and the file
  // the archive does not name stays.
  ASSERT_EQ(Pack(kSmallArchive), 0);
  WriteList(Bytes(16385, 2));
  err_.str("");
  ASSERT_EQ(tools::run_archive_extract(Path("medium"), Path("ziel"), err_), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Read("ziel/WWEIHERIXD/DLL/x.dll"), Bytes(16385, 2));
  EXPECT_EQ(Read("ziel/meins.txt"), "meins");
}

TEST_F(ArchiveFiles, ToolExitCodes) {
  const std::string list = List(kSmallArchive);
  const std::string bad = Write("bad.lst", "\\WWEIHERIXD\\CON\tsrc/leer.txt\n");
  const std::string medium = Path("medium");
  const struct {
    std::string args;
    int exit_code;
  } kCases[] = {
      {"archive pack " + list + " " + medium, 0},
      {"archive list " + medium, 0},
      {"archive extract " + medium + " " + Path("ziel"), 0},
      {"archive verify " + medium, 0},
      {"archive verify " + Path("missing"), 1},
      {"archive pack " + bad + " " + Path("bad"), 1},
      {"archive", 2},
      {"archive verify", 2},
      {"archive pack " + list, 2},
      {"archive unpack " + medium, 2},
      {"archive --help", 0},
      {"archive pack --help", 0},
      {"archive list --help", 0},
      {"archive verify --help", 0},
      {"archive extract --help", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(Run(c.args), c.exit_code) << c.args;
  // The last run of the table printed help, so verify runs once more to fill the file "stdout".
  // The 16479 is spelled out here, 94 + 16385.
  ASSERT_EQ(Run("archive verify " + medium), 0);
  EXPECT_EQ(Read("stdout"), "ok: 3 files, 16479 bytes\n");
}

}  // namespace
