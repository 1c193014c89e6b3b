#include "medium/working_folder.h"

#include <algorithm>
#include <optional>
#include <sstream>

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;
using host::HostError;
using host::HostResult;
using Move = WorkingFolder::Move;

namespace {

constexpr char kRecord[] = "journal";

// The record's lines: "aside<TAB>path<TAB>key" and "place<TAB>key<TAB>path", in the order
// of the moves, each path below the changed folder with "/" between its folders.
struct Recorded {
  std::vector<Move> aside, placed;  // with the paths below the changed folder
};

std::string generic_utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

std::optional<Recorded> read_record(const fs::path& dir, const fs::path& work) {
  const std::optional<std::string> text = host::read_whole_file(work / kRecord);
  if (!text) return std::nullopt;
  Recorded moves;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) return std::nullopt;
    const fs::path first = host::path_from_utf8(line.substr(a + 1, b - a - 1));
    const fs::path second = host::path_from_utf8(line.substr(b + 1));
    const std::string kind = line.substr(0, a);
    if (kind == "aside") {
      moves.aside.push_back({second, dir / first});
    } else if (kind == "place") {
      moves.placed.push_back({first, dir / second});
    } else {
      return std::nullopt;
    }
  }
  return moves;
}

// The old files first: as long as the record is there, a working folder without new
// files is one whose change is complete, whatever else of it is left.
HostResult remove_working_folder(const fs::path& work) {
  for (const fs::path& part : {work / "alt", work / "neu", work / kRecord, work}) {
    if (const HostResult error = host::remove_all(part)) {
      return HostError{work, "cannot remove the working folder (" + error->cause + ")"};
    }
  }
  return std::nullopt;
}

// Puts the names in the folders that the new files went into on the disk: dir, the
// folders of the new files and the folders above those that the change made.
HostResult force_targets(const fs::path& dir, const std::vector<Move>& placed,
                         const std::vector<fs::path>& made) {
  std::vector<fs::path> folders = {dir};
  for (const Move& m : placed) folders.push_back(m.path.parent_path());
  for (const fs::path& folder : made) folders.push_back(folder.parent_path());
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const fs::path& folder : folders) {
    if (const HostResult error = host::force_folder_to_disk(folder)) {
      return HostError{folder, "cannot write (" + error->cause + ")"};
    }
  }
  return std::nullopt;
}

const Move* move_to(const std::vector<Move>& moves, const fs::path& path) {
  const auto it =
      std::find_if(moves.begin(), moves.end(), [&](const Move& m) { return m.path == path; });
  return it == moves.end() ? nullptr : &*it;
}

// Whether the new file of a move is there: still among the new files, or in its place.
// A file in its place whose new one is gone is the new one: the new files were on the
// disk before the first old one moved.
bool new_file_there(const fs::path& work, const Move& m) {
  return host::present(work / "neu" / m.key) || host::present(m.path);
}

// The recorded change made whole: what is not aside yet goes aside, what is still new
// takes its place.
HostResult complete(const fs::path& dir, const fs::path& work, const Recorded& moves) {
  for (const Move& m : moves.aside) {
    if (host::present(work / "alt" / m.key) || !host::present(m.path)) continue;
    // A new file in that place already is the change's own.
    const Move* put = move_to(moves.placed, m.path);
    if (put && !host::present(work / "neu" / put->key)) continue;
    if (const HostResult moved = host::rename(m.path, work / "alt" / m.key)) {
      return HostError{m.path, "cannot move aside (" + moved->cause + ")"};
    }
  }
  for (const Move& m : moves.placed) {
    if (!host::present(work / "neu" / m.key)) continue;
    HostResult moved = host::create_folders(m.path.parent_path());
    if (!moved) moved = host::rename(work / "neu" / m.key, m.path);
    if (moved) return HostError{m.path, "cannot put in place (" + moved->cause + ")"};
  }
  return force_targets(dir, moves.placed, {});
}

// The recorded change taken back, when one of its new files is lost: the new files that
// are in place go back among the new ones, the old ones come back to their places.
HostResult roll_back(const fs::path& dir, const fs::path& work, const Recorded& moves) {
  for (const Move& m : moves.aside) {
    const Move* put = move_to(moves.placed, m.path);
    const bool old_in_place =
        host::present(m.path) && (!put || host::present(work / "neu" / put->key));
    if (!host::present(work / "alt" / m.key) && !old_in_place) {
      return HostError{m.path, "lost with its replacement: neither file is left"};
    }
  }
  for (const Move& m : moves.placed) {
    const Move* old = move_to(moves.aside, m.path);
    if (!host::present(m.path) || (old && !host::present(work / "alt" / old->key))) continue;
    if (const HostResult moved = host::rename(m.path, work / "neu" / m.key)) {
      return HostError{m.path, "cannot take back (" + moved->cause + ")"};
    }
  }
  for (const Move& m : moves.aside) {
    if (!host::present(work / "alt" / m.key)) continue;
    if (const HostResult moved = host::rename(work / "alt" / m.key, m.path)) {
      return HostError{m.path, "cannot put back (" + moved->cause + ")"};
    }
  }
  return force_targets(dir, moves.placed, {});
}

}  // namespace

WorkingFolder::WorkingFolder(fs::path dir, std::string prefix, host::Forced forced)
    : dir_(std::move(dir)), prefix_(std::move(prefix)), forced_(forced) {}

WorkingFolder::~WorkingFolder() {
  if (!cleaned_) clean_up();
}

HostResult WorkingFolder::clean_up() {
  cleaned_ = true;
  if (work_.empty() || keep_) return std::nullopt;
  if (const HostResult error = remove_working_folder(work_)) return error;
  // Only an empty folder goes: one that received the new files stays.
  const bool dir_goes = made_dir_ && placed_.empty();
  if (dir_goes && host::remove(dir_)) {
    return HostError{dir_, "cannot remove the folder made for the change"};
  }
  // Gone from the disk as well: a loss of power brings back no working folder.
  if (const HostResult error = force_folder(dir_goes ? dir_.parent_path() : dir_)) {
    return HostError{work_, "cannot remove the working folder (" + error->cause + ")"};
  }
  return std::nullopt;
}

HostResult WorkingFolder::prepare(std::vector<std::string>& warnings) {
  // The folders to make, outermost first: each is on the disk once the one above it is.
  std::vector<fs::path> missing;
  for (fs::path p = dir_; p.has_relative_path() && !host::present(p); p = p.parent_path()) {
    missing.insert(missing.begin(), p);
  }
  made_dir_ = !missing.empty();
  HostResult made_folder = host::create_folders(dir_);
  for (const fs::path& folder : missing) {
    if (!made_folder) made_folder = force_folder(folder.parent_path());
  }
  if (made_folder) {
    made_dir_ = false;
    return HostError{dir_, "cannot create folder (" + made_folder->cause + ")"};
  }
  std::vector<fs::directory_entry> entries;
  host::list_folder(dir_, entries);  // a folder that cannot be listed fails just below
  for (const fs::directory_entry& e : entries) {
    if (host::utf8_of(e.path().filename()).starts_with(prefix_)) {
      warnings.push_back(host::utf8_of(e.path()) + ": left by an interrupted run");
    }
  }
  HostResult error;
  for (int n = 0; n < 1000 && work_.empty() && !error; ++n) {
    const fs::path candidate = dir_ / (prefix_ + std::to_string(n));
    bool made = false;
    error = host::create_new_folder(candidate, made);
    if (made) work_ = candidate;
  }
  bool made = !work_.empty();
  for (const char* part : {"neu", "alt"}) {
    if (made && !error) error = host::create_new_folder(work_ / part, made);
  }
  if (made && !error) error = force_folder(work_);
  if (made && !error) error = force_folder(dir_);
  if (!made || error) {
    return HostError{
        dir_, "cannot make a working folder" + (error ? " (" + error->cause + ")" : std::string())};
  }
  return std::nullopt;
}

HostResult WorkingFolder::finish_interrupted(const fs::path& dir, const std::string& prefix,
                                             const std::string& what,
                                             std::vector<std::string>& done) {
  std::vector<fs::directory_entry> entries;
  if (!host::present(dir)) return std::nullopt;
  if (const HostResult error = host::list_folder(dir, entries)) {
    return HostError{dir, "cannot read folder (" + error->cause + ")"};
  }
  for (const fs::directory_entry& e : entries) {
    if (!host::utf8_of(e.path().filename()).starts_with(prefix) ||
        host::status_of(e.path(), host::Links::own).kind != host::Kind::folder) {
      continue;
    }
    const fs::path& work = e.path();
    const bool recorded = host::present(work / kRecord);
    std::vector<fs::directory_entry> alt;
    if (!recorded && !host::list_folder(work / "alt", alt) && !alt.empty()) continue;
    bool completed = false;
    if (recorded) {
      const std::optional<Recorded> moves = read_record(dir, work);
      if (!moves) return HostError{work / kRecord, "cannot read the record of an interrupted run"};
      completed = std::all_of(moves->placed.begin(), moves->placed.end(),
                              [&](const Move& m) { return new_file_there(work, m); });
      if (const HostResult failed =
              completed ? complete(dir, work, *moves) : roll_back(dir, work, *moves)) {
        return failed;
      }
    }
    if (const HostResult error = remove_working_folder(work)) return error;
    if (const HostResult error = host::force_folder_to_disk(dir)) {
      return HostError{work, "cannot remove the working folder (" + error->cause + ")"};
    }
    done.push_back(host::utf8_of(work) + ": interrupted " + what +
                   (completed ? " completed" : " rolled back"));
  }
  return std::nullopt;
}

HostResult WorkingFolder::record(const std::vector<Move>& aside, const std::vector<Move>& placed) {
  std::string text;
  const auto line = [&](const char* kind, const std::string& a, const std::string& b) {
    text += std::string(kind) + '\t' + a + '\t' + b + '\n';
  };
  for (const Move& m : aside) {
    line("aside", generic_utf8(m.path.lexically_relative(dir_)), generic_utf8(m.key));
  }
  for (const Move& m : placed) {
    line("place", generic_utf8(m.key), generic_utf8(m.path.lexically_relative(dir_)));
  }
  if (const HostResult error = host::write_file_replacing(work_ / kRecord, text, forced_)) {
    return HostError{error->path, "cannot write (" + error->cause + ")"};
  }
  recorded_ = true;
  return std::nullopt;
}

fs::path WorkingFolder::neu() const { return work_ / "neu"; }

fs::path WorkingFolder::neu(const fs::path& key) const { return work_ / "neu" / key; }

fs::path WorkingFolder::scratch(const fs::path& name) const { return work_ / name; }

HostResult WorkingFolder::place(const std::vector<Move>& aside, const std::vector<Move>& placed,
                                Folders folders) {
  // No old file moves before every new one is on the disk under its name; a new folder's
  // files are forced by whoever wrote them, its names here.
  for (const Move& m : placed) {
    const bool folder = host::is_folder(neu(m.key));
    const HostResult error = forced_ != host::Forced::yes ? std::nullopt
                             : folder                     ? force_folder(neu(m.key))
                                                          : host::force_to_disk(neu(m.key));
    if (error) return HostError{neu(m.key), "cannot write (" + error->cause + ")"};
  }
  if (const HostResult error = force_folder(neu())) {
    return HostError{neu(), "cannot write (" + error->cause + ")"};
  }
  // From here on a killed run is completed by the next one into this folder.
  if (const HostResult error = record(aside, placed)) return error;
  for (const Move& m : aside) {
    if (const HostResult error = move_aside(m.path, m.key, folders)) return undo(*error);
  }
  for (const Move& m : placed) {
    if (const HostResult error = put_in_place(m.key, m.path)) return undo(*error);
  }
  if (forced_ == host::Forced::yes) {
    if (const HostResult error = force_targets(dir_, placed_, folders_)) return undo(*error);
  }
  return std::nullopt;
}

HostResult WorkingFolder::force_folder(const fs::path& folder) const {
  return forced_ == host::Forced::yes ? host::force_folder_to_disk(folder) : std::nullopt;
}

HostResult WorkingFolder::move_aside(const fs::path& path, const fs::path& key, Folders folders) {
  if (folders == Folders::stop &&
      host::status_of(path, host::Links::own).kind == host::Kind::folder) {
    return HostError{path, "a folder is in the way"};
  }
  if (const HostResult moved = host::rename(path, work_ / "alt" / key)) {
    return HostError{path, "cannot move aside (" + moved->cause + ")"};
  }
  aside_.push_back({key, path});
  return std::nullopt;
}

HostResult WorkingFolder::put_in_place(const fs::path& key, const fs::path& path) {
  if (!make_folders(path.parent_path()))
    return HostError{path.parent_path(), "cannot create folder"};
  if (const HostResult moved = host::rename(neu(key), path)) {
    return HostError{path, "cannot put in place (" + moved->cause + ")"};
  }
  placed_.push_back({key, path});
  return std::nullopt;
}

bool WorkingFolder::make_folders(const fs::path& folder) {
  if (host::is_folder(folder)) return true;
  if (folder.empty() || folder == folder.parent_path()) return false;
  bool made = false;
  if (!make_folders(folder.parent_path()) || host::create_new_folder(folder, made) || !made) {
    return false;
  }
  folders_.push_back(folder);
  return true;
}

HostError WorkingFolder::undo(HostError problem) {
  for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
    if (host::rename(it->path, neu(it->key))) keep_ = true;
  }
  for (auto it = aside_.rbegin(); it != aside_.rend(); ++it) {
    if (host::rename(work_ / "alt" / it->key, it->path)) keep_ = true;
  }
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) host::remove(*it);
  // Put back whole: the record goes before anything else of the working folder, or the
  // next run would complete the change with the new files left in it; and it is gone from
  // the disk, so that a loss of power does not bring it back either.
  if (recorded_ && !keep_) {
    if (host::remove(work_ / kRecord)) {
      keep_ = true;
    } else {
      force_folder(work_);
    }
  }
  if (keep_) problem.cause += "; the old files are kept in " + host::utf8_of(work_ / "alt");
  placed_.clear();
  aside_.clear();
  folders_.clear();
  return problem;
}

}  // namespace medium
