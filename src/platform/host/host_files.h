// Files on the paths of the machine the medium tool runs on: std::filesystem paths, given
// and named in UTF-8 on every system. Apart from the drive-letter files of files.h, which
// the setup sees in code page 1252 with result codes: the tool works on host folders given
// on its command line and says what failed in the system's own words.
//
// Every operation that can fail says how through a HostError; the tool puts it into its
// messages. Every operation on a file or folder goes through the table of host_native.h,
// which tests wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform::host {

// What went wrong with a host file: the path it concerns and the cause, in the system's
// words where a system call failed ("No space left on device"), else in the caller's;
// empty when nobody said more.
struct HostError {
  std::filesystem::path path;
  std::string cause;
};

// "path: cause", as messages name an error.
std::string message(const HostError& error);

// Nothing when the operation succeeded.
using HostResult = std::optional<HostError>;

// The error of a standard library call on `path`.
HostError host_error(const std::filesystem::path& path, std::error_code code);

// Command-line arguments arrive as UTF-8 on every platform; on Windows a path built from a
// narrow string would be read in the ANSI code page instead.
std::filesystem::path path_from_utf8(std::string_view utf8);
// And messages name paths in UTF-8 again, whatever the platform's own form.
std::string utf8_of(const std::filesystem::path& path);

// Files are read and written through buffers of this size: one system call per block of
// 16 KB, or per record, would cost more than the copying.
inline constexpr std::size_t kBufferSize = 256 * 1024;

// The whole file, or nothing when it is no regular file, cannot be opened or read, or
// gives other bytes than its length says (it changed while it was read, or it is a file of
// the system whose length says nothing, as those of /proc): never more than that length.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);
// The first `count` bytes of a regular file, fewer when it is shorter; nothing when it is
// no regular file, cannot be opened or read, or ends before its length. What a reader that
// knows how long the file should be takes, so that no file makes it read more.
std::optional<std::string> read_file_up_to(const std::filesystem::path& path, std::size_t count);
// The same, empty when it is no regular file or cannot be read.
std::string read_file_start(const std::filesystem::path& path, std::size_t count);

// Why a file could not be read, for the message after a read failed: "no such file",
// "a folder, not a file", "not a plain file" (a device or a pipe), else the system's cause
// of opening it, else "cannot be read to its end".
std::string unreadable_file(const std::filesystem::path& path);
// Why a folder could not be listed: "no such folder", "not a folder", else the system's.
std::string unreadable_folder(const std::filesystem::path& path);

// Whether a file written whole is to be on the disk, under its name, when the call returns:
// what a later step relies on after a crash, such as a record of a run's progress.
enum class Forced { no, yes };

// Writes the file under a temporary name beside it (the name + ".tmp") and renames it into
// place, so that a failed write never leaves a partial file under the real name.
HostResult write_file_replacing(const std::filesystem::path& path, std::string_view bytes,
                                Forced forced = Forced::no);

// A file read once from its start to its end, in pieces as large as the caller's, straight
// into the caller's memory: no buffer of its own to copy through. The system is told that
// it is read in order, so that it reads ahead. The destructor closes it.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  HostResult open(const std::filesystem::path& path);
  // Fills `bytes`, or less of it at the end of the file; `count` says how much.
  HostResult read(std::span<std::uint8_t> bytes, std::size_t& count);
  // Makes the next read begin at `offset` from the file's start: for a reader that takes
  // a few parts of a large file (a bundle's trailer and directory) without reading the rest.
  HostResult seek(std::uint64_t offset);

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
};

// A file written through a buffer of kBufferSize bytes, so that writes of a block or a
// record each cost no system call. Replaces an existing file. The destructor closes a file
// still open, and drops what it had not written yet.
class OutputFile {
 public:
  // Whether the bytes are to be forced to the disk later, by force_to_disk. Such a file
  // has its bytes sent on their way as it is written and closed, and not waited for, so
  // that the disk writes one file while the next is made.
  enum class Sync { no, later };

  explicit OutputFile(Sync sync = Sync::no) : sync_(sync) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  HostResult create(const std::filesystem::path& path);
  HostResult write(std::span<const std::uint8_t> bytes);
  // Writes the pieces in their order after what is buffered, straight from the caller's
  // memory and in as few system calls as the system allows: for pieces that lie in a
  // large buffer of the caller's already, where a copy into this one would only cost.
  HostResult write_pieces(std::span<const std::span<const std::uint8_t>> pieces);
  // Shows `each` every byte written from now on, in order, as it is handed in: for a sum
  // over a file that is never held whole.
  void tap(std::function<void(std::span<const std::uint8_t>)> each) { tap_ = std::move(each); }
  // Writes `bytes` over those at `offset`, among the bytes written so far, and goes on at
  // the end: for a field near the start whose value is known only at the end (a program's
  // checksum). The tap does not see them.
  HostResult write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Writes what is buffered and closes the file.
  HostResult finish();

 private:
  HostError fail() const;
  // Writes the pieces after what is buffered, and empties the buffer; false after errno.
  bool write_through(std::span<const std::span<const std::uint8_t>> pieces);
  // The backend's: starts writing what the system holds of the file, without waiting.
  void start_writeback();
  Sync sync_;
  std::function<void(std::span<const std::uint8_t>)> tap_;
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::uint64_t unstarted_ = 0;       // bytes written and not yet sent on their way to the disk
  std::vector<std::uint8_t> buffer_;  // written and not yet handed to the system
};

// Forces the bytes of a closed file to the disk.
HostResult force_to_disk(const std::filesystem::path& path);

// Forces the names in a folder (files made, renamed or removed in it) to the disk.
HostResult force_folder_to_disk(const std::filesystem::path& dir);

// Renames a file, folder or link, replacing a file `to`; the error names `from`. Folders
// are never replaced.
HostResult rename(const std::filesystem::path& from, const std::filesystem::path& to);

// What a path names.
enum class Kind { missing, file, folder, other };
// Whether a link is followed to what it names, or taken as the entry it is.
enum class Links { follow, own };
struct Status {
  Kind kind = Kind::missing;
  std::uint64_t size = 0;                  // of a file
  std::filesystem::file_time_type time{};  // of its last write
};
// What the path names; missing also when the system cannot say.
Status status_of(const std::filesystem::path& path, Links links = Links::follow);
inline bool is_file(const std::filesystem::path& path) {
  return status_of(path).kind == Kind::file;
}
inline bool is_folder(const std::filesystem::path& path) {
  return status_of(path).kind == Kind::folder;
}

// Whether a file, folder or link (also a broken one) has this name.
bool present(const std::filesystem::path& path);

// Removes a file or an empty folder; one that is not there is no error.
HostResult remove(const std::filesystem::path& path);
// Removes a file or a folder with everything in it; one that is not there is no error.
HostResult remove_all(const std::filesystem::path& path);
// Makes the folder and the folders above it that are missing.
HostResult create_folders(const std::filesystem::path& path);

// Makes the one folder `path` (its parent must be there). `made` is false, without an error,
// when an entry of that name is there already: a caller that must own its folder then tries
// another name and never takes over one that someone else made.
HostResult create_new_folder(const std::filesystem::path& path, bool& made);

// The user's folder for temporary files, or the error that leaves the user without one.
HostResult temp_folder(std::filesystem::path& folder);

// The bytes the user may still write on the volume of `path`, or nothing when the system
// does not say.
std::optional<std::uint64_t> free_bytes(const std::filesystem::path& path);

// The short form of an existing path: on Windows its 8.3 names, which are plain letters
// whatever script the long ones are in; the path itself where the system has no short
// names or does not give one.
std::filesystem::path short_path(const std::filesystem::path& path);

// The entries of a folder in the order the system gives them, or the error that stopped
// the listing.
HostResult list_folder(const std::filesystem::path& dir,
                       std::vector<std::filesystem::directory_entry>& entries);
// Whether a folder that can be listed has no entry.
bool is_empty_folder(const std::filesystem::path& dir);

// The entry of `dir` that the setup opens for `name` (code page 1252): the one of exactly
// that name, else the first in byte order whose name equals it but for case, compared in
// code page 1252 as the setup's drives compare names. Without such an entry, or when the
// folder cannot be read, the path of `name` itself, which is then missing.
std::filesystem::path entry_for(const std::filesystem::path& dir, std::string_view name);

}  // namespace platform::host
