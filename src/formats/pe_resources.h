// One resource of a Windows program, found by type and name in its resource directory (data
// directory 2), as FindResource finds it: the tool reads what a program says about itself.
//
// The directory is a tree of three levels (type, name, language). Each level is a header of
// 16 bytes (the number of named entries u16 at 12, of numbered ones u16 at 14) followed by
// entries of 8 bytes: the name u32 (high bit set: the offset of a u16 length and that many
// UTF-16 characters; else the number) and the offset u32 (high bit set: of the next level;
// else of the data entry: the data's address u32 and size u32). Offsets count from the
// directory's start. The layout is in docs/formats/pe-image.md.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "formats/pe_image.h"
#include "formats/problem.h"

namespace formats {

inline constexpr std::uint16_t kRtRcdata = 10;

// A resource's name as the resource script writes it: a number, or a text (ASCII).
using PeResourceName = std::variant<std::uint16_t, std::string_view>;

// The bytes of the resource of numbered type `type` and name `name`, in the first language
// the program has for it; `data` is empty when it has none. `file` is the program of these
// headers from its start and may be cut behind its sections. A problem when the directory
// points outside the file.
std::optional<Problem> find_resource(const PeHeaders& headers, std::span<const std::uint8_t> file,
                                     std::uint16_t type, PeResourceName name,
                                     std::optional<std::span<const std::uint8_t>>& data);

}  // namespace formats
