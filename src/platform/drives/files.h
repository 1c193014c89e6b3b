// Files and drives the way the rest of the program sees them: drive letters, paths in
// code page 1252 ("\WWEIHERIXD\TEICH\stamm.dat" names a file on the current drive),
// typed files of fixed-size records, untyped files read and written in blocks, and an
// I/O result code that every file operation leaves behind for the caller to take.
//
// Result codes are the Windows error codes as they come (2 file not found, 3 path not
// found, 5 access denied, 19 write-protected, 21 not ready, 32 in use by another
// program, 183 already exists, ...), plus 100 for a read past the end of a file, 101 for
// a short or failed write (disk full) and 103 for an operation on a file that is not open.
//
// The pending code: an operation that fails stores its code; a successful one leaves a
// stored code alone. io_result() returns the stored code and clears it, so a caller that
// wants the result of one operation takes any older code first.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codes.h"

namespace platform {

// Takes the pending result code: returns it and clears it.
int io_result();
// Stores a result code as pending unless it is 0.
void io_fail(int code);

// Modes for opening an existing file of records.
namespace open_mode {
inline constexpr std::uint8_t kReadOnly = 0;
inline constexpr std::uint8_t kWriteOnly = 1;
inline constexpr std::uint8_t kReadWrite = 2;
}  // namespace open_mode

// A file of fixed-size records; an untyped file is one with record size 1. Positions count
// records from 0. Reads are buffered; writes go to the system at once, so a full disk is
// reported by the write that did not fit, and a read after a write sees the write.
class RecordFile {
 public:
  RecordFile();
  ~RecordFile();  // closes an open file; its result is dropped
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens an existing file under an open_mode and positions it at record 0.
  bool open(std::string_view path, std::uint32_t record_size, std::uint8_t mode);
  // Creates the file, replacing an existing one, open for reading and writing.
  bool create(std::string_view path, std::uint32_t record_size);
  // Creates the file only if there is none of that name; fails with 80 otherwise.
  bool create_new(std::string_view path, std::uint32_t record_size);
  bool close();
  bool is_open() const;
  // How many bytes the open file's buffered reads fetch at a time (256 KiB unless set).
  // A file read straight through, such as an archive, goes faster with more; a file read
  // record by record here and there wastes less with less.
  void read_ahead(std::uint32_t bytes);
  // Writes what the system still holds of the file to the disk itself, so that it
  // survives a loss of power once this returns true.
  bool flush();

  // One record; fails with 100 when no whole record is left.
  bool read(void* record);
  bool write(const void* record);
  // Up to count records; returns how many were read. Reaching the end is not an error.
  std::uint32_t block_read(void* buffer, std::uint32_t count);
  // Returns how many records were written; fewer than count stores 101.
  std::uint32_t block_write(const void* buffer, std::uint32_t count);

  bool seek(std::uint64_t record);
  std::uint64_t position() const;
  std::uint64_t size();  // in whole records
  bool eof();            // no whole record is left from the position on

  struct State;  // opaque: the open file's handle, position and read buffer

 private:
  bool open_or_create(std::string_view path, std::uint32_t record_size, bool read, bool write,
                      int disposition);
  std::unique_ptr<State> s_;
};

// Modification time of a directory entry in local time, with the two-second resolution
// of the file system's stamps.
struct FileStamp {
  std::uint16_t year = 0;
  std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  auto operator<=>(const FileStamp&) const = default;
};

// The stamp in the system's default date and time format: date, blank, time.
std::string date_time_text(const FileStamp& stamp);

namespace attr {
inline constexpr std::uint32_t kReadOnly = 0x01;
inline constexpr std::uint32_t kHidden = 0x02;
inline constexpr std::uint32_t kSystem = 0x04;
inline constexpr std::uint32_t kDirectory = 0x10;
inline constexpr std::uint32_t kArchive = 0x20;
inline constexpr std::uint32_t kAnyFile = 0x3F;
}  // namespace attr

struct DirEntry {
  std::string name;  // as stored on disk, code page 1252
  std::uint32_t attributes = 0;
  FileStamp modified;
  std::uint64_t size = 0;
};

// Searches the folder of `pattern` for names matching its last component ('*' and '?'
// wildcards, case-insensitive, "*.*" matches every name). Ordinary files are always
// returned; folders, hidden and system entries only when their attribute is asked for.
// Returns 0 when something was found, 2 when nothing matched, 3 when the folder is missing.
int find_entries(std::string_view pattern, std::uint32_t attributes,
                 std::vector<DirEntry>& found);

// The longest full path of a file that the system takes ("D:\..." without the
// terminating zero of the system's buffers); a longer one fails with kPathTooLong.
inline constexpr std::size_t kMaxPath = 259;

// "D:\" or "D:\SUB\FOLDER": drive letter, colon, absolute path on that drive. A folder
// whose name has characters outside code page 1252 is given by its short name; when the
// system has none, the result is empty and kInvalidName is pending.
std::string current_directory();
bool change_directory(std::string_view path);
bool create_folder(std::string_view path);
bool delete_file(std::string_view path);
// Gives the file `from` the name `to` on the same drive, replacing a file `to` in one step:
// at every moment there is either the old or the new file under `to`. The change of
// names is on the disk when this returns true. A folder is never replaced, and neither
// name may be open.
bool rename_file(std::string_view from, std::string_view to);
// Puts the names in a folder (files made or removed in it) on the disk, so that they
// survive a loss of power once this returns true. Windows has no call that does this for
// a folder: there it does nothing, and NTFS's log does the work (docs/recovery.md, what a
// loss of power keeps): a name made or removed before a flushed file or a rename is on
// the disk with it.
bool flush_folder(std::string_view path);
// True for an existing file; folders do not count.
bool file_exists(std::string_view path);
// True when both paths name one existing file, however they are spelled: other case,
// "." components, another drive letter that shows the same folder.
bool same_file(std::string_view a, std::string_view b);
// Free bytes on a drive ('A'..'Z', or 0 for the current drive); negative when unknown.
std::int64_t free_bytes(char drive);

}  // namespace platform
