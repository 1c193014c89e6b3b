// The unpacking of a bundle's payload, apart from the files and windows it goes to (the
// launcher's, and the tool's when it checks a bundle): each stream of a checked bundle,
// zlib or LZMA, is expanded piece by piece and handed on, its length and XXH3-128 summed as it
// passes, so that a damaged file is known without a second read.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "formats/bundle.h"

namespace formats {

// Where the unpacked files go: each begins, gets its bytes in pieces and ends; a false
// answer stops the run as a failed write.
struct Ziel {
  std::function<bool(const BundleEintrag&)> beginne;
  std::function<bool(std::span<const std::uint8_t>)> schreibe;
  std::function<bool()> beende;
};

enum class Ergebnis {
  ok,
  beschaedigt,    // a stream that does not inflate to its file, or cannot be read
  schreibfehler,  // the target refused
  abgebrochen,    // `weiter` said stop
};

// The bytes the files of the bundle take when unpacked; nothing fits when they overflow.
std::uint64_t benoetigte_bytes(const BundleLage& lage);

// Unpacks every file of the checked bundle `lage` from `read` into `ziel`. A file is ended
// only when its length and checksum are right; `weiter` is asked after every piece with
// the bytes unpacked so far and may stop the run.
Ergebnis entpacke(const BundleLage& lage, const ReadAt& read, const Ziel& ziel,
                  const std::function<bool(std::uint64_t)>& weiter);

}  // namespace formats
