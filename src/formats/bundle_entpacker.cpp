#include "formats/bundle_entpacker.h"

#include <LzmaDec.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "formats/checksums.h"
#include "formats/endian.h"
#include "formats/inflate.h"
#include "formats/x86_filter.h"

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

// What every kind of stream shares: the packed stream read in pieces, and the file's bytes
// handed on, never more than its length, summed as they pass.
class Strom {
 public:
  Strom(const BundleEintrag& e, std::uint64_t start, const ReadAt& read, const Ziel& ziel,
        std::uint64_t& fertig, const std::function<bool(std::uint64_t)>& weiter)
      : e_(e),
        start_(start),
        read_(read),
        ein_(kStueck),
        ziel_(ziel),
        fertig_(fertig),
        weiter_(weiter) {}

 protected:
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

  // Hands on the next bytes of the file; false (with the reason kept) stops the run.
  bool gib_weiter(std::span<const std::uint8_t> stueck) {
    if (stueck.empty()) return true;
    if (stueck.size() > e_.laenge - summe_.length()) {
      return stoppe(Ergebnis::beschaedigt);  // more bytes than the file has
    }
    summe_.add(stueck);
    if (!ziel_.schreibe(stueck)) return stoppe(Ergebnis::schreibfehler);
    fertig_ += stueck.size();
    if (!weiter_(fertig_)) return stoppe(Ergebnis::abgebrochen);
    return true;
  }

  bool stoppe(Ergebnis grund) {
    fehler_ = grund;
    return false;
  }

  // Why the run stopped: the target's refusal or the cancel, else a damaged stream.
  Ergebnis grund() const { return fehler_ != Ergebnis::ok ? fehler_ : Ergebnis::beschaedigt; }

  bool datei_ganz() const { return summe_.length() == e_.laenge && summe_.sum() == e_.summe; }

  const BundleEintrag& e_;
  const std::uint64_t start_;
  const ReadAt& read_;
  std::vector<std::uint8_t> ein_;
  std::size_t ein_gelesen_ = 0;  // bytes of the last piece in `ein_`
  std::uint64_t gelesen_ = 0;    // bytes of the packed stream read so far

 private:
  const Ziel& ziel_;
  std::uint64_t& fertig_;
  const std::function<bool(std::uint64_t)>& weiter_;
  ChecksumHasher summe_;
  Ergebnis fehler_ = Ergebnis::ok;  // why the run stopped, where it was not the stream
};

// A zlib stream: its header, the deflate data, and the Adler-32 of what that expands to,
// which must end the stream. The header and the Adler-32 are checked here, and the file's
// own length and XXH3-128 are the check of what comes out.
class ZlibStrom : Strom {
 public:
  template <typename... Args>
  explicit ZlibStrom(Args&&... args) : Strom(std::forward<Args>(args)...) {}

  Ergebnis entpacke() {
    if (!lies()) return Ergebnis::beschaedigt;
    if (ein_gelesen_ < kKopf || !zlib_kopf_gut(ein_[0], ein_[1])) return Ergebnis::beschaedigt;
    std::uint32_t adler = 1;
    Inflater inflater;
    const Inflater::Ende ende = inflater.inflate(
        std::span(ein_).first(ein_gelesen_).subspan(kKopf),
        [this] {
          // The deflate data ending before its last block: the stream is cut short.
          return lies() ? std::span<const std::uint8_t>(ein_).first(ein_gelesen_)
                        : std::span<const std::uint8_t>();
        },
        [this, &adler](std::span<const std::uint8_t> stueck) {
          adler = adler32(adler, stueck);
          return gib_weiter(stueck);
        });
    if (ende == Inflater::Ende::gestoppt) return grund();
    if (ende != Inflater::Ende::fertig) return Ergebnis::beschaedigt;
    // Only the Adler-32 may follow the deflate data inside the packed length, and it must
    // be the stream's: every byte of the stream is checked, not only what it unpacks to.
    const std::uint64_t genutzt = gelesen_ - inflater.uebrig();
    if (e_.gepackt - genutzt != kAdler) return Ergebnis::beschaedigt;
    std::array<std::uint8_t, kAdler> gelesen{};
    if (!read_(start_ + genutzt, gelesen)) return Ergebnis::beschaedigt;
    if (get_u32be(gelesen) != adler) return Ergebnis::beschaedigt;
    return datei_ganz() ? Ergebnis::ok : Ergebnis::beschaedigt;
  }
};

// The LZMA SDK's decoder allocates through these.
void* lzma_alloc(void*, std::size_t size) { return std::malloc(size); }
void lzma_free(void*, void* address) { std::free(address); }
ISzAlloc kLzmaSpeicher = {lzma_alloc, lzma_free};

// An LZMA stream: 5 bytes of properties (lc, lp and pb in one byte, the dictionary's size),
// then the data up to its end mark, which must be the stream's last byte; behind the x86
// filter for a program. The properties are checked before the decoder allocates anything.
class LzmaStrom : Strom {
 public:
  template <typename... Args>
  explicit LzmaStrom(bool x86, Args&&... args)
      : Strom(std::forward<Args>(args)...),
        filter_(X86Filter::Richtung::zurueck),
        x86_(x86),
        aus_(kStueck + X86Filter::kMaxRest) {
    LzmaDec_Construct(&dec_);
  }
  ~LzmaStrom() { LzmaDec_Free(&dec_, &kLzmaSpeicher); }

  Ergebnis entpacke() {
    if (!lies() || ein_gelesen_ < LZMA_PROPS_SIZE) return Ergebnis::beschaedigt;
    const std::span<const std::uint8_t, LZMA_PROPS_SIZE> props(ein_.data(), LZMA_PROPS_SIZE);
    if (!props_gut(props)) return Ergebnis::beschaedigt;
    const SRes angelegt = LzmaDec_Allocate(&dec_, props.data(), LZMA_PROPS_SIZE, &kLzmaSpeicher);
    if (angelegt == SZ_ERROR_MEM) return Ergebnis::schreibfehler;
    if (angelegt != SZ_OK) return Ergebnis::beschaedigt;
    LzmaDec_Init(&dec_);
    std::size_t bei = LZMA_PROPS_SIZE;  // in the piece in `ein_`
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    while (status != LZMA_STATUS_FINISHED_WITH_MARK) {
      if (bei == ein_gelesen_) {
        // The data ending before its end mark: the stream is cut short.
        if (!lies()) return Ergebnis::beschaedigt;
        bei = 0;
      }
      SizeT ein = ein_gelesen_ - bei;
      SizeT aus = kStueck;
      if (LzmaDec_DecodeToBuf(&dec_, aus_.data() + rest_, &aus, ein_.data() + bei, &ein,
                              LZMA_FINISH_ANY, &status) != SZ_OK) {
        return Ergebnis::beschaedigt;
      }
      bei += ein;
      if (!gib_aus(aus)) return grund();
    }
    // The end mark must end the stream, and the filter's last bytes stay as they are.
    if (bei != ein_gelesen_ || gelesen_ != e_.gepackt) return Ergebnis::beschaedigt;
    if (!gib_weiter(std::span(aus_).first(rest_))) return grund();
    return datei_ganz() ? Ergebnis::ok : Ergebnis::beschaedigt;
  }

 private:
  // Properties of LZMA as it is defined (lc ≤ 8, lp ≤ 4, pb ≤ 4) with a dictionary a reader
  // takes.
  static bool props_gut(std::span<const std::uint8_t, LZMA_PROPS_SIZE> props) {
    constexpr unsigned kLcLpPb = 9 * 5 * 5;
    return props[0] < kLcLpPb && get_u32le(props.last<4>()) <= kLzmaMaxWoerterbuch;
  }

  // Hands on the `neu` bytes decoded behind the filter's rest at the front of `aus_`; what
  // the filter cannot convert yet leads the next piece.
  bool gib_aus(std::size_t neu) {
    const std::size_t da = rest_ + neu;
    // Counted before the filter holds any back, so that no byte beyond the file's length
    // is kept either.
    if (da > e_.laenge - ausgegeben_) return stoppe(Ergebnis::beschaedigt);
    const std::span<std::uint8_t> stueck = std::span(aus_).first(da);
    const std::size_t fertig = x86_ ? filter_.wandle(stueck) : da;
    if (!gib_weiter(stueck.first(fertig))) return false;
    ausgegeben_ += fertig;
    rest_ = da - fertig;
    std::copy(stueck.begin() + static_cast<std::ptrdiff_t>(fertig), stueck.end(), aus_.begin());
    return true;
  }

  CLzmaDec dec_;
  X86Filter filter_;
  const bool x86_;
  std::vector<std::uint8_t> aus_;
  std::size_t rest_ = 0;          // bytes at the front of `aus_` the filter holds back
  std::uint64_t ausgegeben_ = 0;  // bytes handed on
};

Ergebnis entpacke_datei(const BundleEintrag& e, std::uint64_t start, const ReadAt& read,
                        const Ziel& ziel, std::uint64_t& fertig,
                        const std::function<bool(std::uint64_t)>& weiter) {
  switch (e.art) {
    case StromArt::zlib:
      return ZlibStrom(e, start, read, ziel, fertig, weiter).entpacke();
    case StromArt::lzma:
    case StromArt::lzma_x86:
      return LzmaStrom(e.art == StromArt::lzma_x86, e, start, read, ziel, fertig, weiter)
          .entpacke();
  }
  return Ergebnis::beschaedigt;  // a kind no reader knows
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
