// The fixture of the medium's tests: a source folder "quelle" of a small medium, built
// into "medium", and damaged at will.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/medium.h"
#include "formats/message_text.h"
#include "formats/sicherung.h"
#include "formats/stamm.h"
#include "medium/archive.h"
#include "medium/backup_sets.h"
#include "medium/medium_build.h"
#include "medium/medium_check.h"
#include "medium/texts.h"
#include "platform/host/host_files.h"
#include "support/tool_test.h"
#include "text/cp1252.h"

namespace fs = std::filesystem;
using formats::MessageRecord;
using Records = std::vector<MessageRecord>;

inline const std::string kTexts = std::string(WX_SOURCE_DIR) + "/data/texte.tsv";
inline const std::string kLies = "\\WWEIHERIXD\\Lies mich.txt\tprogramm/lies.txt\n";

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline bool HasLine(const std::string& text, const std::string& line) {
  return HasLine(Lines(text), line);
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The shipped texts as records: they hold every text the setup uses.
inline Records ShippedTexts() {
  return medium::parse_text_source(*platform::host::read_whole_file(kTexts), "texte.tsv").records;
}

// A source folder "quelle" of a small medium: the shipped texts and one program file, the
// four documents, and an initial data set whose only record is the master record.
class MediumFiles : public ToolTest {
 protected:
  MediumFiles() { MakeSource(); }

  void MakeSource() {
    fs::remove_all(Path("quelle"));
    Write("quelle/archiv.lst", std::string(formats::kTextDatei) + "\ttext.txt\n" + kLies);
    Write("quelle/texte.tsv", *platform::host::read_whole_file(kTexts));
    Write("quelle/programm/lies.txt", "Willkommen bei WEIHERIX.\n");
    for (const std::string& dokument : formats::dokumente()) {
      const std::string name = cp1252::to_utf8(dokument);
      Write("quelle/dokumente/" + name, "%PDF-1.4 " + name);
    }
    WriteDaten("quelle/daten", std::string(formats::kDatenVersion));
  }

  // The 24 data files, empty but for a master record of the version given ("" for none).
  void WriteDaten(const std::string& folder, const std::string& version) {
    for (const formats::Tdateiinfo& info : formats::datei_tabelle) {
      if (!info.name.empty()) Write(folder + "/" + std::string(info.name), "");
    }
    if (version.empty()) return;
    formats::StammSatz stamm;
    std::string_view kopf = "\x07Weiher ";
    std::copy(kopf.begin(), kopf.end(), stamm.bytes.begin());
    stamm.set_version(version);
    Write(folder + "/" + std::string(formats::stamm_datei),
          std::string(stamm.bytes.begin(), stamm.bytes.end()));
  }

  int Build(const std::string& source = "quelle",
            const std::optional<std::filesystem::path>& texts = std::nullopt,
            const std::string& out = "medium") {
    const medium::MediumBuilt built = medium::build_medium({At(source), texts, At(out)});
    summary_ = built.summary;
    return Take(built);
  }

  int Verify(const std::string& folder = "medium") {
    const medium::MediumVerified verified = medium::verify_medium(At(folder));
    summary_ = verified.summary;
    return Take(verified);
  }

  // Packs the archive of the medium anew with these records as text.txt, and with the
  // program file after it.
  void RepackTexts(const Records& records, std::string_view extra = "") {
    Write("quelle/anders.txt", medium::encode_text_file(records) + std::string(extra));
    const std::string text = std::string(formats::kTextDatei) + "\tanders.txt\n";
    Write("quelle/anders.lst", text + kLies);
    ASSERT_EQ(Take(medium::pack_archive({At("quelle/anders.lst"), At("medium")})), 0) << err_.str();
  }

  // Saves the initial set of the medium anew from data files with a master record of
  // the version given.
  void ResaveSet(const std::string& version) {
    WriteDaten("andere-daten", version);
    ASSERT_EQ(
        Take(medium::save_set({.number = 0, .data = At("andere-daten"), .backup = At("medium")})),
        0)
        << err_.str();
  }

  void Truncate(const std::string& name, std::size_t bytes_off) {
    fs::resize_file(Host(name), fs::file_size(Host(name)) - bytes_off);
  }

  std::vector<std::string> summary_;  // of the last Build or Verify
};
