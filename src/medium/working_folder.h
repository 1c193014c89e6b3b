// A change of many files below one folder that happens whole or not at all, through a
// working folder with a journal, and the completion of one that a killed run or a loss of
// power left: the protocol is described in docs/recovery.md. Used by the restore of a
// backup set, the placing of a medium and the extraction of an archive.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_files.h"

namespace medium {

class WorkingFolder {
 public:
  // A file that goes aside (key: its name in the working folder, path: where it is) or a
  // new one that takes its place (key: its name among the new files, path: its place).
  struct Move {
    std::filesystem::path key, path;
  };

  // The working folder will be dir/<prefix>N, the first N that is free. A change that is
  // not `forced` is made whole after a kill, but nothing of it is forced to the disk, as
  // for files to look into that no later step relies on after a loss of power.
  WorkingFolder(std::filesystem::path dir, std::string prefix,
                platform::host::Forced forced = platform::host::Forced::yes);
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  // Calls clean_up when the owner has not.
  ~WorkingFolder();

  // A step that fails says on which path and why, in the words of the tool's messages.

  // Makes dir when it is missing, and the working folder in it, forced to the disk. The
  // warnings name working folders that interrupted runs left behind; they may hold a
  // user's old files and are left alone.
  platform::host::HostResult prepare(std::vector<std::string>& warnings);
  // Completes or rolls back the change of every working folder dir/<prefix>N that a killed
  // run left behind, and removes it; a line for each into `done` ("...: interrupted
  // restore completed"), `what` naming the run. A recorded change is completed when every
  // new file is there, else rolled back; the old files go only once the new ones are all
  // in place. One without a record that holds old files was left by a run of another kind
  // and stays (prepare names it). The error names what could not be moved or removed.
  static platform::host::HostResult finish_interrupted(const std::filesystem::path& dir,
                                                       const std::string& prefix,
                                                       const std::string& what,
                                                       std::vector<std::string>& done);
  // The folder of the new files, on the file system of dir, and where the new file `key`
  // is written before it takes its place.
  std::filesystem::path neu() const;
  std::filesystem::path neu(const std::filesystem::path& key) const;
  // A file of the run's own in the working folder, no part of the change.
  std::filesystem::path scratch(const std::filesystem::path& name) const;
  // The change, once every new file is written: the new files and their names forced to
  // the disk, the moves recorded (forced), the old files (`aside`) moved into the working
  // folder, the new ones (`placed`) put in place, making the folders above them that are
  // missing, and the folders that got them forced to the disk. Every path lies below dir.
  // On a failure every step is undone, and the error says where the old files are kept
  // when one could not be put back. A folder in the way of a new file stops the change,
  // unless `folders` lets it go aside whole, as a release's medium folder does.
  enum class Folders { stop, move };
  platform::host::HostResult place(const std::vector<Move>& aside, const std::vector<Move>& placed,
                                   Folders folders = Folders::stop);
  // Removes the working folder, unless an undo could not put every old file back, and
  // the folder dir when prepare made it and nothing was put in place there. What could
  // not be removed, for a warning: the change itself is done by then, whole.
  platform::host::HostResult clean_up();

 private:
  platform::host::HostResult record(const std::vector<Move>& aside,
                                    const std::vector<Move>& placed);
  platform::host::HostResult move_aside(const std::filesystem::path& path,
                                        const std::filesystem::path& key, Folders folders);
  platform::host::HostResult put_in_place(const std::filesystem::path& key,
                                          const std::filesystem::path& path);
  platform::host::HostError undo(platform::host::HostError problem);
  bool make_folders(const std::filesystem::path& folder);
  // Forces the folder's names to the disk when the change is forced.
  platform::host::HostResult force_folder(const std::filesystem::path& folder) const;

  std::filesystem::path dir_, work_;
  std::string prefix_;
  platform::host::Forced forced_;
  bool keep_ = false;
  bool cleaned_ = false;
  bool made_dir_ = false;
  bool recorded_ = false;
  std::vector<Move> aside_, placed_;
  std::vector<std::filesystem::path> folders_;  // made while placing, outermost first
};

}  // namespace medium
