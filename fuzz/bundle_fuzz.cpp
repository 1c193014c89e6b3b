// The bundle as the launcher reads its own file: the input is the whole file. Besides
// memory errors it checks that a bundle taken as sound has every part where its trailer
// says, inside the file, that its directory encodes back to the very bytes read and its
// files' lengths add up within 64 bits and every kind of stream is known, and that the
// launcher's unpacking (zlib, LZMA, LZMA behind the x86 filter) hands on no file longer
// than its entry and, when it succeeds, exactly the bytes the directory names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "formats/bundle.h"
#include "formats/bundle_entpacker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> datei(data, size);
  formats::BundleLage lage;
  if (formats::check_bundle(datei, lage)) return 0;
  if (lage.nutzlast > lage.verzeichnis || lage.verzeichnis > lage.trailer ||
      lage.trailer + formats::kBundleTrailerGroesse > size || lage.eintraege.empty()) {
    std::abort();
  }
  std::uint64_t ende = 0, laengen = 0;
  for (const formats::BundleEintrag& e : lage.eintraege) {
    if (e.offset != ende || static_cast<std::uint8_t>(e.art) >= formats::kStromArten) std::abort();
    ende += e.gepackt;
    if (__builtin_add_overflow(laengen, e.laenge, &laengen)) std::abort();  // no exact sum
  }
  if (ende != lage.verzeichnis - lage.nutzlast) std::abort();
  const std::string verzeichnis = formats::encode_bundle_verzeichnis(lage.eintraege, lage.version);
  const auto gelesen = datei.subspan(lage.verzeichnis, lage.trailer - lage.verzeichnis);
  if (verzeichnis.size() != gelesen.size() ||
      !std::equal(gelesen.begin(), gelesen.end(), verzeichnis.begin(),
                  [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
    std::abort();
  }
  std::uint64_t in_datei = 0, laenge = 0, alle = 0;
  const formats::Ziel ziel{[&](const formats::BundleEintrag& e) {
                             in_datei = 0;
                             laenge = e.laenge;
                             return true;
                           },
                           [&](std::span<const std::uint8_t> stueck) {
                             in_datei += stueck.size();
                             alle += stueck.size();
                             if (in_datei > laenge) std::abort();
                             return true;
                           },
                           [&] {
                             if (in_datei != laenge)
                               std::abort();  // a file ended that is not whole
                             return true;
                           }};
  const formats::ReadAt read = [datei](std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > datei.size() || datei.size() - offset < out.size()) return false;
    std::copy_n(datei.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  };
  const formats::Ergebnis ergebnis =
      formats::entpacke(lage, read, ziel, [](std::uint64_t) { return true; });
  if (ergebnis == formats::Ergebnis::ok && alle != formats::benoetigte_bytes(lage)) {
    std::abort();
  }
  return 0;
}
