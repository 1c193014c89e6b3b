// The message text file "text.txt" as the setup loads it (the index of its records, then
// lookups that read a record anew) and as weiherix-medium checks it. Besides memory errors
// it checks that both agree on whether the file loads, and that every record of a loaded
// file is found by its category and number with its own text, the first of equal numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "common/meldtext.h"
#include "common/zustand.h"
#include "formats/message_text.h"
#include "platform/files.h"
#include "platform/files_posix.h"
#include "tools/medium_command.h"

namespace {

// Drive D: in a folder of its own; the file is written there for every input.
bool prepare_drive() {
  char folder[] = "/tmp/wx-fuzz-texts-XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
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
  const bool tool_ok = tools::text_file_problems(datei, {}).empty();
  if (geladen != tool_ok) std::abort();

  if (geladen) {
    const std::vector<formats::MessageRecord> records =
        formats::decode_message_records(std::span(bytes, size));
    for (std::size_t r = 0; r < records.size(); ++r) {
      const formats::MessageRecord& m = records[r];
      const weiherix::Textsatz gefunden = weiherix::textsatz_lesen(m.category, m.number);
      std::size_t erster = 0;
      while (records[erster].category != m.category || records[erster].number != m.number) {
        ++erster;
      }
      if (!gefunden.gefunden || gefunden.text.view() != records[erster].text) std::abort();
    }
    (void)weiherix::meldtext('E', records.empty() ? 0 : records.front().number, "$$$ Parameter");
  }
  weiherix::textindex_leeren();
  return 0;
}
