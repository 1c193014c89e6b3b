// The tables the tool prints.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace tools {

// The text right-aligned in `width` columns; a longer text is left whole.
inline std::string pad_left(const std::string& text, std::size_t width) {
  return std::string(width - std::min(width, text.size()), ' ') + text;
}

}  // namespace tools
