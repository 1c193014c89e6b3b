// What a backend gives the portable part of the file layer: raw handles without
// buffering, and the hook through which the posix backend injects faults.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::native {

using Handle = std::intptr_t;

enum class FileOp { open, create, read, write, seek, close, search, change_dir, create_folder,
                    remove, exists, free_bytes, flush, rename };

struct Access {
  bool read = true;
  bool write = false;
};

enum class Disposition { open_existing, create_always, create_new };

// Each returns 0 or a result code. `path` is as the caller gave it; `full` receives the
// path the backend resolved it to, used to match faults and in messages.
int open_file(std::string_view path, Access access, Disposition how, Handle& handle,
              std::string& full);
int read_at(Handle handle, std::uint64_t offset, void* buffer, std::uint32_t length,
            std::uint32_t& done);
int write_at(Handle handle, std::uint64_t offset, const void* buffer, std::uint32_t length,
             std::uint32_t& done);
int file_size(Handle handle, std::uint64_t& size);
int close_file(Handle handle);
// Hands what was written to the disk itself, so that it outlasts a loss of power.
int flush_file(Handle handle);

// The code an injected fault gives this operation on this path, or 0.
int injected_fault(FileOp op, std::string_view full_path);

}  // namespace platform::native
