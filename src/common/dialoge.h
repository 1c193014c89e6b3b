// The dialogs through which the program talks to the user.
#pragma once

#include <cstdint>
#include <string_view>

namespace weiherix {

// The message dialog with a given title and text (first 40 and 80 characters), announced
// by one short tone; `hilfe` is its help topic (0 = none). taste is 13 afterwards.
void info_zeigen(std::string_view titel, std::string_view text, std::uint16_t hilfe);

}  // namespace weiherix
