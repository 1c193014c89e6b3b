// Host file access for weiherix-medium. The tool works on ordinary host paths given on the
// command line (UTF-8), not on the drive-letter world of the setup, so it uses the standard
// library directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// The text right-aligned in `width` columns, for the tables the tool prints; a longer
// text is left whole.
std::string pad_left(const std::string& text, std::size_t width);

}  // namespace tools
