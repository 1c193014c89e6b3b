// What the program relies on from files and drives, pinned for both backends: this test
// runs natively against the posix stand-in and under Wine against Windows itself.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/drives/files.h"
#include "platform/held_files.h"
#include "platform/process.h"
#include "support/held_file.h"
#include "support/test_drives.h"
#include "text/cp1252.h"

using namespace platform;
using namespace cp1252::literals;

namespace {

// The helpers below sit on the base fixture's dir_ and path(). Failures reach the tests through
// io_result(), which hands out the pending code once and then gives 0, so a test that compares a
// code must first take whatever an earlier call left behind.
class FilesContract : public test_drives::DriveTest {
 protected:
  // Writes `text` as a file of one-byte records.
  void Write(std::string_view name, std::string_view text) {
    // The record size of 1 makes the count returned by block_write a count of bytes. An ASSERT
    // that fails in here leaves only this helper; the calling test goes on.
    RecordFile f;
    // The streamed io_result() runs only when the assertion fails, so a successful Write leaves a
    // pending code where it is. ThePendingCodeIsTakenOnce builds on that.
    ASSERT_TRUE(f.create(path(name), 1)) << io_result();
    ASSERT_EQ(f.block_write(text.data(), static_cast<std::uint32_t>(text.size())), text.size());
    ASSERT_TRUE(f.close());
  }

  // Drops the code of find_entries, so a pattern without a match gives an empty list.
  std::vector<std::string> Names(std::string_view pattern, std::uint32_t attributes) {
    std::vector<DirEntry> found;
    find_entries(path(pattern), attributes, found);
    std::vector<std::string> names;
    for (const auto& e : found) names.push_back(e.name);
    // Sorted by byte value to make the comparison independent of the order of the search: "."
    // comes before capitals and capitals before small letters, as in ".", "..", "SUB", "a.txt".
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(FilesContract, MissingFileAndMissingFolderHaveTheirCodes) {
  RecordFile f;
  std::vector<DirEntry> found;
  struct Case {
    const char* what;
    int code;
    // A plain function pointer, so the lambdas in the table capture nothing and get the folder,
    // the file and the list as arguments.
    bool (*run)(const std::string& dir, RecordFile& f, std::vector<DirEntry>& found);
  };
  // For files the code tells which part of the path is missing: 2 for the last name, 3 for a
  // folder on the way to it. change_directory keeps to the same split, while flush_folder gives 3
  // even when only the last name is missing.
  const Case cases[] = {
      {"open missing file", 2,
       [](const std::string& d, RecordFile& f, auto&) { return f.open(d + "\\nix.dat", 1, 0); }},
      {"open in missing folder", 3,
       [](const std::string& d, RecordFile& f, auto&) {
         return f.open(d + "\\nix\\a.dat", 1, 0);
       }},
      {"create in missing folder", 3,
       [](const std::string& d, RecordFile& f, auto&) { return f.create(d + "\\nix\\a.dat", 1); }},
      {"delete missing file", 2,
       [](const std::string& d, RecordFile&, auto&) { return delete_file(d + "\\nix.dat"); }},
      {"create folder in missing folder", 3,
       [](const std::string& d, RecordFile&, auto&) { return create_folder(d + "\\nix\\sub"); }},
      {"change to missing folder", 2,
       [](const std::string& d, RecordFile&, auto&) { return change_directory(d + "\\nix"); }},
      {"change to folder below missing folder", 3,
       [](const std::string& d, RecordFile&, auto&) {
         return change_directory(d + "\\nix\\sub");
       }},
      {"open a folder as a file", 5,
       [](const std::string& d, RecordFile& f, auto&) { return f.open(d, 1, 0); }},
      {"create a file where a folder is", 5,
       [](const std::string& d, RecordFile& f, auto&) { return f.create(d, 1); }},
      {"force a missing folder to the disk", 3,
       [](const std::string& d, RecordFile&, auto&) { return flush_folder(d + "\\nix"); }},
  };
  for (const auto& c : cases) {
    // Takes any leftover code, so that the one compared below comes from this case's call.
    io_result();
    EXPECT_FALSE(c.run(dir_, f, found)) << c.what;
    EXPECT_EQ(io_result(), c.code) << c.what;
  }
  // find_entries returns its code directly instead of leaving it to io_result(). A drive that does
  // not exist counts as a missing folder, 3.
  EXPECT_EQ(find_entries(path("nix.dat"), attr::kAnyFile, found), 2);
  EXPECT_EQ(find_entries(path("nix\\*.*"), attr::kAnyFile, found), 3);
  EXPECT_EQ(find_entries("Q:\\*.*", attr::kAnyFile, found), 3);
}

TEST_F(FilesContract, NamesMatchWithoutRegardToCase) {
  Write("Stamm.DAT", "abc");
  RecordFile f;
  ASSERT_TRUE(f.open(dir_ + "\\sTAMM.dat", 1, open_mode::kReadOnly)) << io_result();
  EXPECT_EQ(f.size(), 3u);
  f.close();
  EXPECT_TRUE(file_exists(path("STAMM.DAT")));
  // A search returns the name as it is stored.
  EXPECT_EQ(Names("stamm.*", 0), std::vector<std::string>{"Stamm.DAT"});

  // The same rule for a folder inside a path: created in capitals, then reached once in small
  // letters and once in mixed case.
  ASSERT_TRUE(create_folder(path("WWEIHERIXD")));
  Write("wweiherixd\\Text.txt", "x");
  EXPECT_TRUE(file_exists(path("WWeiherixD\\TEXT.TXT")));
  // Lookups that succeed by another spelling must leave no code pending.
  EXPECT_EQ(io_result(), 0);
}

TEST_F(FilesContract, GermanNamesSurviveTheRoundTrip) {
  const std::string name("Ratgeber für Vereinsbuchführung.pdf"_cp);
  Write(name, "%PDF");
  EXPECT_TRUE(file_exists(path(name)));
  // Finding the file by its name would also work if both directions garbled it alike; the search
  // has to give back the very bytes that were passed in, umlauts included.
  EXPECT_EQ(Names("*.pdf", 0), std::vector<std::string>{name});
}

TEST_F(FilesContract, RecordsAreReadWrittenAndCounted) {
  RecordFile f;
  // size, seek and position count in records of 41 bytes, not in bytes: the three records written
  // below are 123 bytes, and size() gives 3.
  ASSERT_TRUE(f.create(path("teich.dat"), 41));
  std::array<std::uint8_t, 41> rec{};
  for (std::uint8_t i = 0; i < 3; ++i) {
    rec.fill(i);
    ASSERT_TRUE(f.write(rec.data()));
  }
  EXPECT_EQ(f.size(), 3u);
  EXPECT_TRUE(f.eof());
  // Record 1 is the second one and was filled with the value 1. Its first and last byte, checked
  // below, show that the read began at byte 41 and took the whole record.
  ASSERT_TRUE(f.seek(1));
  ASSERT_TRUE(f.read(rec.data()));
  EXPECT_EQ(rec[0], 1);
  EXPECT_EQ(rec[40], 1);
  EXPECT_EQ(f.position(), 2u);
  // Takes record 2, the last one; the next read finds nothing and fails with code 100.
  ASSERT_TRUE(f.read(rec.data()));
  EXPECT_FALSE(f.read(rec.data()));
  EXPECT_EQ(io_result(), 100);
  EXPECT_TRUE(f.close());
  // The code 100 was taken above, so a 0 here means that close itself left none.
  EXPECT_EQ(io_result(), 0);
}

// A typed file ends after its last whole record: bytes behind it (a Ctrl-Z or a line end
// that a transfer added) are no record, for the size and the end test alike.
TEST_F(FilesContract, ATailShorterThanARecordIsNoRecord) {
  // 2 * 94 + 3 = 191 bytes: two whole records and a tail of three bytes.
  Write("text.txt", std::string(2 * 94, 't') + "\x1a\r\n");
  RecordFile f;
  ASSERT_TRUE(f.open(path("text.txt"), 94, open_mode::kReadOnly)) << io_result();
  EXPECT_EQ(f.size(), 2u);
  std::array<std::uint8_t, 94> rec{};
  int gelesen = 0;
  while (!f.eof() && f.read(rec.data())) ++gelesen;
  EXPECT_EQ(gelesen, 2);
  EXPECT_TRUE(f.eof());
  // Had eof() counted the tail as a record, the loop would have tried a third read and left code
  // 100 here, although gelesen would still be 2.
  EXPECT_EQ(io_result(), 0) << "no read ran into the tail";
  // Read all the same, the tail is a read past the end.
  EXPECT_FALSE(f.read(rec.data()));
  EXPECT_EQ(io_result(), 100);
  EXPECT_TRUE(f.close());
}

// Guards against a read buffer that outlives a write: the first read may already have fetched
// record 3 from the disk, and the read after the write must not return that old copy.
TEST_F(FilesContract, AReadAfterAWriteSeesTheWrite) {
  Write("a.dat", std::string(100, 'a'));
  RecordFile f;
  ASSERT_TRUE(f.open(path("a.dat"), 10, open_mode::kReadWrite));
  char rec[10];
  ASSERT_TRUE(f.read(rec));  // fills the read buffer
  f.seek(3);
  // Takes exactly the record size of 10 bytes from the literal, so its terminating zero stays out
  // of the file. Record 3 covers bytes 30 to 39.
  ASSERT_TRUE(f.write("0123456789"));
  f.seek(3);
  ASSERT_TRUE(f.read(rec));
  EXPECT_EQ(std::string(rec, 10), "0123456789");
  // Appending grows the file and is read back too.
  f.seek(10);
  // The file holds records 0 to 9, so position 10 is its end and the write makes it 11 records
  // long.
  ASSERT_TRUE(f.write("ABCDEFGHIJ"));
  EXPECT_EQ(f.size(), 11u);
  f.seek(10);
  ASSERT_TRUE(f.read(rec));
  EXPECT_EQ(std::string(rec, 10), "ABCDEFGHIJ");
}

TEST_F(FilesContract, ReadsAndWritesInAnyOrderAgreeWithTheFileSoFar) {
  // Straight on, back, forward past the end, and reads that end early at the file's end:
  // every read returns what the writes before it left at that place.
  struct Step {
    // Place and length are in bytes, as the file is opened with a record size of 1.
    bool write;
    std::uint32_t at, length;
  };
  // The writes bring the file to 80000 bytes, so the read of 30000 at 70000 gets only 10000. The
  // write at 90000 leaves a gap of 10000 bytes and ends at 106384; the next read crosses that gap
  // and stops early after 46384 bytes, and the one at 106384 gets none.
  const std::vector<Step> steps = {
      {true, 0, 40000},     {true, 40000, 40000}, {false, 0, 20000},    {false, 20000, 60000},
      {true, 10000, 20000}, {false, 0, 80000},    {false, 70000, 30000}, {true, 90000, 16384},
      {false, 60000, 50000}, {false, 106384, 16384}, {true, 5, 1},       {false, 0, 16384}};
  // The expected content of the file, kept in memory and changed by the same writes.
  std::string model;
  RecordFile f;
  ASSERT_TRUE(f.create(path("wechsel.dat"), 1));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    ASSERT_TRUE(f.seek(s.at));
    if (s.write) {
      std::string data(s.length, '\0');
      // The step number goes into the pattern, so bytes left from an earlier write to the same
      // place differ from the new ones.
      for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>(k * 13 + i);
      ASSERT_EQ(f.block_write(data.data(), s.length), s.length) << i;
      // Only a write past the end grows the model. The zeros it fills in stand for the gap before
      // 90000, which the file must read back as zeros too.
      if (model.size() < s.at + s.length) model.resize(s.at + s.length, '\0');
      model.replace(s.at, s.length, data);
    } else {
      std::string got(s.length, '\0');
      got.resize(f.block_read(got.data(), s.length));
      // substr throws when its start lies beyond the end, hence the min; a length that reaches too
      // far is cut by substr itself, just as block_read returns fewer bytes.
      EXPECT_TRUE(got == model.substr(std::min<std::size_t>(s.at, model.size()), s.length)) << i;
      // The position moves by what was read, not by what was asked for.
      EXPECT_EQ(f.position(), s.at + got.size()) << i;
    }
    // A read cut short by the end of the file is no failure and leaves no code.
    EXPECT_EQ(io_result(), 0) << i;
  }
  ASSERT_TRUE(f.close());
  RecordFile again;
  ASSERT_TRUE(again.open(path("wechsel.dat"), 1, open_mode::kReadOnly));
  // Asks for one byte more than the model has, so a file that came out too long fails the
  // comparison as well.
  std::string all(model.size() + 1, '\0');
  all.resize(again.block_read(all.data(), static_cast<std::uint32_t>(all.size())));
  EXPECT_TRUE(all == model);
}

TEST_F(FilesContract, BlocksReadUpToTheEndWithoutError) {
  std::string data(10000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  Write("block.dat", data);
  RecordFile f;
  ASSERT_TRUE(f.open(path("block.dat"), 1, open_mode::kReadOnly));
  std::string got(4096, '\0');
  std::string all;
  while (!f.eof()) {
    // The 10000 bytes come as 4096, 4096 and 1808. Only the n bytes returned may be appended,
    // since got still holds the previous block behind them.
    const std::uint32_t n = f.block_read(got.data(), 4096);
    all.append(got.data(), n);
  }
  EXPECT_EQ(io_result(), 0);
  EXPECT_EQ(all, data);
  // At the end a block read returns 0, unlike read(), which fails there with code 100.
  EXPECT_EQ(f.block_read(got.data(), 4096), 0u);
}

TEST_F(FilesContract, AnyReadAheadGivesTheSameBytes) {
  // An archive's walk: a 2-byte header, then a block of 16 KiB, over a file larger than
  // every read-ahead, so that headers and blocks straddle the ends of the buffer.
  std::string data(2'500'000, '\0');
  // With i * 31 alone the bytes would repeat every 256, and a block taken from 4096 bytes too far
  // on would look right; i / 7 breaks that pattern.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / 7);
  Write("archiv.dat", data);
  for (const std::uint32_t ahead : {0u, 4096u, 16384u, 100'000u, 1u << 20}) {
    RecordFile f;
    ASSERT_TRUE(f.open(path("archiv.dat"), 1, open_mode::kReadOnly));
    f.read_ahead(ahead);
    std::string all;
    std::string piece(16384, '\0');
    for (int n = 0; !f.eof(); ++n) {
      // Even steps read the header, odd ones the block. A pair takes 16386 bytes, so the places
      // read drift against the read-ahead sizes. The file lasts 152 pairs and a bit more, ending
      // at step 305, so the change at step 301 still comes before the end.
      const std::uint32_t want = n % 2 == 0 ? 2 : 16384;
      all.append(piece.data(), f.block_read(piece.data(), want));
      // Changing the read-ahead part-way drops what was fetched, never what was read.
      if (n == 301) f.read_ahead(ahead + 8192);
    }
    EXPECT_EQ(io_result(), 0) << ahead;
    EXPECT_TRUE(all == data) << ahead;
  }
}

TEST_F(FilesContract, WritingAReadOnlyOpenIsDenied) {
  Write("ro.dat", "abc");
  RecordFile f;
  ASSERT_TRUE(f.open(path("ro.dat"), 1, open_mode::kReadOnly));
  // A refused write reports 0 records written; the reason, 5, comes from io_result().
  EXPECT_EQ(f.block_write("x", 1), 0u);
  EXPECT_EQ(io_result(), 5);
}

TEST_F(FilesContract, CreatingAFileEmptiesWhatWasThere) {
  // The empty string stands for no file in the first round. The other two contents are longer than
  // the "ab" written later, so a create that did not empty the file would leave a tail behind it.
  for (const std::string_view before : {"", "alt", "ein langer alter Inhalt"}) {
    SCOPED_TRACE(before);
    if (!before.empty()) Write("neu.dat", before);
    RecordFile f;
    ASSERT_TRUE(f.create(path("neu.dat"), 1)) << io_result();
    EXPECT_EQ(f.size(), 0u);
    ASSERT_EQ(f.block_write("ab", 2), 2u);
    ASSERT_TRUE(f.close());
    RecordFile r;
    ASSERT_TRUE(r.open(path("neu.dat"), 1, open_mode::kReadOnly));
    std::array<char, 8> bytes{};
    // Asks for up to 8 bytes, so anything left behind "ab" would raise the count above 2.
    EXPECT_EQ(r.block_read(bytes.data(), 8), 2u);
    EXPECT_EQ(std::string(bytes.data(), 2), "ab");
    r.close();
    io_result();
  }
}

TEST_F(FilesContract, AFileOpenForWritingIsInUseForOtherWriters) {
  RecordFile writer;
  // writer stays open to the end of the test. While it does, a create, an open for writing and a
  // delete each fail with 32, and only the open for reading at the end gets through.
  ASSERT_TRUE(writer.create(path("offen.pdf"), 1));
  RecordFile other;
  EXPECT_FALSE(other.create(path("offen.pdf"), 1));
  EXPECT_EQ(io_result(), 32);
  EXPECT_FALSE(other.open(path("offen.pdf"), 1, open_mode::kReadWrite));
  EXPECT_EQ(io_result(), 32);
  EXPECT_FALSE(delete_file(path("offen.pdf")));
  EXPECT_EQ(io_result(), 32);
  EXPECT_TRUE(other.open(path("offen.pdf"), 1, open_mode::kReadOnly));
}

TEST_F(FilesContract, SearchReturnsFoldersAndHiddenEntriesOnlyWhenAsked) {
  Write("a.txt", "a");
  Write("b.dat", "b");
  Write(".versteckt", "h");
  ASSERT_TRUE(create_folder(path("SUB")));
  using V = std::vector<std::string>;
  // The attributes add to the result and do not filter it: plain files come back with 0 too,
  // kDirectory adds the folders with "." and "..", and kHidden adds the hidden file. "*.*" also
  // matches SUB, which has no dot.
  EXPECT_EQ(Names("*.*", 0), (V{"a.txt", "b.dat"}));
  EXPECT_EQ(Names("*.*", attr::kDirectory), (V{".", "..", "SUB", "a.txt", "b.dat"}));
  EXPECT_EQ(Names("*.*", attr::kHidden), (V{".versteckt", "a.txt", "b.dat"}));
  EXPECT_EQ(Names("*.txt", attr::kAnyFile), (V{"a.txt"}));
  EXPECT_EQ(Names("?.DAT", attr::kAnyFile), (V{"b.dat"}));
  // Without kDirectory a folder is not found even by its own name.
  EXPECT_EQ(Names("sub", 0), V{});
  EXPECT_EQ(Names("sub", attr::kDirectory), V{"SUB"});
}

TEST_F(FilesContract, SearchReportsSizeKindAndTime) {
  Write("zeit.dat", "12345");
  std::vector<DirEntry> found;
  ASSERT_EQ(find_entries(path("zeit.dat"), 0, found), 0);
  // Has to stop the test when nothing was found, as the lines below read found[0].
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 5u);
  EXPECT_EQ(found[0].attributes & attr::kDirectory, 0u);
  EXPECT_GE(found[0].modified.year, 2024);
  EXPECT_GE(found[0].modified.month, 1);
  EXPECT_EQ(found[0].modified.second % 2, 0) << "two-second resolution";
}

TEST_F(FilesContract, ADoubledBackslashAfterTheDriveIsAccepted) {
  // substr(3) cuts the drive, colon and backslash off dir_, so a folder D:\abc becomes D:\\abc
  // here.
  const std::string doubled = "D:\\\\" + dir_.substr(3) + "\\WSICH-WEIHERIXD";
  ASSERT_TRUE(create_folder(doubled)) << io_result();
  // Written through the single backslash and opened through the doubled one: both spellings must
  // lead to the same folder.
  Write("WSICH-WEIHERIXD\\TEI00000.W01", "set");
  RecordFile f;
  EXPECT_TRUE(f.open(doubled + "\\TEI00000.W01", 1, open_mode::kReadOnly)) << io_result();
  std::vector<DirEntry> found;
  EXPECT_EQ(find_entries(doubled + "\\*.*", 0, found), 0);
}

TEST_F(FilesContract, CurrentDriveAndFolderGovernRelativePaths) {
  ASSERT_TRUE(create_folder(path("TDB")));
  ASSERT_TRUE(change_directory(dir_));
  EXPECT_EQ(current_directory(), dir_);
  Write("TDB\\rel.txt", "r");
  RecordFile f;
  EXPECT_TRUE(f.open("TDB\\rel.txt", 1, open_mode::kReadOnly)) << io_result();
  f.close();
  // A path with a backslash but no drive starts at the root of the current drive.
  EXPECT_TRUE(f.open(dir_.substr(2) + "\\TDB\\rel.txt", 1, open_mode::kReadOnly)) << io_result();
  f.close();

  // Changing to a folder on E: also makes E: the current drive. The path without a drive that
  // opened above now starts at the root of E:, where its folders do not exist, hence code 3.
  ASSERT_TRUE(change_directory("E:\\"));
  EXPECT_EQ(current_directory(), "E:\\");
  EXPECT_FALSE(f.open(dir_.substr(2) + "\\TDB\\rel.txt", 1, open_mode::kReadOnly));
  EXPECT_EQ(io_result(), 3);

  EXPECT_FALSE(change_directory("Q:\\"));
  EXPECT_NE(io_result(), 0);
  // A change that fails leaves the current drive and folder as they were.
  EXPECT_EQ(current_directory(), "E:\\");
}

TEST_F(FilesContract, FoldersAreCreatedOnceAndFilesDeleted) {
  ASSERT_TRUE(create_folder(path("neu")));
  // The name differs only in case and so counts as taken: code 183.
  EXPECT_FALSE(create_folder(path("NEU")));
  EXPECT_EQ(io_result(), 183);
  Write("neu\\weg.dat", "w");
  EXPECT_TRUE(delete_file(path("neu\\weg.dat")));
  EXPECT_TRUE(flush_folder(path("neu"))) << io_result();
  EXPECT_FALSE(file_exists(path("neu\\weg.dat")));
  // The folder is still there, but file_exists answers for files only.
  EXPECT_FALSE(file_exists(path("neu")));
}

TEST_F(FilesContract, CreateNewNeverReplacesAFile) {
  Write("xxx", "keep");
  RecordFile f;
  EXPECT_FALSE(f.create_new(path("XXX"), 128));
  EXPECT_EQ(io_result(), 80);
  EXPECT_TRUE(f.create_new(path("xxx1"), 128));
  f.close();
  RecordFile g;
  ASSERT_TRUE(g.open(path("xxx"), 1, open_mode::kReadOnly));
  // Counted in one-byte records, so 4 is the length of "keep": the refused create_new did not
  // empty the file.
  EXPECT_EQ(g.size(), 4u);
}

// The content of a file as one-byte records, or "<missing>".
std::string Content(const std::string& file) {
  RecordFile f;
  if (!f.open(file, 1, open_mode::kReadOnly)) {
    // Takes the code of the failed open, so that asking for a missing file leaves nothing pending
    // for the caller's next check.
    io_result();
    return "<missing>";
  }
  std::string bytes(f.size(), '\0');
  f.block_read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  f.close();
  return bytes;
}

TEST_F(FilesContract, ARenameReplacesAFileInOneStep) {
  struct Case {
    const char* what;
    const char* to;       // the new name of "neu.dat" ("new" content)
    const char* present;  // what stands there before: a file "old" or a folder
    bool folder;
  };
  const Case cases[] = {
      {"a free name", "frei.dat", nullptr, false},
      {"an existing file", "stamm.dat", "stamm.dat", false},
      {"an existing file in another case", "STAMM.DAT", "stamm.dat", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a folder of its own, so the count of files at the end is not disturbed by the
    // case before.
    const std::string dir = test_drives::fresh_folder();
    const auto in = [&](std::string_view name) { return dir + "\\" + std::string(name); };
    RecordFile f;
    ASSERT_TRUE(f.create(in("neu.dat"), 1));
    ASSERT_EQ(f.block_write("new", 3), 3u);
    ASSERT_TRUE(f.flush()) << io_result();
    ASSERT_TRUE(f.close());
    if (c.present) {
      ASSERT_TRUE(f.create(in(c.present), 1));
      // One byte longer than "new": if the old file were overwritten in place instead of replaced,
      // the content would read "new!".
      ASSERT_EQ(f.block_write("old!", 4), 4u);
      ASSERT_TRUE(f.close());
    }
    EXPECT_TRUE(rename_file(in("neu.dat"), in(c.to))) << io_result();
    EXPECT_EQ(Content(in(c.to)), "new");
    EXPECT_FALSE(file_exists(in("neu.dat")));
    std::vector<DirEntry> found;
    EXPECT_EQ(find_entries(in("*.*"), 0, found), 0);
    EXPECT_EQ(found.size(), 1u) << "one file remains of the two";
  }
}

TEST_F(FilesContract, ARenameThatCannotBeDoneChangesNothing) {
  Write("neu.dat", "new");
  Write("alt.dat", "old!");
  ASSERT_TRUE(create_folder(path("ORDNER")));
  struct Case {
    const char* what;
    std::string from, to;
    int code;  // 0: the code differs between systems, only the failure counts
  };
  const Case cases[] = {
      {"a missing file", path("nix.dat"), path("alt.dat"), 2},
      {"a file in a missing folder", path("nix\\a.dat"), path("alt.dat"), 3},
      {"into a missing folder", path("neu.dat"), path("nix\\alt.dat"), 3},
      {"onto a folder", path("neu.dat"), path("ordner"), 5},
  };
  for (const Case& c : cases) {
    io_result();
    EXPECT_FALSE(rename_file(c.from, c.to)) << c.what;
    EXPECT_EQ(io_result(), c.code) << c.what;
  }
  // Compared after all four attempts: neither the source nor the target may have changed, and the
  // folder keeps its name in capitals although the rename aimed at "ordner".
  EXPECT_EQ(Content(path("neu.dat")), "new");
  EXPECT_EQ(Content(path("alt.dat")), "old!");
  EXPECT_EQ(Names("ordner", attr::kDirectory), std::vector<std::string>{"ORDNER"});
}

TEST_F(FilesContract, AFileOpenForReadingCanBeRenamedAndDeleted) {
  Write("lesen.dat", "abc");
  Write("weg.dat", "w");
  RecordFile leser;
  ASSERT_TRUE(leser.open(path("lesen.dat"), 1, open_mode::kReadOnly));
  EXPECT_TRUE(rename_file(path("lesen.dat"), path("umbenannt.dat"))) << io_result();
  char bytes[3];
  EXPECT_EQ(leser.block_read(bytes, 3), 3u) << "the open file goes with its new name";
  EXPECT_EQ(std::string(bytes, 3), "abc");
  // leser is still open on the renamed file; this open moves it to weg.dat without a close in
  // between.
  EXPECT_TRUE(leser.open(path("weg.dat"), 1, open_mode::kReadOnly));
  EXPECT_TRUE(delete_file(path("weg.dat"))) << io_result();
  EXPECT_TRUE(leser.close());
  // Looked up only after the close, as Windows can keep the name of a deleted file until its last
  // handle is closed.
  EXPECT_FALSE(file_exists(path("weg.dat")));
  EXPECT_EQ(Content(path("umbenannt.dat")), "abc");
}

// A scanner or the search indexer holds a fresh file for a moment, sharing reading and
// writing but not deletion (support/held_file.h): a rename, replace or delete of it is tried
// again until the file is free, and a create over it needs no wait, as the holder shares
// writing.
TEST_F(FilesContract, AFileHeldForAMomentIsRenamedReplacedAndDeletedOnceItIsFree) {
  constexpr std::uint32_t kHoldMs = 300;
  struct Case {
    const char* what;
    bool (*run)(const std::string& held, const std::string& other);
    const char* held_after;  // the content under the held file's name afterwards
    bool waits;
  };
  const Case cases[] = {
      {"rename it", [](const auto& held, const auto& other) { return rename_file(held, other); },
       "<missing>", true},
      {"replace it", [](const auto& held, const auto& other) { return rename_file(other, held); },
       "new", true},
      {"delete it", [](const auto& held, const auto&) { return delete_file(held); }, "<missing>",
       true},
      {"create over it",
       [](const auto& held, const auto&) {
         RecordFile f;
         return f.create(held, 1) && f.block_write("ab", 2) == 2 && f.close();
       },
       "ab", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter gives each case its own pair of files, so no case meets what the one before
    // left.
    const std::string held = "halt" + std::to_string(++n) + ".dat";
    const std::string other = "neu" + std::to_string(n) + ".dat";
    Write(held, "old");
    Write(other, "new");
    support::HeldFile holder(path(held), kHoldMs);
    const std::uint32_t start = tick_count();
    EXPECT_TRUE(c.run(path(held), path(other))) << io_result();
    // Unsigned subtraction gives the right span even when the tick counter wraps around between
    // the two readings.
    const std::uint32_t took = tick_count() - start;
    EXPECT_EQ(io_result(), 0);
    EXPECT_EQ(Content(path(held)), c.held_after);
    if (c.waits) {
      // The hold begins a little before start is read, so the wait can measure somewhat under 300
      // ms; 250 are enough.
      EXPECT_GE(took, kHoldMs - 50) << "done while the file was held";
      // Staying below the retry limit shows that the call ended because the file became free, not
      // because the tries ran out.
      EXPECT_LT(took, kHeldFileRetryMs);
    } else {
      // Finished before the hold was over, so the create went through while the file was held.
      EXPECT_LT(took, kHoldMs);
    }
  }
}

TEST_F(FilesContract, AFileThatStaysHeldIsNotRenamedAndTheCodeComesWhenTheTriesAreOver) {
  Write("halt.dat", "old");
  support::HeldFile held(path("halt.dat"), support::HeldFile::kForGood);
  const std::uint32_t start = tick_count();
  EXPECT_FALSE(rename_file(path("halt.dat"), path("frei.dat")));
  const std::uint32_t took = tick_count() - start;
  EXPECT_EQ(io_result(), code::kSharingViolation);
  // The failure may come neither before the full time for retries has passed nor much later:
  // between one and two times kHeldFileRetryMs.
  EXPECT_GE(took, kHeldFileRetryMs);
  EXPECT_LT(took, 2 * kHeldFileRetryMs);
  // Can be read while the holder still has the file, because it shares reading.
  EXPECT_EQ(Content(path("halt.dat")), "old");
  EXPECT_EQ(Content(path("frei.dat")), "<missing>");
}

TEST_F(FilesContract, FlushNeedsAnOpenFile) {
  RecordFile f;
  ASSERT_TRUE(f.create(path("fest.dat"), 1));
  ASSERT_EQ(f.block_write("abc", 3), 3u);
  EXPECT_TRUE(f.flush()) << io_result();
  EXPECT_TRUE(f.close());
  // After the close there is no file to flush, which gives 103, the same code as a read on a file
  // that was never opened.
  EXPECT_FALSE(f.flush());
  EXPECT_EQ(io_result(), 103);
}

TEST_F(FilesContract, FreeBytesOfADrive) {
  EXPECT_GT(free_bytes('D'), 0);
  EXPECT_GT(free_bytes(0), 0);
  // A missing drive is told by a negative number, which no amount of free space can be mistaken
  // for.
  EXPECT_LT(free_bytes('Q'), 0);
}

TEST_F(FilesContract, ThePendingCodeIsTakenOnce) {
  RecordFile f;
  EXPECT_FALSE(f.open(path("nix.dat"), 1, 0));
  Write("da.dat", "d");  // a success leaves the failure pending
  EXPECT_EQ(io_result(), 2);
  EXPECT_EQ(io_result(), 0);
  // The open above failed, so f has no file: the read must be refused before it touches the null
  // buffer.
  EXPECT_FALSE(f.read(nullptr));
  EXPECT_EQ(io_result(), 103);
}

TEST_F(FilesContract, OneFileIsKnownUnderEverySpelling) {
  Write("Handbuch.pdf", "%PDF");
  Write("Kopie.pdf", "%PDF");
  ASSERT_TRUE(create_folder(path("SUB")));
  const std::string name = path("Handbuch.pdf");
  const std::string relative = dir_.substr(3);  // D: is current, its root the current folder
  struct Case {
    std::string other;
    bool same;
  };
  const Case cases[] = {
      {name, true},
      {path("HANDBUCH.PDF"), true},
      {dir_ + "\\.\\handbuch.pdf", true},
      {dir_ + "\\SUB\\..\\Handbuch.pdf", true},
      {"D:\\\\" + relative + "\\Handbuch.pdf", true},
      {"\\" + relative + "\\Handbuch.pdf", true},
      {"F:\\" + relative + "\\Handbuch.pdf", true},  // F: shows the folder of D:
      {path("Kopie.pdf"), false},                    // the same bytes, another file
      {path("fehlt.pdf"), false},
      {"E:\\" + relative + "\\Handbuch.pdf", false},
      {path("SUB"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_file(name, c.other), c.same) << c.other;
    // Asked both ways round, as the answer may not depend on which name comes first.
    EXPECT_EQ(same_file(c.other, name), c.same) << c.other;
  }
  // Equal names are not enough: a file that does not exist is not the same as itself.
  EXPECT_FALSE(same_file(path("fehlt.pdf"), path("fehlt.pdf")));
  // A file held open for writing is still recognised.
  RecordFile writer;
  ASSERT_TRUE(writer.open(name, 1, open_mode::kReadWrite));
  EXPECT_TRUE(same_file(name, path("handbuch.pdf")));
}

TEST_F(FilesContract, PathsUpTo259CharactersAreTaken) {
  // What is left for the name after the folder and one backslash. With a dir_ of 40 characters
  // that is 218, and 40 + 1 + 218 = 259.
  const std::size_t room = kMaxPath - dir_.size() - 1;
  const std::string longest = path(std::string(room, 'a'));
  ASSERT_EQ(longest.size(), 259u);
  RecordFile f;
  EXPECT_TRUE(f.create(longest, 1)) << io_result();
  EXPECT_TRUE(f.close());
  EXPECT_TRUE(f.open(longest, 1, open_mode::kReadOnly)) << io_result();
  EXPECT_TRUE(f.close());
  const std::string too_long = path(std::string(room + 1, 'a'));
  io_result();
  EXPECT_FALSE(f.create(too_long, 1));
  EXPECT_EQ(io_result(), code::kPathTooLong);
  EXPECT_FALSE(f.open(too_long, 1, open_mode::kReadOnly));
  EXPECT_EQ(io_result(), code::kPathTooLong);
  // Counted on the full path, also when the program gives it relative to the current folder.
  ASSERT_TRUE(change_directory(dir_));
  // The name alone is shorter than the limit, but with the current folder before it the path has
  // 260 characters.
  EXPECT_FALSE(f.create(std::string(room + 1, 'a'), 1));
  EXPECT_EQ(io_result(), code::kPathTooLong);
  EXPECT_TRUE(f.open(std::string(room, 'a'), 1, open_mode::kReadOnly)) << io_result();
}

// The set list shows file times in the German short format with the hours from 0 to 23, at
// most as long as "31.12.2099 23:59:59", so that its date column fits; under Wine this holds
// in the German locale that every run of the project starts in. A day or month below 10 has
// one digit or two as the user's settings say; the German default, Wine's "d.M.yyyy", gives
// one, and the posix drives, which stand in for the system in the dry run of a medium,
// write it the same way.
TEST(DateTimeText, IsTheGermanShortDateAndTime) {
  struct Case {
    FileStamp stamp;
    const char* text;
  };
  // The entry of 3 January shows both rules at once: day and month without a leading zero, the
  // time in two digits each, with midnight as 00.
  const Case cases[] = {
      {{2026, 12, 14, 21, 20, 46}, "14.12.2026 21:20:46"},
      {{2026, 10, 15, 9, 7, 4}, "15.10.2026 09:07:04"},
      {{2027, 1, 3, 0, 5, 9}, "3.1.2027 00:05:09"},
      {{1999, 11, 30, 0, 0, 0}, "30.11.1999 00:00:00"},
      {{2099, 12, 31, 12, 59, 59}, "31.12.2099 12:59:59"},
  };
  for (const Case& c : cases) EXPECT_EQ(date_time_text(c.stamp), c.text);
}

TEST(ProcessContract, ANamedMutexExistsOnceItIsCreated) {
  // The tick count keeps the name apart from a mutex that another run may still hold.
  const std::string name = "WX-CONTRACT-" + std::to_string(tick_count());
  EXPECT_EQ(create_named_mutex(name), 0);
  // The first mutex still exists, as nothing here releases it, so the second call under its name
  // reports 183.
  EXPECT_EQ(create_named_mutex(name), 183);
}

}  // namespace
