// The bundle as the launcher reads its own file: the input is the whole file. Besides
// memory errors it checks that a bundle taken as sound has every part where its trailer
// says, inside the file, and that its directory encodes back to the very bytes read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "formats/bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> datei(data, size);
  formats::BundleLage lage;
  if (formats::check_bundle(datei, lage)) return 0;
  if (lage.nutzlast > lage.verzeichnis || lage.verzeichnis > lage.trailer ||
      lage.trailer + formats::kBundleTrailerGroesse > size || lage.eintraege.empty()) {
    std::abort();
  }
  std::uint64_t ende = 0;
  for (const formats::BundleEintrag& e : lage.eintraege) {
    if (e.offset != ende) std::abort();
    ende += e.gepackt;
  }
  if (ende != lage.verzeichnis - lage.nutzlast) std::abort();
  const std::string verzeichnis = formats::encode_bundle_verzeichnis(lage.eintraege);
  const auto gelesen = datei.subspan(lage.verzeichnis, lage.trailer - lage.verzeichnis);
  if (verzeichnis.size() != gelesen.size() ||
      !std::equal(gelesen.begin(), gelesen.end(), verzeichnis.begin(),
                  [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
    std::abort();
  }
  return 0;
}
