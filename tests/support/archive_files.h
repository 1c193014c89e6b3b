// The fixture of the archive's tests: small source files, a list of them, and the pair
// packed from it in "medium", damaged at will.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/archive.h"
#include "formats/byte_span.h"
#include "formats/checksums.h"
#include "formats/medium.h"
#include "medium/archive.h"
#include "platform/host/host_files.h"
#include "support/tool_test.h"

namespace fs = std::filesystem;

inline const std::string kText = std::string(formats::kTextDatei) + "\tsrc/text.txt";

// Message texts, a file of one full block and one byte, and an empty file.
inline const std::vector<std::string> kSmallArchive = {
    kText,
    "\\WWEIHERIXD\\DLL\\x.dll\tsrc/x.dll",
    "\\WWEIHERIXD\\PROT\\leer.txt\tsrc/leer.txt",
};
constexpr std::size_t kSmallArchiveBytes = 94 + 16385 + 0;

// Contents that differ from file to file and from block to block.
inline std::string Bytes(std::size_t n, int seed) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 31 + i / 16384 + seed));
  return bytes;
}

class ArchiveFiles : public ToolTest {
 protected:
  ArchiveFiles() {
    Write("src/text.txt", Bytes(94, 1));
    Write("src/x.dll", Bytes(16385, 2));
    Write("src/leer.txt", "");
  }
  // The list file "archiv.lst": a comment, then the entries, so entry n is on line n + 1.
  std::string List(const std::vector<std::string>& entries) {
    std::string list = "# test archive\n";
    for (const std::string& entry : entries) list += entry + "\n";
    return Write("archiv.lst", list);
  }

  int Pack(const std::vector<std::string>& entries) {
    List(entries);
    return Take(medium::pack_archive({At("archiv.lst"), At("medium")}));
  }

  int Verify() {
    verified_ = medium::verify_archive(At("medium"));
    return Take(verified_);
  }

  int Extract() { return Take(medium::extract_archive({At("medium"), At("ziel")})); }

  // The pair as the fixture names it below the test's folder.
  static std::string Medium(std::string_view name) { return "medium/" + std::string(name); }
  std::string Katalog() const { return Path(Medium(formats::kKatalogDatei)); }
  std::string Daten() const { return Path(Medium(formats::kDatenDatei)); }

  void Corrupt(const std::string& path, std::size_t offset, const std::string& bytes) {
    std::fstream file(platform::host::path_from_utf8(path),
                      std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file << bytes;
  }

  void Truncate(const std::string& path, std::size_t size) {
    fs::resize_file(platform::host::path_from_utf8(path), size);
  }

  void EditKatalog(const std::function<void(formats::Catalog&)>& edit) {
    ToolTest::EditKatalog("medium", edit);
  }

  void Rename(std::size_t entry, std::string_view name) {
    EditKatalog([&](formats::Catalog& k) { k.eintraege.at(entry - 1).name = name; });
  }

  // The checksum list beside the pair of kSmallArchive, its entry 2 listed with `x_dll`.
  void WriteList(const std::string& x_dll) {
    formats::ChecksumList list;
    const std::pair<std::string, std::string> kEntries[] = {
        {std::string(formats::kTextDatei), Bytes(94, 1)},
        {"\\WWEIHERIXD\\DLL\\x.dll", x_dll},
        {"\\WWEIHERIXD\\PROT\\leer.txt", ""},
    };
    for (const auto& [name, bytes] : kEntries) {
      list.entries.push_back({static_cast<std::uint16_t>(list.entries.size() + 1), name,
                              bytes.size(), formats::checksum_of(formats::as_bytes(bytes))});
    }
    Write(Medium(formats::kPruefsummenDatei), formats::encode_checksum_list(list));
  }

  medium::ArchiveVerified verified_;  // of the last Verify
};
