// A change of many files below one folder that happens whole or not at all: the new files
// are written into a working folder inside it first; the old files they replace are moved
// aside into the same working folder, and when a step fails every move is undone, last
// first. Used by the restore of a backup set and by the extraction of an archive.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

class WorkingFolder {
 public:
  // The working folder will be dir/<prefix>N, the first N that is free.
  WorkingFolder(std::filesystem::path dir, std::string prefix);
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  // Calls clean_up when the owner has not.
  ~WorkingFolder();

  // Makes dir when it is missing, and the working folder in it. The warnings name working
  // folders that interrupted runs left behind; they may hold a user's old files and are
  // left alone.
  bool prepare(std::vector<std::string>& warnings);
  // Where the new file `key` (a plain name) is written before it takes its place.
  std::filesystem::path neu(const std::filesystem::path& key) const;
  // Moves the existing file `path` aside as `key`; a folder there stops the change.
  bool move_aside(const std::filesystem::path& path, const std::filesystem::path& key);
  // Moves the new file `key` to `path`, making the folders above it that are missing.
  bool put_in_place(const std::filesystem::path& key, const std::filesystem::path& path);
  // Undoes every move and every folder made, last first; always false, with `problem`
  // (and, when an old file could not be put back, where it is kept) as the error.
  bool undo(std::string problem);
  const std::string& error() const { return error_; }
  // Removes the working folder, unless an undo could not put every old file back, and
  // the folder dir when prepare made it and nothing was put in place there. What could
  // not be removed, for a warning, or empty: the change itself is done by then, whole.
  std::string clean_up();

 private:
  struct Move {
    std::filesystem::path key, path;
  };
  bool make_folders(const std::filesystem::path& folder);

  std::filesystem::path dir_, work_;
  std::string prefix_;
  bool keep_ = false;
  bool cleaned_ = false;
  bool made_dir_ = false;
  std::vector<Move> aside_, placed_;
  std::vector<std::filesystem::path> folders_;  // made while placing, outermost first
  std::string error_;
};

}  // namespace tools
