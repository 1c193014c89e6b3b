// The tables the tool prints.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace cli {

// The text right-aligned in `width` columns; a longer text is left whole.
inline std::string pad_left(const std::string& text, std::size_t width) {
  return std::string(width - std::min(width, text.size()), ' ') + text;
}

// The number with a comma between each group of three digits: 1234 gives "1,234".
inline std::string grouped(std::uint64_t number) {
  std::string text = std::to_string(number);
  for (std::size_t i = text.size(); i > 3; i -= 3) text.insert(i - 3, ",");
  return text;
}

}  // namespace cli
