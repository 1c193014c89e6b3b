/*
 * Judges a single name by the Windows rules, without touching the file system. plain_name_problem
 * reports the first rule broken and asks is_device_name last.
 */
#include "formats/file_name.h"

#include <string>

#include "text/cp1252.h"

namespace formats {

using namespace cp1252::literals;

bool is_device_name(std::string_view name) {
  // Only the part before the first dot counts: "com1 .tar.gz" becomes "COM1 " and, without its
  // blank, "COM1".
  std::string stamm(name.substr(0, name.find('.')));
  for (char& c : stamm) c = cp1252::upper(c);
  while (!stamm.empty() && stamm.back() == ' ') stamm.pop_back();
  for (std::string_view d : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (stamm == d) return true;
  }
  // Exactly four characters are needed, so "COM" and "COM10" are ordinary names; the size check
  // also makes stamm[3] valid.
  if (stamm.size() != 4 || !(stamm.starts_with("COM") || stamm.starts_with("LPT"))) return false;
  constexpr std::string_view kHochgestellt = "¹²³"_cp;
  return (stamm[3] >= '0' && stamm[3] <= '9') ||
         kHochgestellt.find(stamm[3]) != std::string_view::npos;
}

std::optional<Problem> plain_name_problem(std::string_view name) {
  if (name.empty()) return Problem{.text = "empty folder or file name"};
  if (name == "." || name == "..") return Problem{.text = "\".\" or \"..\" in the path"};
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      return Problem{.text = "character not allowed in a file name"};
    }
  }
  // back() needs a name that is not empty, which the first check ensures.
  if (name.back() == '.' || name.back() == ' ') {
    return Problem{.text = "name ending in a dot or blank"};
  }
  if (is_device_name(name)) return Problem{.text = "device name"};
  return std::nullopt;
}

}  // namespace formats
