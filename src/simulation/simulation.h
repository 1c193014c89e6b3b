// A dry run of the setup on Linux: the setup's own code, with the headless toolkit and the
// posix drives, installs a medium onto scratch drives while a stand-in user answers every
// window with its default button. What the user would have seen, and what was written,
// come back for a vendor to read before the medium ships.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace simulation {

struct Options {
  std::filesystem::path medium;                // drive M:, the setup's folder (read only)
  std::optional<std::filesystem::path> daten;  // data files put in D:\WWEIHERIXD\TEICH first
  std::optional<std::int64_t> free_bytes;      // the free space of D:
  // Window name: the button the user clicks there, each time it shows, in place of its
  // default one; setupfrm's k_ok after the target drive is typed, as without an answer.
  // An answer for a button the window does not have stops the run when the window shows.
  std::map<std::string, std::string> answers;
};

// A window or message as the user saw it, in the order they came. Texts are UTF-8.
struct Event {
  std::string window;  // the form's name, or "messagebox" for a plain message box
  std::string caption;
  std::optional<int> number;  // the message number of a message or question window
  std::string text;           // the message's text; empty for other windows
};

// A file or folder written to a scratch drive.
struct Entry {
  std::string path;  // "D:\WWEIHERIXD\TDB\text.txt"; a folder ends with a backslash
  std::uint64_t size = 0;
};

struct Result {
  std::vector<Event> events;
  std::vector<Entry> tree;      // D: and then C:, each in name order
  bool success = false;         // the run ended with the message of a finished installation
  bool changed = false;         // D: or C: holds other files or bytes than before the run
  int exit_code = 0;            // the setup's
  std::string problem;          // why the run could not go on as a user would, or empty
  bool answer_refused = false;  // the problem is an answer for a button the window lacks
  // "FORM=BUTTON" of every answer whose window never showed, so it was never given.
  std::vector<std::string> unused_answers;
};

// The drive the setup installs onto, and the one the medium lies on.
inline constexpr char kZiel = 'D';
inline constexpr char kMedium = 'M';

// Runs the setup once, with the scratch drives C: and D: made in the empty host folder
// `scratch`, which the caller removes; the medium is only read. Runs once per process: the
// setup's state is that of a fresh start.
Result simulate(const Options& options, const std::filesystem::path& scratch);

}  // namespace simulation
