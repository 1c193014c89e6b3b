// The replacement of a backup set by a new set of the same number in its folder, so that
// at every moment one whole set is there, the old or the new, and a save killed at any
// moment is made good by the next one. The protocol, its names and its recovery are
// described in docs/recovery.md; here is its one implementation, which the save of
// backup_sets.h runs and whose overlay find_sets shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/sicherung.h"
#include "medium/outcome.h"
#include "platform/host/host_files.h"

namespace medium {

// The names of the files of a save in progress: the new set, and the old one waiting to go.
inline constexpr std::string_view kNeuPraefix = "~wx-save.";
inline constexpr std::string_view kAltPraefix = "~wx-alt.";

// A file name of a set, any case: "TEI", five digits up to 65535, then ".001" for the
// set data file or ".W01" for the set header file; nothing else is a set file here.
struct SetFileName {
  std::uint32_t number = 0;
  bool kopf = false;
};
std::optional<SetFileName> parse_set_file_name(std::string_view name);
// The number of a name of a set's file: its data file, its header or its checksum list.
std::optional<std::uint32_t> file_of_a_set(std::string_view name);

// The files of set `name` in a backup folder while a save replaces it. The new set is
// written as "~wx-save.TEI00001.001", ".SUM" and ".W01", the old one waits as
// "~wx-alt.TEI00001.001", ".SUM" and ".W01" until the new one is in place. No such name
// begins with "TEI", so neither the setup's set choice nor a listing takes one for a set
// file.
struct SaveNames {
  SaveNames(const std::filesystem::path& dir, const std::string& name)
      : daten(dir / (name + std::string(formats::kDatenEndung))),
        kopf(dir / (name + std::string(formats::kKopfEndung))),
        summen(dir / (name + std::string(formats::kSummenEndung))),
        neu_daten(dir / (std::string(kNeuPraefix) + name + std::string(formats::kDatenEndung))),
        neu_kopf(dir / (std::string(kNeuPraefix) + name + std::string(formats::kKopfEndung))),
        neu_summen(dir / (std::string(kNeuPraefix) + name + std::string(formats::kSummenEndung))),
        alt_daten(dir / (std::string(kAltPraefix) + name + std::string(formats::kDatenEndung))),
        alt_kopf(dir / (std::string(kAltPraefix) + name + std::string(formats::kKopfEndung))),
        alt_summen(dir / (std::string(kAltPraefix) + name + std::string(formats::kSummenEndung))) {}
  std::filesystem::path daten, kopf, summen, neu_daten, neu_kopf, neu_summen, alt_daten, alt_kopf,
      alt_summen;
};

// The set counter (ss.dat) of a save that takes the number after it: its file, the
// record it holds (a missing or short file counts as all zeros), and the file as it was
// read, nothing when there was none.
struct SaveCounter {
  std::filesystem::path path;
  formats::Tsichstand stand;
  std::optional<std::string> bytes;
};
SaveCounter read_counter(const std::filesystem::path& path);
// Advances the counter and writes it, forced to the disk; what stopped that ("ss.dat:
// cannot write"), or empty.
std::string advance_counter(SaveCounter& counter);

// One replacement: the new set written beside the old one under its own names, then the
// steps 1 to 8 of docs/recovery.md. A replacement that goes before it was placed or taken
// back is rolled back.
class SetReplacement {
 public:
  SetReplacement(const std::filesystem::path& dir, const std::string& name)
      : dir_(dir), name_(name), names_(dir, name) {}
  ~SetReplacement() {
    if (!placed_) roll_back();
  }

  const std::filesystem::path& neu_daten() const { return names_.neu_daten; }

  // The new set complete under its own names, the header last; false after the error.
  bool finish_new(std::span<const std::uint8_t> kopf, const std::string& summen, Outcome& outcome);
  // Steps 1 to 7: the old set aside, the new one in, the counter advanced between the new
  // list and the new header when one is given; false after the error, with the old set
  // back.
  bool put_in_place(Outcome& outcome, SaveCounter* counter = nullptr);
  // Takes every step back and removes the new files; whether that succeeded.
  bool roll_back();
  // Step 8; what could not be removed, for a warning.
  platform::host::HostResult remove_old();

 private:
  std::filesystem::path dir_;
  std::string name_;
  SaveNames names_;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> done_;
  bool placed_ = false;
};

// Makes good the saves into dir that were killed or cut by a loss of power: one whose new
// set was complete (its header under its own name, or its old files left under theirs
// once it had the set's names) is completed, what another one left is removed; a line for
// each in `outcome.done`. A completed save of the set that `counter` names next advances
// it ("TEI00001: interrupted save completed, counter advanced"). False after the error
// when that cannot be done.
bool finish_interrupted_saves(const std::filesystem::path& dir, Outcome& outcome,
                              SaveCounter* counter = nullptr);

// The files of a set as a folder shows them while its replacement is half done: once the
// new header has its own name, the new files are the set, whatever of the old one is still
// in place, as the next save will make them.
struct InterruptedSave {
  std::uint32_t number = 0;
  std::filesystem::path kopf, daten, summen;  // daten and summen empty when not there
};
// The interrupted saves among the entries of dir.
std::vector<InterruptedSave> interrupted_saves(
    const std::filesystem::path& dir, const std::vector<std::filesystem::directory_entry>& entries);

}  // namespace medium
