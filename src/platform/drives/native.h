// What a backend gives the portable part of the file layer: its file operations as a
// table of raw operations without buffering. The file layer calls through the installed
// table, which is the backend's own unless another was put in its place: a table that
// wraps the backend's can watch or refuse any operation without the backend knowing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives/files.h"

namespace platform::native {

using Handle = std::intptr_t;

enum class FileOp { open, create, read, write, seek, close, search, change_dir, create_folder,
                    remove, exists, free_bytes, current_dir, rename, flush, flush_folder };

struct Access {
  bool read = true;
  bool write = false;
};

enum class Disposition { open_existing, create_always, create_new };

// The backend's own operations, defined by each backend. Those on handles return 0 or a
// result code. `path` is as the caller gave it; `full` receives the path the backend
// resolved it to, used to admit operations and in messages.
namespace base {
int open_file(std::string_view path, Access access, Disposition how, Handle& handle,
              std::string& full);
int read_at(Handle handle, std::uint64_t offset, void* buffer, std::uint32_t length,
            std::uint32_t& done);
int write_at(Handle handle, std::uint64_t offset, const void* buffer, std::uint32_t length,
             std::uint32_t& done);
int file_size(Handle handle, std::uint64_t& size);
int close_file(Handle handle);
// Makes the file's written bytes durable.
int flush_file(Handle handle);
// The others behave as their namesakes in files.h.
decltype(platform::find_entries) find_entries;
decltype(platform::current_directory) current_directory;
decltype(platform::change_directory) change_directory;
decltype(platform::create_folder) create_folder;
decltype(platform::delete_file) delete_file;
decltype(platform::rename_file) rename_file;
decltype(platform::flush_folder) flush_folder;
decltype(platform::file_exists) file_exists;
decltype(platform::free_bytes) free_bytes;
}  // namespace base

// A file system as a table of those operations.
struct FileSystem {
  decltype(&base::open_file) open_file;
  decltype(&base::read_at) read_at;
  decltype(&base::write_at) write_at;
  decltype(&base::file_size) file_size;
  decltype(&base::close_file) close_file;
  decltype(&base::flush_file) flush_file;
  decltype(&base::find_entries) find_entries;
  decltype(&base::current_directory) current_directory;
  decltype(&base::change_directory) change_directory;
  decltype(&base::create_folder) create_folder;
  decltype(&base::delete_file) delete_file;
  decltype(&base::rename_file) rename_file;
  decltype(&base::flush_folder) flush_folder;
  decltype(&base::file_exists) file_exists;
  decltype(&base::free_bytes) free_bytes;
  // Whether an operation runs: 0, or the code it fails with instead. Asked with the
  // resolved path (a rename gives both names, "D:\OLD > D:\NEW") by a backend that
  // resolves paths itself, once it has, and by the record layer before each record read,
  // write, seek, flush and close, so that it sees what the program does rather than how
  // the buffer reaches the disk. Null admits every operation, as the backends' own tables
  // do.
  int (*admit)(FileOp op, std::string_view full_path) = nullptr;
};

// The table of the backend's own operations.
const FileSystem& base_file_system();
// The table the file layer calls through.
const FileSystem& file_system();
// Makes the file layer call through `table` from now on; it must live as long as it is
// installed. Installing base_file_system() puts the backend's own table back.
void install_file_system(const FileSystem& table);
// What the installed table's admission says of an operation on a resolved path.
int admission(FileOp op, std::string_view full_path);

// Whether a failure with `code` of a rename, replace, delete or create may be a held file
// that lets go after a while (platform/held_files.h), for the files it concerns: `path`,
// or for a rename the target, or the source where no target is. A code 5 lasts however
// long one waits where a folder or a read-only file stands in the way, or none at all (the
// folder takes no new file): only an ordinary file can be one whose deletion waits for
// another program's handle.
bool held_may_clear(int code, std::string_view path, std::string_view source = {});

}  // namespace platform::native
