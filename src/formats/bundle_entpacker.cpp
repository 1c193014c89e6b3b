#include "formats/bundle_entpacker.h"

#include <zlib.h>

#include <array>
#include <limits>
#include <vector>

#include "formats/checksums.h"

namespace formats {

namespace {

// Pieces of this size are read from the bundle and written to the files.
constexpr std::size_t kStueck = 256 * 1024;

// One zlib stream to inflate, closed on every way out.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit(&z_) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool ok() const { return ok_; }
  z_stream& z() { return z_; }

 private:
  z_stream z_{};
  bool ok_ = false;
};

Ergebnis entpacke_datei(const BundleEintrag& e, std::uint64_t start, const ReadAt& read,
                        const Ziel& ziel, std::uint64_t& fertig,
                        const std::function<bool(std::uint64_t)>& weiter) {
  Inflater inflater;
  if (!inflater.ok()) return Ergebnis::schreibfehler;
  z_stream& z = inflater.z();
  std::vector<std::uint8_t> ein(kStueck), aus(kStueck);
  ChecksumHasher summe;
  std::uint64_t gelesen = 0;
  int status = Z_OK;
  bool mehr = true;  // inflate has used all input it was given and wants more
  while (status != Z_STREAM_END) {
    if (mehr) {
      if (gelesen == e.gepackt) return Ergebnis::beschaedigt;  // the stream ends too early
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(kStueck, e.gepackt - gelesen));
      if (!read(start + gelesen, std::span(ein).first(n))) return Ergebnis::beschaedigt;
      gelesen += n;
      z.next_in = ein.data();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = aus.data();
    z.avail_out = static_cast<uInt>(aus.size());
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      return Ergebnis::beschaedigt;
    }
    // A full output buffer may leave output pending without any input left.
    mehr = z.avail_in == 0 && z.avail_out != 0;
    const std::span<const std::uint8_t> stueck(aus.data(), aus.size() - z.avail_out);
    if (stueck.size() > e.laenge - summe.length()) return Ergebnis::beschaedigt;
    summe.add(stueck);
    if (!stueck.empty() && !ziel.schreibe(stueck)) return Ergebnis::schreibfehler;
    fertig += stueck.size();
    if (!weiter(fertig)) return Ergebnis::abgebrochen;
  }
  // Nothing may follow the stream inside its packed length.
  if (z.avail_in != 0 || gelesen != e.gepackt) return Ergebnis::beschaedigt;
  if (summe.length() != e.laenge || summe.sum() != e.summe) return Ergebnis::beschaedigt;
  return Ergebnis::ok;
}

}  // namespace

std::uint64_t benoetigte_bytes(const BundleLage& lage) {
  std::uint64_t summe = 0;
  for (const BundleEintrag& e : lage.eintraege) {
    if (e.laenge > std::numeric_limits<std::uint64_t>::max() - summe) {
      return std::numeric_limits<std::uint64_t>::max();
    }
    summe += e.laenge;
  }
  return summe;
}

Ergebnis entpacke(const BundleLage& lage, const ReadAt& read, const Ziel& ziel,
                  const std::function<bool(std::uint64_t)>& weiter) {
  std::uint64_t fertig = 0;
  for (const BundleEintrag& e : lage.eintraege) {
    if (!ziel.beginne(e)) return Ergebnis::schreibfehler;
    const Ergebnis ergebnis =
        entpacke_datei(e, lage.nutzlast + e.offset, read, ziel, fertig, weiter);
    if (ergebnis != Ergebnis::ok) return ergebnis;
    if (!ziel.beende()) return Ergebnis::schreibfehler;
  }
  return Ergebnis::ok;
}

}  // namespace formats
