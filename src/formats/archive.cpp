#include "formats/archive.h"

#include <algorithm>

#include "formats/endian.h"
#include "text/cp1252.h"

namespace formats {

void encode_katalog(const Katalog& katalog, std::uint8_t* out) {
  std::fill_n(out, kKatalogGroesse, std::uint8_t{0});
  out[0] = katalog.anzahl;
  for (std::size_t k = 0; k < kArchivEintraege; ++k) {
    const ArchivEintrag& e = katalog.eintraege[k];
    std::uint8_t* p = out + 1 + k * kArchivEintragGroesse;
    const std::size_t laenge = std::min(e.name.size(), kArchivNamenslaenge);
    p[0] = static_cast<std::uint8_t>(laenge);
    std::copy_n(e.name.begin(), laenge, p + 1);
    put_u16le(p + 1 + kArchivNamenslaenge, e.bloecke);
  }
}

Katalog decode_katalog(const std::uint8_t* in) {
  Katalog katalog;
  katalog.anzahl = in[0];
  for (std::size_t k = 0; k < kArchivEintraege; ++k) {
    const std::uint8_t* p = in + 1 + k * kArchivEintragGroesse;
    const std::size_t laenge = std::min<std::size_t>(p[0], kArchivNamenslaenge);
    katalog.eintraege[k].name.assign(reinterpret_cast<const char*>(p + 1), laenge);
    katalog.eintraege[k].bloecke = get_u16le(p + 1 + kArchivNamenslaenge);
  }
  return katalog;
}

namespace {

bool geraetename(std::string_view teil) {
  // Windows takes these names as devices in every folder, with any extension.
  std::string stamm(teil.substr(0, teil.find('.')));
  for (char& c : stamm) c = cp1252::upper(c);
  while (!stamm.empty() && stamm.back() == ' ') stamm.pop_back();
  for (std::string_view d : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (stamm == d) return true;
  }
  return stamm.size() == 4 && (stamm.starts_with("COM") || stamm.starts_with("LPT")) &&
         stamm[3] >= '0' && stamm[3] <= '9';
}

}  // namespace

std::string archivname_fehler(std::string_view name) {
  if (name.empty()) return "empty name";
  if (name.find(':') != std::string_view::npos) return "drive letter or colon";
  if (name.starts_with("\\\\")) return "network or device path";
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || std::string_view("<>\"|?*/").find(c) != std::string_view::npos) {
      return "character not allowed in a file name";
    }
  }
  std::string_view rest = name.starts_with('\\') ? name.substr(1) : name;
  for (;;) {
    const std::size_t ende = rest.find('\\');
    const std::string_view teil = rest.substr(0, ende);
    if (teil.empty()) return "empty folder or file name";
    if (teil == "." || teil == "..") return "\".\" or \"..\" in the path";
    // Windows drops dots and blanks at the end of a name, which would change the target.
    if (teil.back() == '.' || teil.back() == ' ') return "name ending in a dot or blank";
    if (geraetename(teil)) return "device name";
    if (ende == std::string_view::npos) return {};
    rest.remove_prefix(ende + 1);
  }
}

}  // namespace formats
