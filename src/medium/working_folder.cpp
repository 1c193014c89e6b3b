#include "medium/working_folder.h"

#include <sstream>

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;
using host::HostError;
using host::HostResult;

namespace {

constexpr char kRecord[] = "journal";

// The record's lines: "aside<TAB>name in dir<TAB>key" and "place<TAB>key<TAB>name in
// dir", in the order of the moves.
struct Recorded {
  std::vector<WorkingFolder::Move> aside, placed;
};

std::optional<Recorded> read_record(const fs::path& work) {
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
      moves.aside.push_back({second, first});
    } else if (kind == "place") {
      moves.placed.push_back({first, second});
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

// The recorded change made whole: what is not aside yet goes aside, what is still new
// takes its place; nothing to do when no new file is left.
HostResult complete(const fs::path& dir, const fs::path& work, const Recorded& moves) {
  std::vector<fs::directory_entry> neu;
  if (host::list_folder(work / "neu", neu) || neu.empty()) return std::nullopt;
  for (const WorkingFolder::Move& m : moves.aside) {
    if (host::present(work / "alt" / m.key) || !host::present(dir / m.path)) continue;
    if (const HostResult moved = host::rename(dir / m.path, work / "alt" / m.key)) {
      return HostError{dir / m.path, "cannot move aside (" + moved->cause + ")"};
    }
  }
  for (const WorkingFolder::Move& m : moves.placed) {
    if (!host::present(work / "neu" / m.key)) continue;
    if (const HostResult moved = host::rename(work / "neu" / m.key, dir / m.path)) {
      return HostError{dir / m.path, "cannot put in place (" + moved->cause + ")"};
    }
  }
  return std::nullopt;
}

}  // namespace

WorkingFolder::WorkingFolder(fs::path dir, std::string prefix)
    : dir_(std::move(dir)), prefix_(std::move(prefix)) {}

WorkingFolder::~WorkingFolder() {
  if (!cleaned_) clean_up();
}

HostResult WorkingFolder::clean_up() {
  cleaned_ = true;
  if (work_.empty() || keep_) return std::nullopt;
  if (const HostResult error = remove_working_folder(work_)) return error;
  // Only an empty folder goes: one that received the new files stays.
  if (made_dir_ && placed_.empty() && host::remove(dir_)) {
    return HostError{dir_, "cannot remove the folder made for the change"};
  }
  return std::nullopt;
}

HostResult WorkingFolder::prepare(std::vector<std::string>& warnings) {
  made_dir_ = !host::present(dir_);
  if (const HostResult made = host::create_folders(dir_)) {
    made_dir_ = false;
    return HostError{dir_, "cannot create folder (" + made->cause + ")"};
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
    if (recorded) {
      const std::optional<Recorded> moves = read_record(work);
      if (!moves) return HostError{work / kRecord, "cannot read the record of an interrupted run"};
      if (const HostResult failed = complete(dir, work, *moves)) return failed;
    }
    if (const HostResult error = remove_working_folder(work)) return error;
    done.push_back(host::utf8_of(work) + ": interrupted " + what +
                   (recorded ? " completed" : " rolled back"));
  }
  return std::nullopt;
}

HostResult WorkingFolder::record(const std::vector<Move>& aside, const std::vector<Move>& placed) {
  std::string text;
  const auto line = [&](const char* kind, const fs::path& a, const fs::path& b) {
    text += std::string(kind) + '\t' + host::utf8_of(a) + '\t' + host::utf8_of(b) + '\n';
  };
  for (const Move& m : aside) line("aside", m.path.filename(), m.key);
  for (const Move& m : placed) line("place", m.key, m.path.filename());
  if (const HostResult error =
          host::write_file_replacing(work_ / kRecord, text, host::Forced::yes)) {
    return HostError{error->path, "cannot write (" + error->cause + ")"};
  }
  recorded_ = true;
  return std::nullopt;
}

fs::path WorkingFolder::neu(const fs::path& key) const { return work_ / "neu" / key; }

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
  // next run would complete the change with the new files left in it.
  if (recorded_ && !keep_ && host::remove(work_ / kRecord)) keep_ = true;
  if (keep_) problem.cause += "; the old files are kept in " + host::utf8_of(work_ / "alt");
  placed_.clear();
  aside_.clear();
  folders_.clear();
  return problem;
}

}  // namespace medium
