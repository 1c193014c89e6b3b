/*
 * Swaps the medium files of an output folder for a new set by renaming out of a working folder
 * inside it. begin() has to come first: it settles an interrupted run and prepares the folder that
 * staging() names. The caller fills that folder, then place() draws up two lists, old files to put
 * aside and staged files to put in, and WorkingFolder carries out both.
 */
#include "medium/medium_placing.h"

#include <string>
#include <vector>

#include "formats/medium.h"
#include "formats/sicherung.h"
#include "platform/host/host_files.h"
#include "text/cp1252.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

constexpr char kPraefix[] = "~wx-medium.";

// The names of every file a medium can have.
std::vector<fs::path> medium_file_names() {
  // An old file whose name is missing from this list stays beside the new medium. setup.exe is not
  // listed, so it stays.
  std::vector<fs::path> names = {host::path_from_utf8(formats::kKatalogDatei),
                                 host::path_from_utf8(formats::kDatenDatei)};
  for (const std::string& name : formats::dokumente()) {
    // The document names are CP1252 and must become UTF-8 before they can form a path.
    names.push_back(host::path_from_utf8(cp1252::to_utf8(name)));
  }
  const std::string set = formats::satz_name(0);
  names.push_back(host::path_from_utf8(set + std::string(formats::kKopfEndung)));
  names.push_back(host::path_from_utf8(set + std::string(formats::kDatenEndung)));
  names.push_back(host::path_from_utf8(formats::kPruefsummenDatei));
  return names;
}

}  // namespace

MediumPlacing::MediumPlacing(fs::path out_dir) : out_dir_(out_dir), work_(out_dir, kPraefix) {}

bool MediumPlacing::begin(Outcome& outcome) {
  // Runs before prepare(), so that the new run starts on a folder where the earlier placing is
  // settled.
  if (const host::HostResult error =
          WorkingFolder::finish_interrupted(out_dir_, kPraefix, "medium build", outcome.done)) {
    outcome.error(host::message(*error));
    return false;
  }
  std::vector<std::string> warnings;
  const host::HostResult error = work_.prepare(warnings);
  for (const std::string& w : warnings) outcome.warning(w);
  if (error) outcome.error(host::message(*error));
  return !error;
}

bool MediumPlacing::place(Outcome& outcome) {
  std::vector<fs::directory_entry> entries;
  if (const host::HostResult error = host::list_folder(staging(), entries)) {
    outcome.error(host::utf8_of(staging()) + ": cannot read folder (" + error->cause + ")");
    return false;
  }
  // The old medium goes whole, so that none of its files is taken for part of the new one.
  std::vector<WorkingFolder::Move> aside, placed;
  for (const fs::path& name : medium_file_names()) {
    if (host::present(out_dir_ / name)) aside.push_back({name, out_dir_ / name});
  }
  // Everything in staging() is placed, whatever its name; files of the run's own belong in
  // scratch().
  for (const fs::directory_entry& entry : entries) {
    const fs::path name = entry.path().filename();
    placed.push_back({name, out_dir_ / name});
  }
  if (const host::HostResult error = work_.place(aside, placed)) {
    outcome.error(host::message(*error));
    return false;
  }
  // The new medium is in place by now, so a leftover working folder is only a warning.
  if (const host::HostResult rest = work_.clean_up()) outcome.warning(host::message(*rest));
  return true;
}

}  // namespace medium
