// A screen table as the viewer reads it back from its file. The input is laid out as
//   byte 0       line width given to tab_oeffnen
//   bytes 1-22   the separator positions
//   byte 23      bit 0: lines can be chosen, bit 1: grid lines
//   byte 24      the line chosen (counted from 1, taken modulo the lines)
//   bytes 25-189 the header text as a short string (length byte, 164 bytes)
//   then         raw line records of 177 bytes, as the table file holds them
// The viewer is shown headless, paints every visible cell, lets a line be chosen, and ends.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/zustand.h"
#include "platform/drives/files.h"
#include "platform/drives/files_posix.h"
#include "platform/process_virtual.h"
#include "support/system_test.h"
#include "tables/btab.h"
#include "tables/tabelle.h"
#include "text/short_string.h"
#include "ui/headless/robot.h"

namespace {

// The most lines read from one input: more only repeat what fewer show.
constexpr std::size_t kMaxZeilen = 200;

// Drive C: in a folder of its own, which goes when the run ends (a run that finds a fault
// keeps it).
const char* drive_folder() {
  static char folder[] = "/tmp/wx-fuzz-tables-XXXXXX";
  static const bool made = [] {
    if (!::mkdtemp(folder)) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return true;
  }();
  (void)made;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  namespace robot = ui::robot;
  support::reset_all();
  platform::posix::map_drive('C', drive_folder());
  platform::change_directory("C:\\");
  platform::create_folder("C:\\WWEIHERIXD");  // where the table files go
  platform::io_result();
  // A table the viewer cannot show ends the program with a message, as it should.
  support::answer_every_message();

  constexpr std::size_t kKopf = 25;
  constexpr std::size_t kZeilen = kKopf + ShortString<weiherix::kZeilenText>::kEncodedSize;
  std::array<std::uint8_t, kZeilen> kopfteil{};
  std::copy_n(bytes, std::min(size, kZeilen), kopfteil.begin());
  weiherix::Spaltenpositionen positionen{};
  std::copy_n(kopfteil.begin() + 1, positionen.size(), positionen.begin());
  const bool auswahl = (kopfteil[23] & 1) != 0;
  const bool gitter = (kopfteil[23] & 2) != 0;
  const int gewaehlt = kopfteil[24];
  const auto kopf = ShortString<weiherix::kZeilenText>::decode(
      std::span(kopfteil).subspan<kKopf, ShortString<weiherix::kZeilenText>::kEncodedSize>());

  weiherix::tab_oeffnen(kopfteil[0], positionen, kopf);
  for (std::size_t at = kZeilen, z = 0;
       z < kMaxZeilen && at < size && size - at >= weiherix::kTabZeilenLaenge;
       ++z, at += weiherix::kTabZeilenLaenge) {
    weiherix::tab_neue_zeile();
    if (!weiherix::tab_datei.write(bytes + at)) std::abort();
    platform::io_result();
  }
  const int zeilen = weiherix::tab_kopf_aktuell().zeilen;
  robot::when("btabfrm", [&](ui::Form& f) {
    if (auswahl && zeilen > 0) {
      robot::double_click(f, "tab", 0, 1 + gewaehlt % zeilen);
    } else {
      robot::click(f, "button_ende");
    }
  });
  try {
    weiherix::tab_zeigen(0, auswahl, false, gitter, false);
    weiherix::tab_schliessen();
  } catch (const platform::virtual_process::ProcessEnded&) {
    // The program ended itself after its message: a way out, not a failure.
  }
  support::reset_all();
  return 0;
}
