// What a backend gives the portable part of the host files: the operations that read,
// write, force, name and list files, as a table. The host files call through the
// installed table, which is the backend's own unless another was put in its place: a table
// that wraps the backend's (tests/support/fault_host_files.h) can watch, fail or stop any
// operation, or record the writes, forces and renames a crash would lose, without the
// backend or the tool knowing. As platform/drives/native.h is for the setup's drives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/host/host_files.h"

namespace platform::host::native {

// The backend's own operations. The stream operations say how they failed in errno, as
// the C library does; the others name the path and the cause.
namespace base {
// Opens a file for reading in order (the system is told so, and reads ahead), or for
// writing, replacing it; null after setting errno.
std::FILE* open_for_reading(const std::filesystem::path& path);
std::FILE* open_for_writing(const std::filesystem::path& path);
// Reads up to bytes.size() bytes; count says how many. False after a read error.
bool read(std::FILE* file, std::span<std::uint8_t> bytes, std::size_t& count);
// Writes the pieces in their order, all of them, unbuffered; false after a write error.
bool write(std::FILE* file, std::span<const std::span<const std::uint8_t>> pieces);
// Closes the file; false when the close failed (the last bytes may not be written).
bool close(std::FILE* file);
// The others behave as their namesakes in host_files.h.
decltype(platform::host::force_to_disk) force_to_disk;
decltype(platform::host::force_folder_to_disk) force_folder_to_disk;
decltype(platform::host::rename) rename;
decltype(platform::host::remove) remove;
decltype(platform::host::remove_all) remove_all;
decltype(platform::host::create_folders) create_folders;
decltype(platform::host::create_new_folder) create_new_folder;
decltype(platform::host::list_folder) list_folder;
decltype(platform::host::status_of) status_of;
}  // namespace base

// The host files as a table of those operations.
struct HostFileSystem {
  decltype(&base::open_for_reading) open_for_reading;
  decltype(&base::open_for_writing) open_for_writing;
  decltype(&base::read) read;
  decltype(&base::write) write;
  decltype(&base::close) close;
  decltype(&base::force_to_disk) force_to_disk;
  decltype(&base::force_folder_to_disk) force_folder_to_disk;
  decltype(&base::rename) rename;
  decltype(&base::remove) remove;
  decltype(&base::remove_all) remove_all;
  decltype(&base::create_folders) create_folders;
  decltype(&base::create_new_folder) create_new_folder;
  decltype(&base::list_folder) list_folder;
  decltype(&base::status_of) status_of;
};

// The table of the backend's own operations.
const HostFileSystem& base_host_files();
// The table the host files call through.
const HostFileSystem& host_files();
// Makes the host files call through `table` from now on; it must live as long as it is
// installed. Installing base_host_files() puts the backend's own table back.
void install_host_files(const HostFileSystem& table);

}  // namespace platform::host::native
