#include "formats/bundle_entpacker.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "formats/checksums.h"
#include "formats/endian.h"

namespace formats {

namespace {

// Pieces of this size are read from the bundle and written to the files.
constexpr std::size_t kStueck = 256 * 1024;
// The deflate window of a zlib stream is at most 32 KiB (RFC 1950).
constexpr int kFensterBits = 15;
// A zlib stream's header (CMF, FLG) and its Adler-32 after the deflate data.
constexpr std::size_t kKopf = 2;
constexpr std::size_t kAdler = 4;

// The header of a zlib stream as RFC 1950 lays it out: deflate with a window of at most
// 32 KiB, no preset dictionary, and the check bits that make CMF·256 + FLG a multiple of 31.
bool zlib_kopf_gut(std::uint8_t cmf, std::uint8_t flg) {
  return (cmf & 0x0f) == 8 && (cmf >> 4) <= kFensterBits - 8 && (flg & 0x20) == 0 &&
         ((cmf << 8) | flg) % 31 == 0;
}

// One file's stream on its way through zlib's inflateBack: the deflate data between the
// header and the Adler-32 is inflated by zlib, which calls `hole` for input and `gib` for
// each piece of output. inflateBack reads raw deflate only, so the launcher links neither
// zlib's stream parser nor its gzip support with the CRC-32 tables it brings (a fifth of
// the launcher's bytes); the header and the Adler-32 are checked here, and the file's own
// length and XXH3-128 are the check of what comes out.
class Strom {
 public:
  Strom(const BundleEintrag& e, std::uint64_t start, const ReadAt& read, const Ziel& ziel,
        std::uint64_t& fertig, const std::function<bool(std::uint64_t)>& weiter)
      : e_(e),
        start_(start),
        read_(read),
        ziel_(ziel),
        fertig_(fertig),
        weiter_(weiter),
        ein_(kStueck),
        aus_(kStueck),
        fenster_(std::size_t{1} << kFensterBits) {}

  Ergebnis entpacke() {
    if (!lies()) return Ergebnis::beschaedigt;
    if (ein_gelesen_ < kKopf || !zlib_kopf_gut(ein_[0], ein_[1])) return Ergebnis::beschaedigt;
    z_stream z{};
    if (inflateBackInit(&z, kFensterBits, fenster_.data()) != Z_OK) {
      return Ergebnis::schreibfehler;
    }
    z.next_in = ein_.data() + kKopf;
    z.avail_in = static_cast<uInt>(ein_gelesen_ - kKopf);
    const int status = inflateBack(&z, &Strom::hole, this, &Strom::gib, this);
    const std::uint64_t uebrig = z.avail_in;
    inflateBackEnd(&z);
    if (status != Z_STREAM_END) return fehler_ != Ergebnis::ok ? fehler_ : Ergebnis::beschaedigt;
    if (!leere()) return fehler_;
    // Only the Adler-32 may follow the deflate data inside the packed length, and it must
    // be the stream's: every byte of the stream is checked, not only what it unpacks to.
    const std::uint64_t genutzt = gelesen_ - uebrig;
    if (e_.gepackt - genutzt != kAdler) return Ergebnis::beschaedigt;
    std::array<std::uint8_t, kAdler> adler{};
    if (!read_(start_ + genutzt, adler)) return Ergebnis::beschaedigt;
    if (get_u32be(adler) != adler_) return Ergebnis::beschaedigt;
    if (summe_.length() != e_.laenge || summe_.sum() != e_.summe) return Ergebnis::beschaedigt;
    return Ergebnis::ok;
  }

 private:
  // The next piece of the packed stream into `ein_`; false at its end or on a failed read.
  bool lies() {
    ein_gelesen_ = 0;
    if (gelesen_ == e_.gepackt) return false;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(kStueck, e_.gepackt - gelesen_));
    if (!read_(start_ + gelesen_, std::span(ein_).first(n))) return false;
    gelesen_ += n;
    ein_gelesen_ = n;
    return true;
  }

  // Hands on what is gathered in `aus_`; false (with the reason kept) stops the run.
  bool leere() {
    const std::span<const std::uint8_t> stueck(aus_.data(), im_aus_);
    im_aus_ = 0;
    if (stueck.empty()) return true;
    if (!ziel_.schreibe(stueck)) return stoppe(Ergebnis::schreibfehler);
    fertig_ += stueck.size();
    if (!weiter_(fertig_)) return stoppe(Ergebnis::abgebrochen);
    return true;
  }

  bool stoppe(Ergebnis grund) {
    fehler_ = grund;
    return false;
  }

  static unsigned hole(void* self, z_const unsigned char** buf) {
    auto& s = *static_cast<Strom*>(self);
    // The deflate data ending before its end code: the stream is cut short.
    if (!s.lies()) return 0;
    *buf = s.ein_.data();
    return static_cast<unsigned>(s.ein_gelesen_);
  }

  // A nonzero answer stops inflateBack.
  static int gib(void* self, unsigned char* buf, unsigned len) {
    auto& s = *static_cast<Strom*>(self);
    if (len > s.e_.laenge - s.summe_.length()) {
      s.stoppe(Ergebnis::beschaedigt);  // more bytes than the file has
      return 1;
    }
    std::span<const std::uint8_t> stueck(buf, len);
    s.summe_.add(stueck);
    s.adler_ = adler32(s.adler_, buf, len);
    while (!stueck.empty()) {
      const std::size_t n = std::min(stueck.size(), s.aus_.size() - s.im_aus_);
      std::copy_n(stueck.begin(), n, s.aus_.begin() + static_cast<std::ptrdiff_t>(s.im_aus_));
      s.im_aus_ += n;
      stueck = stueck.subspan(n);
      if (s.im_aus_ == s.aus_.size() && !s.leere()) return 1;
    }
    return 0;
  }

  const BundleEintrag& e_;
  const std::uint64_t start_;
  const ReadAt& read_;
  const Ziel& ziel_;
  std::uint64_t& fertig_;
  const std::function<bool(std::uint64_t)>& weiter_;
  std::vector<std::uint8_t> ein_, aus_, fenster_;
  std::size_t ein_gelesen_ = 0;  // bytes of the last piece in `ein_`
  std::size_t im_aus_ = 0;       // bytes gathered in `aus_`
  std::uint64_t gelesen_ = 0;    // bytes of the packed stream read so far
  ChecksumHasher summe_;
  uLong adler_ = adler32(0, nullptr, 0);
  Ergebnis fehler_ = Ergebnis::ok;  // why the run stopped, where it was not zlib's finding
};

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
        Strom(e, lage.nutzlast + e.offset, read, ziel, fertig, weiter).entpacke();
    if (ergebnis != Ergebnis::ok) return ergebnis;
    if (!ziel.beende()) return Ergebnis::schreibfehler;
  }
  return Ergebnis::ok;
}

}  // namespace formats
