// The message texts that the setup fetches from text.txt. A medium whose text file lacks
// one of them shows an empty message or a "TEXTDAT not ok" report in the middle of an
// installation, so both the medium check and the tests of the shipped texts go by this list.
#pragma once

#include <cstdint>
#include <span>

namespace formats {

struct UsedText {
  char category;
  std::uint16_t number;
};

std::span<const UsedText> used_texts();

}  // namespace formats
