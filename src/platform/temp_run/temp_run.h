// What a program that runs another from a folder of its own below the user's temporary
// folder needs of the system (the launcher of a bundle): its own file read at any offset,
// the temporary folder, its free space, a new folder, files written there, the program
// started and waited for, and the folder removed again.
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

namespace platform::temp_run {

// The path of the running program's own file.
std::optional<std::string> own_program();

// The user's folder for temporary files; nothing when the user has none.
std::optional<std::string> temp_folder();

// `name` inside `folder`, with the system's separator.
std::string join(std::string_view folder, std::string_view name);

// The bytes the user may still write on the volume of `path`, or nothing when the system
// does not say.
std::optional<std::uint64_t> free_bytes(const std::string& path);

// Makes the one folder `path`. `made` is false, with true returned, when an entry of that
// name is there already: a caller that must own its folder then tries another name.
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

// Another program, started in a folder and waited for.
class ChildProgram {
 public:
  ChildProgram() = default;
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;
  ~ChildProgram();

  // Starts `program` without arguments, with `folder` as its current folder.
  bool start(const std::string& program, const std::string& folder);
  // Waits at most `ms` milliseconds and says whether the program has ended, with its exit
  // code then; a program killed by a signal ends with 128 + the signal's number.
  bool wait(std::uint32_t ms, bool& ended, int& exit_code);

 private:
  std::intptr_t id_ = 0;  // the process's handle on Windows, its id on posix systems
};

}  // namespace platform::temp_run
