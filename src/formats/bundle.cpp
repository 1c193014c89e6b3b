/*
 * Encodes and decodes the bundle's directory and trailer, and checks a file through a read
 * callback that fetches just the pieces needed. check_bundle goes from the outside in: the PE
 * headers give the end of the launcher's section table and the place of a signature, the trailer
 * is searched in front of that end, and its numbers lead to the directory. The decoded entries
 * then go through bundle_verzeichnis_problem, the same rules that entries must meet before
 * encode_bundle_verzeichnis may write them. The first rule broken ends a check and comes back as a
 * Problem; no state is kept between calls.
 */
#include "formats/bundle.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "formats/endian.h"
#include "formats/file_name.h"
#include "formats/pe_image.h"
#include "text/cp1252.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace formats {

namespace {

Problem fehler(std::string text) { return {Problem::Severity::error, std::move(text)}; }

// Folds byte by byte in code page 1252, for comparison only: the entry keeps the spelling it came
// with.
std::string folded(std::string_view name) {
  std::string out(name);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return cp1252::upper(c); });
  return out;
}

// The size test comes first because std::equal would otherwise run past the end of short input.
// The cast makes bytes from 0x80 up compare equal where char is signed.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// High half first and big-endian, unlike the little-endian numbers beside it in an entry.
// get_checksum must mirror this order.
void put_checksum(std::span<std::uint8_t, 16> out, const Checksum& sum) {
  put_u64be(out.first<8>(), sum.high);
  put_u64be(out.last<8>(), sum.low);
}

Checksum get_checksum(std::span<const std::uint8_t, 16> in) {
  return {get_u64be(in.first<8>()), get_u64be(in.last<8>())};
}

struct PeLage {
  std::uint64_t kopf_ende = 0;  // where the launcher's section table ends
  std::uint64_t signatur = 0;   // the attribute certificate table's offset; 0: none
};

// The launcher's headers, read from the start of the file as far as they may reach, and
// its signature.
std::optional<Problem> read_pe(std::uint64_t groesse, const ReadAt& read, PeLage& lage) {
  // Cut to the file's size, so that a file shorter than kPeHeadersMax is not read beyond its end.
  std::vector<std::uint8_t> anfang(
      static_cast<std::size_t>(std::min<std::uint64_t>(groesse, kPeHeadersMax)));
  if (!read(0, anfang)) return fehler("cannot read the launcher's headers");
  const PeRead pe = read_pe_headers(anfang, groesse);
  if (pe.problem) return fehler("no Windows program before the payload: " + pe.problem->text);
  lage.kopf_ende = pe.headers->headers_end;
  return pe_signature(*pe.headers, groesse, lage.signatur);
}

}  // namespace

// The four fields cover all 32 bytes (magic at 0, payload offset at 8, directory length at 16,
// checksum at 24), so `out` needs no clearing beforehand.
void BundleTrailer::encode(std::span<std::uint8_t, kBundleTrailerGroesse> out) const {
  using namespace bundle_trailer;
  std::copy(kBundleMagic.begin(), kBundleMagic.end(), out.begin());
  put_u64le(out.subspan<kOffsetNutzlast, kSizeNutzlast>(), nutzlast);
  put_u64le(out.subspan<kOffsetVerzeichnislaenge, kSizeVerzeichnislaenge>(), verzeichnislaenge);
  put_u64le(out.subspan<kOffsetVerzeichnissumme, kSizeVerzeichnissumme>(), verzeichnissumme);
}

// Checks the magic alone. The three numbers are returned as they stand in the file, and
// check_bundle has to hold them against the file's bounds before it uses them.
std::optional<BundleTrailer> BundleTrailer::decode(
    std::span<const std::uint8_t, kBundleTrailerGroesse> in) {
  using namespace bundle_trailer;
  if (!starts_with(in, kBundleMagic)) return std::nullopt;
  return BundleTrailer{get_u64le(in.subspan<kOffsetNutzlast, kSizeNutzlast>()),
                       get_u64le(in.subspan<kOffsetVerzeichnislaenge, kSizeVerzeichnislaenge>()),
                       get_u64le(in.subspan<kOffsetVerzeichnissumme, kSizeVerzeichnissumme>())};
}

std::uint64_t bundle_verzeichnissumme(std::span<const std::uint8_t> verzeichnis) {
  return XXH3_64bits(verzeichnis.data(), verzeichnis.size());
}

std::string encode_bundle_verzeichnis(std::span<const BundleEintrag> eintraege,
                                      std::uint8_t version) {
  std::string out(kBundleVerzeichnisMagic);
  // The constant ends in version 2; overwriting its last byte is all that sets the version, as the
  // seven bytes before it are common to both.
  out.back() = static_cast<char>(version);
  std::array<std::uint8_t, bundle_kopf::kSizeAnzahl> anzahl{};
  put_u32le(anzahl, static_cast<std::uint32_t>(eintraege.size()));
  out.append(anzahl.begin(), anzahl.end());
  // Version 1 had no kind: its fields are those of version 2 without the first.
  const std::size_t ohne = version == kBundleVersionNurZlib ? bundle_eintrag::kSizeArt : 0;
  for (const BundleEintrag& e : eintraege) {
    using namespace bundle_eintrag;
    // One byte holds the length. A name over 255 bytes would be written whole behind a truncated
    // length and shift everything after it, which is why the entries must have been checked first.
    out += static_cast<char>(e.name.size());
    out += e.name;
    std::array<std::uint8_t, kBundleEintragFelder> felder{};
    const std::span<std::uint8_t, kBundleEintragFelder> f(felder);
    f[kOffsetArt] = static_cast<std::uint8_t>(e.art);
    put_u64le(f.subspan<kOffsetOffset, kSizeOffset>(), e.offset);
    put_u64le(f.subspan<kOffsetGepackt, kSizeGepackt>(), e.gepackt);
    put_u64le(f.subspan<kOffsetLaenge, kSizeLaenge>(), e.laenge);
    put_checksum(f.subspan<kOffsetSumme, kSizeSumme>(), e.summe);
    // For version 1 this drops the kind and appends 40 bytes instead of 41. An LZMA entry would
    // lose its kind here without notice, so version 1 is for zlib entries only.
    out.append(felder.begin() + ohne, felder.end());
  }
  return out;
}

std::optional<Problem> bundle_verzeichnis_problem(std::span<const BundleEintrag> eintraege,
                                                  std::uint64_t nutzlast_laenge) {
  if (eintraege.empty() || eintraege.size() > kBundleMaxDateien) {
    return fehler(std::to_string(eintraege.size()) + " files, at most " +
                  std::to_string(kBundleMaxDateien) + " allowed");
  }
  // At most 64 names: looked up one by one, which keeps a tree's code out of the launcher.
  std::vector<std::string> namen;
  const auto bekannt = [&namen](std::string_view name) {
    return std::find(namen.begin(), namen.end(), name) != namen.end();
  };
  // Where the next stream must begin. It never exceeds nutzlast_laenge, which keeps the
  // subtraction in the loop from wrapping around.
  std::uint64_t offset = 0;
  std::uint64_t laengen = 0;  // of the unpacked files, which a reader adds up
  for (std::size_t i = 0; i < eintraege.size(); ++i) {
    const BundleEintrag& e = eintraege[i];
    const std::string wo = "file " + std::to_string(i + 1) + ": ";
    if (e.name.empty() || e.name.size() > kBundleMaxNamenslaenge) {
      return fehler(wo + "name of " + std::to_string(e.name.size()) + " bytes");
    }
    if (const std::optional<Problem> p = plain_name_problem(e.name)) return fehler(wo + p->text);
    // The decoder casts a raw byte to StromArt, so values without an enumerator do arrive here; 0
    // to 2 pass.
    if (static_cast<std::uint8_t>(e.art) >= kStromArten) {
      return fehler(wo + "stream of the unknown kind " +
                    std::to_string(static_cast<unsigned>(e.art)));
    }
    // Compared folded, as Windows file names usually ignore case: "Data.cab" and "DATA.CAB" would
    // land in the same file.
    if (bekannt(folded(e.name))) return fehler(wo + "name twice in the directory");
    namen.push_back(folded(e.name));
    // Equality rules out gaps, overlaps and any other order at once: after a first stream of 100
    // bytes the second entry must say offset 100.
    if (e.offset != offset) return fehler(wo + "does not start where the file before it ends");
    // Written as a subtraction because offset + gepackt could overflow. With a payload of 100
    // bytes and offset 60, a length of 40 passes and 41 is refused.
    if (e.gepackt > nutzlast_laenge - offset) return fehler(wo + "ends behind the payload");
    if (e.laenge > std::numeric_limits<std::uint64_t>::max() - laengen) {
      return fehler(wo + "the files' lengths add up to more than 64 bits hold");
    }
    offset += e.gepackt;
    laengen += e.laenge;
  }
  // The loop has already refused streams that run too far, so this catches bytes left over between
  // the last stream and the directory.
  if (offset != nutzlast_laenge) return fehler("the payload is longer than its files");
  if (!bekannt(folded(kSetupProgramm))) return fehler("no setup.exe in the directory");
  return std::nullopt;
}

BundleVerzeichnisRead decode_bundle_verzeichnis(std::span<const std::uint8_t> bytes,
                                                std::uint64_t nutzlast_laenge) {
  BundleVerzeichnisRead out;
  const std::string_view ohne_version =
      kBundleVerzeichnisMagic.substr(0, bundle_kopf::kSizeMagic - 1);
  // The size test must stay first: the version byte and the count are read without a further
  // check.
  if (bytes.size() < kBundleKopfGroesse || !starts_with(bytes, ohne_version) ||
      (bytes[ohne_version.size()] != kBundleVersion &&
       bytes[ohne_version.size()] != kBundleVersionNurZlib)) {
    out.problem = fehler("no bundle directory of version 1 or 2");
    return out;
  }
  out.version = bytes[ohne_version.size()];
  const std::uint32_t anzahl =
      get_u32le(bytes.subspan<bundle_kopf::kOffsetAnzahl, bundle_kopf::kSizeAnzahl>());
  if (anzahl == 0 || anzahl > kBundleMaxDateien) {
    out.problem = fehler(std::to_string(anzahl) + " files, at most " +
                         std::to_string(kBundleMaxDateien) + " allowed");
    return out;
  }
  // Version 1 had no kind: its fields are those of version 2 without the first, all zlib.
  const std::size_t ohne = out.version == kBundleVersionNurZlib ? bundle_eintrag::kSizeArt : 0;
  const std::size_t felder = kBundleEintragFelder - ohne;
  std::size_t at = kBundleKopfGroesse;
  for (std::uint32_t i = 0; i < anzahl; ++i) {
    const std::size_t laenge = at < bytes.size() ? bytes[at] : 0;
    // The first test guards the second, whose subtraction would wrap around with no byte left. A
    // version 2 entry with a name of 9 bytes takes 1 + 9 + 41 = 51 bytes, so the first one, at 12,
    // is followed by the next at 63.
    if (at >= bytes.size() || bytes.size() - at - 1 < laenge + felder) {
      out.problem = fehler("directory ends in file " + std::to_string(i + 1));
      return out;
    }
    using namespace bundle_eintrag;
    const std::span<const std::uint8_t> name = bytes.subspan(at + 1, laenge);
    std::array<std::uint8_t, kBundleEintragFelder> gelesen{};
    const auto quelle = bytes.subspan(at + 1 + laenge, felder);
    // The 40 bytes of version 1 are copied in from index 1, so they lie where version 2 has them,
    // and the kind stays 0, which is StromArt::zlib.
    std::copy(quelle.begin(), quelle.end(), gelesen.begin() + ohne);
    const std::span<const std::uint8_t, kBundleEintragFelder> f(gelesen);
    // The initializers follow the member order of BundleEintrag, where the kind comes last, though
    // it is the first field in the bytes.
    out.eintraege.push_back({std::string(name.begin(), name.end()),
                             get_u64le(f.subspan<kOffsetOffset, kSizeOffset>()),
                             get_u64le(f.subspan<kOffsetGepackt, kSizeGepackt>()),
                             get_u64le(f.subspan<kOffsetLaenge, kSizeLaenge>()),
                             get_checksum(f.subspan<kOffsetSumme, kSizeSumme>()),
                             static_cast<StromArt>(f[kOffsetArt])});
    at += 1 + laenge + felder;
  }
  if (at != bytes.size()) {
    out.problem = fehler(std::to_string(bytes.size() - at) + " bytes behind the last file");
  } else {
    out.problem = bundle_verzeichnis_problem(out.eintraege, nutzlast_laenge);
  }
  if (out.problem) out.eintraege.clear();
  return out;
}

std::optional<Problem> check_bundle(std::uint64_t groesse, const ReadAt& read, BundleLage& lage) {
  // `lage` is filled in step by step from here, so its contents count only when no Problem is
  // returned.
  lage = {};
  PeLage pe;
  if (std::optional<Problem> p = read_pe(groesse, read, pe)) return p;
  // The trailer ends at the signature, or at the end, after at most 7 bytes of padding.
  const std::uint64_t ende = pe.signatur != 0 ? pe.signatur : groesse;
  // 32 + 7 = 39 bytes: a single read covers every place where the trailer can lie.
  std::array<std::uint8_t, kBundleTrailerGroesse + kBundleMaxFuellung> schluss{};
  const std::size_t gelesen =
      static_cast<std::size_t>(std::min<std::uint64_t>(schluss.size(), ende - pe.kopf_ende));
  const std::span<std::uint8_t> rest = std::span(schluss).last(gelesen);
  if (!read(ende - gelesen, rest)) return fehler("cannot read the trailer");
  std::optional<BundleTrailer> trailer;
  std::size_t fuellung = 0;
  // Tries 0 to 7 bytes of padding, as long as a whole trailer still fits in front. With 39 bytes
  // read and 3 of padding, the trailer is taken from index 4 to 35.
  for (; fuellung <= kBundleMaxFuellung && gelesen >= kBundleTrailerGroesse + fuellung;
       ++fuellung) {
    const auto nullen = rest.last(fuellung);
    // Longer padding would include the same nonzero byte, so going on is pointless.
    if (std::any_of(nullen.begin(), nullen.end(), [](std::uint8_t b) { return b != 0; })) break;
    trailer = BundleTrailer::decode(
        rest.subspan(gelesen - fuellung - kBundleTrailerGroesse).first<kBundleTrailerGroesse>());
    if (trailer) break;
  }
  if (!trailer) return fehler("no bundle trailer at the end of the file");
  lage.trailer = ende - fuellung - kBundleTrailerGroesse;
  const BundleTrailer& t = *trailer;
  if (t.nutzlast < pe.kopf_ende || t.nutzlast > lage.trailer) {
    return fehler("the payload's start lies outside the file");
  }
  // The upper bound, 12 + 64 * 105 = 6732 bytes, limits the allocation below, whatever length the
  // trailer claims.
  if (t.verzeichnislaenge < kBundleKopfGroesse || t.verzeichnislaenge > kBundleMaxVerzeichnis ||
      t.verzeichnislaenge > lage.trailer - t.nutzlast) {
    return fehler("directory of " + std::to_string(t.verzeichnislaenge) + " bytes does not fit");
  }
  lage.nutzlast = t.nutzlast;
  // The directory ends where the trailer starts, so its place follows from its length: a trailer
  // at 965 and 165 bytes of directory give 800.
  lage.verzeichnis = lage.trailer - t.verzeichnislaenge;
  std::vector<std::uint8_t> verzeichnis(static_cast<std::size_t>(t.verzeichnislaenge));
  if (!read(lage.verzeichnis, verzeichnis)) return fehler("cannot read the directory");
  if (bundle_verzeichnissumme(verzeichnis) != t.verzeichnissumme) {
    return fehler("directory checksum differs");
  }
  // The payload's length is stored nowhere; it is the distance from its start to the directory,
  // and the entries must fill it exactly.
  BundleVerzeichnisRead gelesenes =
      decode_bundle_verzeichnis(verzeichnis, lage.verzeichnis - lage.nutzlast);
  if (gelesenes.problem) return gelesenes.problem;
  lage.eintraege = std::move(gelesenes.eintraege);
  lage.version = gelesenes.version;
  return std::nullopt;
}

std::optional<Problem> check_bundle(std::span<const std::uint8_t> datei, BundleLage& lage) {
  return check_bundle(
      datei.size(),
      [datei](std::uint64_t offset, std::span<std::uint8_t> out) {
        // The offset is compared first so that the subtraction cannot wrap around. Of 100 bytes,
        // 10 can be read at offset 90, but not 11.
        if (offset > datei.size() || datei.size() - offset < out.size()) return false;
        std::copy_n(datei.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return true;
      },
      lage);
}

std::optional<Problem> launcher_problem(std::uint64_t groesse, const ReadAt& read) {
  // Of a launcher alone there is no payload to speak of yet: its headers as a bundle's.
  PeLage pe;
  if (std::optional<Problem> p = read_pe(groesse, read, pe)) return p;
  // check_bundle would search for the trailer in front of this signature and so miss the one
  // appended behind the launcher.
  if (pe.signatur != 0) return fehler("the launcher is signed: sign the bundle instead");
  return std::nullopt;
}

}  // namespace formats
