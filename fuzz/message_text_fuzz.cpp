// The message text file "text.txt" as the setup loads it (the index of its records, then
// lookups that read a record anew) and as weiherix-medium checks it. Besides memory errors
// it checks that the tool passes no file that the setup fails to load (the tool is the
// stricter: it also wants the seven letters the setup looks up), and that every record of
// a loaded file is found by its category and number with its own text, the first of equal
// numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "common/meldtext.h"
#include "common/zustand.h"
#include "formats/message_text.h"
#include "medium/texts.h"
#include "platform/drives/files.h"
#include "platform/drives/files_posix.h"

namespace {

// Drive D: in a folder of its own; the file is written there for every input. The folder
// goes when the run ends (a run that finds a fault keeps it).
bool prepare_drive() {
  static char folder[] = "/tmp/wx-fuzz-texts-XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  platform::posix::reset();
  platform::posix::map_drive('D', folder);
  platform::change_directory("D:\\");
  platform::io_result();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const bool ready = prepare_drive();
  (void)ready;
  weiherix::oeffnungsmodus = 0;
  {
    platform::RecordFile f;
    if (!f.create("D:\\text.txt", 1)) std::abort();
    if (size > 0 && f.block_write(bytes, static_cast<std::uint32_t>(size)) != size) std::abort();
    if (!f.close()) std::abort();
    platform::io_result();
  }
  const bool geladen = weiherix::textindex_laden(".");
  const std::string_view datei(reinterpret_cast<const char*>(bytes), size);
  const bool tool_ok = medium::text_file_problems(datei, {}).empty();
  if (tool_ok && !geladen) std::abort();

  if (tool_ok) {
    // The blocks as the loader makes them: a letter above the last one (at first above
    // "A") starts the next category; records before the first belong to none. A lookup
    // searches its category's block for the first record of the number and takes it
    // when its letter is the one asked for.
    const std::vector<formats::MessageRecord> records =
        formats::decode_message_records(std::span(bytes, size));
    std::vector<std::size_t> block_start;
    std::vector<char> block_letter;
    for (std::size_t r = 0; r < records.size(); ++r) {
      const auto letter = static_cast<unsigned char>(records[r].category);
      const char last = block_letter.empty() ? 'A' : block_letter.back();
      if (letter > static_cast<unsigned char>(last)) {
        block_start.push_back(r);
        block_letter.push_back(records[r].category);
      }
      const formats::MessageRecord& m = records[r];
      if (block_letter.empty() || m.category != block_letter.back()) continue;
      std::size_t first = block_start.back();
      while (records[first].number != m.number) ++first;
      const weiherix::Textsatz gefunden = weiherix::textsatz_lesen(m.category, m.number);
      const bool expected = records[first].category == m.category;
      if (gefunden.gefunden != expected) std::abort();
      if (expected && gefunden.text.view() != records[first].text) std::abort();
    }
    (void)weiherix::meldtext('E', records.front().number, "$$$ Parameter");
  }
  weiherix::textindex_leeren();
  return 0;
}
