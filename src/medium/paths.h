// The paths an operation is given, looked at before it begins, so that a message names the
// path as it was typed and says what is wrong with it: "nonexist: no such folder" for a
// folder that is missing, not the first file that could not be found in it; "afile: not a
// folder" for a file given as a folder. And the temporary files an operation writes beside
// its output, named in messages as the output they become.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "medium/outcome.h"
#include "platform/host/host_files.h"

namespace medium {

// A folder to read: "DIR: no such folder", "DIR: not a folder".
std::optional<Problem> folder_to_read(const std::filesystem::path& dir);

// A file to read: "FILE: no such file", "FILE: a folder, not a file", "FILE: not a plain
// file".
std::optional<Problem> file_to_read(const std::filesystem::path& file);

// A folder to write into, made with the folders above it when missing: "DIR: not a folder"
// when a file has its name or the name of a folder above it.
std::optional<Problem> folder_to_write(const std::filesystem::path& dir);

// A file to write, or to replace: "OUT: a folder, not a file", "OUT: no such folder
// nodir" when the folder it goes into is missing (or is a file: "not a folder").
std::optional<Problem> file_to_write(const std::filesystem::path& file);

// The first problem of the checks, for an operation that checks several paths.
std::optional<Problem> first_of(std::initializer_list<std::optional<Problem>> checks);

// "path: cause" of an error, with the temporary file `temp` named as the output `out` it
// was to become: the user typed OUT, and OUT.~wx-bundle goes when the operation ends.
std::string message_as(const platform::host::HostError& error, const std::filesystem::path& temp,
                       const std::filesystem::path& out);

}  // namespace medium
