// What Windows takes as one plain name in a folder. The catalog's paths and the file names
// of a backup set are judged by the same rules, so the setup never writes to a device or
// to a name that the system would change on the way.
#pragma once

#include <optional>
#include <string_view>

#include "formats/problem.h"

namespace formats {

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-COM9 and LPT0-LPT9, and the superscript digits
// ¹ ² ³ after COM and LPT: Windows takes these as devices in every folder, in any case,
// with any extension and with blanks before the extension.
bool is_device_name(std::string_view name);

// Why `name` (code page 1252) is no plain name of a file or folder, or nothing: not empty,
// not "." or "..", no control character, none of < > : " / \ | ? *, not ending in a dot or
// blank (Windows drops those), no device name.
std::optional<Problem> plain_name_problem(std::string_view name);

}  // namespace formats
