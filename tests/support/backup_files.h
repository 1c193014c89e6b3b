// The fixture of the backup sets' tests: the 24 data files in "daten", sets of them
// saved into "sets" and restored into "restored", and the files of a set damaged at will.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "formats/byte_span.h"
#include "formats/sicherung.h"
#include "medium/backup_sets.h"
#include "platform/host/host_files.h"
#include "support/tool_test.h"

using formats::Tsichkopf;
using formats::Tsichstand;

// n records of length bytes; record i holds i + seed in its first `used` bytes and zeros
// behind them, so stored lengths differ from the record length.
inline std::string Records(std::size_t n, std::size_t length, std::size_t used, int seed) {
  std::string bytes(n * length, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t b = 0; b < std::min(used, length); ++b) {
      bytes[i * length + b] = static_cast<char>(1 + (i + b + seed) % 250);
    }
  }
  return bytes;
}

// Record counts of the fixture's data files; every other file of the table is empty.
// PROTDAT.DAT spans three blocks (63 full records of 254 bytes fit one), and ERRTEXT.DAT,
// the last file of a set, has one block.
inline const std::map<std::string, std::size_t> kSaetze = {
    {"STAMM.DAT", 1},     {"FISCH.DAT", 3},   {"ARBEIT.DAT", 300}, {"TEICHDAT.DAT", 2},
    {"PROTDAT.DAT", 150}, {"PROTDAT.IX1", 4}, {"NAMENDAT.DAT", 1}, {"ERRTEXT.DAT", 2},
};

class BackupFiles : public ToolTest {
 protected:
  BackupFiles() {
    for (const formats::Tdateiinfo& info : formats::datei_tabelle) {
      if (info.name.empty()) continue;
      const auto n = kSaetze.find(std::string(info.name));
      const std::size_t saetze = n == kSaetze.end() ? 0 : n->second;
      const std::size_t used = info.name == "PROTDAT.DAT" ? 254 : 5 + saetze % 7;
      // Windows finds "fisch.dat" for FISCH.DAT, and so must the save.
      const std::string name = info.name == "FISCH.DAT" ? "fisch.dat" : std::string(info.name);
      Write("daten/" + name, Records(saetze, info.satzlaenge, used, static_cast<int>(saetze)));
    }
  }
  int Save(std::optional<std::uint32_t> number, const std::string& counter = "") {
    saved_ = medium::save_set(
        {number, counter.empty() ? std::filesystem::path() : At(counter), At("daten"), At("sets")});
    return Take(saved_);
  }

  int Verify(std::optional<std::uint32_t> number) {
    verified_ = medium::verify_sets(At("sets"), number);
    return Take(verified_);
  }

  int Restore(std::uint32_t number) {
    restored_ = medium::restore_set({At("sets"), number, At("restored")});
    return Take(restored_);
  }

  // The sound sets of the last Verify: "TEI00001 24 files 463 records own list" each.
  std::string Sound() const {
    static const char* const kChecked[] = {"own list", "medium list", "structure"};
    std::string lines;
    for (const medium::VerifiedSet& set : verified_.sound) {
      lines += set.name + " " + std::to_string(set.files) + " files " +
               std::to_string(set.records) + " records " + kChecked[static_cast<int>(set.checked)] +
               "\n";
    }
    return lines;
  }

  std::string Daten(std::uint32_t n) const {
    return Path("sets/" + formats::satz_name(n) + ".001");
  }
  std::string Kopf(std::uint32_t n) const { return Path("sets/" + formats::satz_name(n) + ".W01"); }
  std::string Summen(std::uint32_t n) const {
    return Path("sets/" + formats::satz_name(n) + ".SUM");
  }

  // The record of a file; fails the test when the file has another length.
  template <std::size_t N>
  static std::array<std::uint8_t, N> Record(const std::string& bytes) {
    std::array<std::uint8_t, N> record{};
    const auto checked = formats::first_bytes<N>(formats::as_bytes(bytes));
    EXPECT_TRUE(checked && bytes.size() == N) << bytes.size() << " bytes, not " << N;
    if (checked) std::copy(checked->begin(), checked->end(), record.begin());
    return record;
  }

  Tsichkopf ReadKopf(std::uint32_t n) const {
    return Tsichkopf::decode(
        Record<formats::kSichkopfGroesse>(platform::host::read_whole_file(Kopf(n)).value_or("")));
  }

  void EditKopf(std::uint32_t n, const std::function<void(Tsichkopf&)>& edit) {
    Tsichkopf kopf = ReadKopf(n);
    edit(kopf);
    std::array<std::uint8_t, formats::kSichkopfGroesse> bytes;
    kopf.encode(bytes);
    std::ofstream(platform::host::path_from_utf8(Kopf(n)), std::ios::binary)
        << std::string(bytes.begin(), bytes.end());
  }

  void Flip(const std::string& path, std::size_t offset, std::uint8_t mask) {
    const std::string bytes = Read(path.substr(Path("").size()));
    Corrupt(path, offset, std::string(1, static_cast<char>(bytes.at(offset) ^ mask)));
  }

  void Corrupt(const std::string& path, std::size_t offset, const std::string& bytes) {
    std::fstream file(platform::host::path_from_utf8(path),
                      std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file << bytes;
  }

  // The offset in the data file of block b (0-based) of entry a (1-based).
  std::size_t BlockOffset(std::uint32_t n, std::size_t a, std::size_t b) const {
    const Tsichkopf kopf = ReadKopf(n);
    std::size_t bloecke = b;
    for (std::size_t i = 0; i + 1 < a; ++i) bloecke += kopf.eintrag[i].bloecke;
    return bloecke * formats::block_groesse;
  }

  void WriteCounter(const Tsichstand& stand) {
    std::array<std::uint8_t, formats::kSichstandGroesse> bytes;
    stand.encode(bytes);
    Write("ss.dat", std::string(bytes.begin(), bytes.end()));
  }

  Tsichstand ReadCounter() const {
    return Tsichstand::decode(Record<formats::kSichstandGroesse>(Read("ss.dat")));
  }

  medium::SavedSet saved_;
  medium::SetsVerified verified_;
  medium::RestoredSet restored_;
};
