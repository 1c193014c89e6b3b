#include "medium/bundle_lzma.h"

#include <LzmaEnc.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "formats/x86_filter.h"

namespace medium {

namespace {

// The bytes read from the file at a time.
constexpr std::size_t kStueck = 256 * 1024;

void* lzma_alloc(void*, std::size_t size) { return std::malloc(size); }
void lzma_free(void*, void* address) { std::free(address); }
ISzAlloc kSpeicher = {lzma_alloc, lzma_free};

// The encoder's source: the file's pieces, through the filter where asked. The SDK calls
// `Read` with the address of `schnittstelle`, the first member.
struct Quelle {
  ISeqInStream schnittstelle;
  const LiesStueck& lies;
  formats::X86Filter filter{formats::X86Filter::Richtung::hin};
  bool x86 = false;
  std::vector<std::uint8_t> puffer =
      std::vector<std::uint8_t>(kStueck + formats::X86Filter::kMaxRest);
  std::size_t bei = 0;      // the next byte to hand over
  std::size_t bereit = 0;   // end of the bytes ready to hand over
  std::size_t gelesen = 0;  // end of the bytes read, the filter's rest behind `bereit`
  bool ende = false;
  bool fehler = false;

  // Makes bytes ready, unless the file has ended; false on a failed read.
  bool fuelle() {
    const std::size_t rest = gelesen - bereit;
    std::copy(puffer.begin() + static_cast<std::ptrdiff_t>(bereit),
              puffer.begin() + static_cast<std::ptrdiff_t>(gelesen), puffer.begin());
    bei = 0;
    std::size_t count = 0;
    if (!lies(std::span(puffer).subspan(rest, kStueck), count)) return false;
    gelesen = rest + count;
    if (count == 0) {
      ende = true;  // the filter's rest stays as it is at the file's end
      bereit = gelesen;
    } else {
      bereit = x86 ? filter.wandle(std::span(puffer).first(gelesen)) : gelesen;
    }
    return true;
  }

  static SRes read(void* self, void* buf, std::size_t* size) {
    auto& q = *static_cast<Quelle*>(self);
    while (q.bei == q.bereit && !q.ende) {
      if (!q.fuelle()) {
        q.fehler = true;
        return SZ_ERROR_READ;
      }
    }
    const std::size_t n = std::min(*size, q.bereit - q.bei);
    std::copy_n(q.puffer.begin() + static_cast<std::ptrdiff_t>(q.bei), n,
                static_cast<std::uint8_t*>(buf));
    q.bei += n;
    *size = n;
    return SZ_OK;
  }
};

struct Senke {
  ISeqOutStream schnittstelle;
  const SchreibeStueck& schreibe;
  bool fehler = false;

  static std::size_t write(void* self, const void* buf, std::size_t size) {
    auto& s = *static_cast<Senke*>(self);
    if (!s.schreibe(std::span(static_cast<const std::uint8_t*>(buf), size))) {
      s.fehler = true;
      return 0;
    }
    return size;
  }
};

}  // namespace

LzmaFehler lzma_stream(const LiesStueck& lies, const SchreibeStueck& schreibe, std::uint64_t laenge,
                       bool x86) {
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = 9;
  props.dictSize = kLzmaWoerterbuch;
  // The dictionary no larger than the file needs.
  props.reduceSize = static_cast<UInt32>(std::min<std::uint64_t>(laenge, kLzmaWoerterbuch));
  props.writeEndMark = 1;
  props.numThreads = 1;
  const CLzmaEncHandle encoder = LzmaEnc_Create(&kSpeicher);
  if (encoder == nullptr) return LzmaFehler::speicher;
  std::array<Byte, LZMA_PROPS_SIZE> kopf{};
  SizeT kopf_groesse = kopf.size();
  Quelle quelle{{&Quelle::read}, lies};
  quelle.x86 = x86;
  Senke senke{{&Senke::write}, schreibe};
  SRes result = LzmaEnc_SetProps(encoder, &props);
  if (result == SZ_OK) result = LzmaEnc_WriteProperties(encoder, kopf.data(), &kopf_groesse);
  if (result == SZ_OK && !schreibe(kopf)) senke.fehler = true;
  if (result == SZ_OK && !senke.fehler) {
    result = LzmaEnc_Encode(encoder, &senke.schnittstelle, &quelle.schnittstelle, nullptr,
                            &kSpeicher, &kSpeicher);
  }
  LzmaEnc_Destroy(encoder, &kSpeicher, &kSpeicher);
  if (quelle.fehler) return LzmaFehler::lesen;
  if (senke.fehler) return LzmaFehler::schreiben;
  return result == SZ_OK ? LzmaFehler::keiner : LzmaFehler::speicher;
}

}  // namespace medium
