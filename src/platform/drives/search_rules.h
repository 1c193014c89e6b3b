// The rules of a directory search that both backends share.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Ordinary files always pass; an entry that is a folder, hidden or system passes only
// when the search asked for that attribute.
bool attributes_match(std::uint32_t entry, std::uint32_t asked);

// A name against a pattern with '*' and '?', without regard to case. As on Windows,
// "*.*" matches every name, and a pattern ending in ".*" also matches the name without
// an extension.
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace platform
