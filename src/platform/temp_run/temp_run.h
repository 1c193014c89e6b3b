// What a program that runs another from a folder of its own below the user's temporary
// folder needs of the system (the launcher of a bundle): its own file read at any offset,
// the temporary folder (or a shared one), its free space and its entries, a new folder
// that only the user may open, a lock on it, files written there, the program started and
// waited for, and the folder removed again.
//
// Paths are UTF-8 strings, converted to the system's form only in the backends: the
// launcher is a small download, and std::filesystem with its locale and stream machinery
// would take more bytes than the rest of it together. Failures are plain false here: the
// launcher says in its own words what it could not do.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::temp_run {

// The path of the running program's own file.
std::optional<std::string> own_program();

// The user's folder for temporary files; nothing when the user has none.
std::optional<std::string> temp_folder();

// A folder outside the user's own in which every user may make folders and files, each
// user's own closed to the others: on Windows the folder of all users' application data
// (ProgramData), on posix systems /var/tmp. Nothing when there is none.
std::optional<std::string> shared_folder();

// The names of the entries of `folder`, "." and ".." left out; none when it cannot be read.
std::vector<std::string> entry_names(const std::string& folder);

// `name` inside `folder`, with the system's separator.
std::string join(std::string_view folder, std::string_view name);

// The bytes the user may still write on the volume of `path`, or nothing when the system
// does not say.
std::optional<std::uint64_t> free_bytes(const std::string& path);

// Makes the one folder `path`, which only the user who runs the program may open, also
// where its parent folder would let others in: on Windows its DACL grants the user alone
// and hands that on to what is made inside; on posix systems its mode is 0700. `made` is
// false, with true returned, when an entry of that name is there already: a caller that
// must own its folder then tries another name.
bool create_new_folder(const std::string& path, bool& made);

// Removes a file or a folder with everything in it; one that is not there is no error.
bool remove_all(const std::string& path);

// The short form of an existing path: on Windows its 8.3 names, which are plain letters
// whatever script the long ones are in; the path itself where there are none.
std::string short_path(const std::string& path);

// A file read at any offset. The destructor closes it.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  bool open(const std::string& path);
  std::uint64_t size() const { return size_; }
  // Exactly out.size() bytes from `offset`; false when they are not all there.
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out);

 private:
  std::intptr_t handle_ = -1;  // the file's handle on Windows, its descriptor on posix
  std::uint64_t size_ = 0;
};

// A new file written through a buffer, so that the pieces of an unpacked stream cost no
// system call each. Replaces an existing file. The destructor closes a file still open.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  bool create(const std::string& path);
  bool write(std::span<const std::uint8_t> bytes);
  // Writes what is buffered and closes the file.
  bool finish();

 private:
  bool flush();
  static constexpr std::size_t kBuffer = 256 * 1024;
  std::intptr_t handle_ = -1;
  std::string buffer_;
};

// A file whose open handle is a lock, which a run holds on its folder: while it, or a
// program it started, is alive, no other program can open the file, and a run that ends
// in any way, by a kill too, lets go of it. The file stays until it is removed, so that a
// later run can tell a folder left behind by one that no longer runs from one in use.
// Only the user who made it may open it.
class LockFile {
 public:
  LockFile() = default;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  // Lets go of the lock; the file stays.
  ~LockFile();

  // Makes the file `path` anew and holds it; false when there is an entry of that name.
  bool create(const std::string& path);
  // Holds the file `path` that a run left behind; false when another one holds it, when
  // there is none, or when it is no plain file (a link is never followed).
  bool take_over(const std::string& path);
  // Removes the file held and lets go of it.
  bool remove();

 private:
  friend class ChildProgram;
  std::intptr_t handle_ = -1;  // the file's handle on Windows, its descriptor on posix
  std::string path_;           // posix removes the file by its name
};

// Another program, started in a folder and waited for.
class ChildProgram {
 public:
  ChildProgram() = default;
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;
  ~ChildProgram();

  // Starts `program` without arguments, with `folder` as its current folder; it holds
  // `lock` too until it ends, and no other handle of this program. While this program has
  // the foreground (its window shows), the new one may take it: a window it opens comes
  // to the front, not behind the window that was there before this one.
  bool start(const std::string& program, const std::string& folder, const LockFile& lock);
  // Waits at most `ms` milliseconds and says whether the program has ended, with its exit
  // code then; a program killed by a signal ends with 128 + the signal's number.
  bool wait(std::uint32_t ms, bool& ended, int& exit_code);

 private:
  std::intptr_t id_ = 0;  // the process's handle on Windows, its id on posix systems
};

}  // namespace platform::temp_run
