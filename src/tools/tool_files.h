// Host file access for weiherix-medium. The tool works on ordinary host paths given on the
// command line (UTF-8), not on the drive-letter world of the setup, so it uses the standard
// library directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace tools {

// Command-line arguments arrive as UTF-8 on every platform; on Windows a path built from a
// narrow string would be read in the ANSI code page instead.
std::filesystem::path path_from_utf8(std::string_view utf8);
// And messages name paths in UTF-8 again, whatever the platform's own form.
std::string utf8_of(const std::filesystem::path& path);

// The whole file, or nothing when it is no regular file or cannot be opened or read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// The bytes of a file read whole, as the layouts of formats/ take them.
std::span<const std::uint8_t> as_bytes(std::string_view bytes);

// Writes the file under a temporary name beside it and renames it into place, so that a
// failed write never leaves a partial file under the real name. Returns false on failure.
bool write_file_replacing(const std::filesystem::path& path, std::string_view bytes);

// Files are read and written through buffers of this size: one system call per block of
// 16 KB, or per record, would cost more than the copying.
inline constexpr std::size_t kIoPuffer = 256 * 1024;

// A file written through a buffer of kIoPuffer bytes, so that writes of a block or a record
// each cost no system call. Replaces an existing file. The destructor closes a file still
// open.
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

  bool create(const std::filesystem::path& path);
  bool write(std::span<const std::uint8_t> bytes);
  // Writes what is buffered and closes the file.
  bool finish();
  // Why the last call failed, as the system says it ("No space left on device").
  const std::string& error() const { return error_; }

 private:
  bool fail();
  void start_writeback();
  Sync sync_;
  std::FILE* file_ = nullptr;
  std::uint64_t unstarted_ = 0;  // bytes written and not yet sent on their way to the disk
  // The stdio buffer: given to setvbuf, since a C library may otherwise ignore the size
  // asked for and buffer a few KB only.
  std::unique_ptr<char[]> puffer_;
  std::string error_;
};

// Forces the bytes of a closed file to the disk; false, with the system's reason in
// `error`, when it cannot.
bool force_to_disk(const std::filesystem::path& path, std::string& error);

// Renames a file, folder or link, replacing a file `to`; the system's error when it
// cannot. Folders are never replaced.
std::error_code rename_entry(const std::filesystem::path& from, const std::filesystem::path& to);
// For tests: the nth call of rename_entry from now on (counted from 1) fails as if the
// system denied access; 0 takes the fault away.
void fail_nth_rename(int nth);

// The text right-aligned in `width` columns, for the tables the tool prints; a longer
// text is left whole.
std::string pad_left(const std::string& text, std::size_t width);

}  // namespace tools
