// A change of many files below one folder that happens whole or not at all, through a
// working folder with a journal, and the completion of one that a killed run left: the
// protocol is described in docs/recovery.md. Used by the restore of a backup set, the
// placing of a built medium and the extraction of an archive.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_files.h"

namespace medium {

class WorkingFolder {
 public:
  struct Move {
    std::filesystem::path key, path;
  };

  // The working folder will be dir/<prefix>N, the first N that is free.
  WorkingFolder(std::filesystem::path dir, std::string prefix);
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  // Calls clean_up when the owner has not.
  ~WorkingFolder();

  // A step that fails says on which path and why, in the words of the tool's messages.

  // Makes dir when it is missing, and the working folder in it. The warnings name working
  // folders that interrupted runs left behind; they may hold a user's old files and are
  // left alone.
  platform::host::HostResult prepare(std::vector<std::string>& warnings);
  // Completes or rolls back the change of every working folder dir/<prefix>N that a killed
  // run left behind, and removes it; a line for each into `done` ("...: interrupted
  // restore completed"), `what` naming the run. One without a record that holds old files
  // was left by a run of another kind and stays (prepare names it). The error names what
  // could not be moved or removed.
  static platform::host::HostResult finish_interrupted(const std::filesystem::path& dir,
                                                       const std::string& prefix,
                                                       const std::string& what,
                                                       std::vector<std::string>& done);
  // Where the new file `key` (a plain name) is written before it takes its place.
  std::filesystem::path neu(const std::filesystem::path& key) const;
  // Records the moves about to be made, forced to the disk, once every new file is in the
  // working folder and before the first move: the files that go aside (path, key) and the
  // new ones that take their places (key, path), each path directly inside dir.
  platform::host::HostResult record(const std::vector<Move>& aside,
                                    const std::vector<Move>& placed);
  // Whether a folder may go aside whole, as a release's medium folder does.
  enum class Folders { stop, move };
  // Moves the existing file `path` aside as `key`; a folder there stops the change, unless
  // `folders` lets it go aside too.
  platform::host::HostResult move_aside(const std::filesystem::path& path,
                                        const std::filesystem::path& key,
                                        Folders folders = Folders::stop);
  // Moves the new file `key` to `path`, making the folders above it that are missing.
  platform::host::HostResult put_in_place(const std::filesystem::path& key,
                                          const std::filesystem::path& path);
  // Undoes every move and every folder made, last first; returns `problem`, with where the
  // old files are kept when one could not be put back.
  platform::host::HostError undo(platform::host::HostError problem);
  // Removes the working folder, unless an undo could not put every old file back, and
  // the folder dir when prepare made it and nothing was put in place there. What could
  // not be removed, for a warning: the change itself is done by then, whole.
  platform::host::HostResult clean_up();

 private:
  bool make_folders(const std::filesystem::path& folder);

  std::filesystem::path dir_, work_;
  std::string prefix_;
  bool keep_ = false;
  bool cleaned_ = false;
  bool made_dir_ = false;
  bool recorded_ = false;
  std::vector<Move> aside_, placed_;
  std::vector<std::filesystem::path> folders_;  // made while placing, outermost first
};

}  // namespace medium
