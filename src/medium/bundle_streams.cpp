#include "medium/bundle_streams.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "medium/bundle_lzma.h"

namespace medium {

namespace host = platform::host;

namespace {

// Fixed, so that the same file always gives the same stream.
constexpr int kStufe = Z_BEST_COMPRESSION;
constexpr int kFensterBits = 15;
constexpr int kSpeicherStufe = 8;
// What zlib hands back at a time; the output file buffers it on.
constexpr std::size_t kAusgabe = 64 * 1024;

}  // namespace

host::HostResult zlib_stream(host::InputFile& in, const std::filesystem::path& in_path,
                             host::OutputFile& out, PackedFile& packed, ProgressCounter& meter,
                             std::size_t piece) {
  // zlib counts the bytes of one call in 32 bits (uInt): a larger piece would be cut.
  piece = std::min<std::size_t>(piece, std::numeric_limits<uInt>::max());
  z_stream z{};
  if (deflateInit2(&z, kStufe, Z_DEFLATED, kFensterBits, kSpeicherStufe, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return host::HostError{in_path, "cannot compress (zlib has no memory)"};
  }
  std::vector<std::uint8_t> eingabe(piece), ausgabe(kAusgabe);
  formats::ChecksumHasher summe;
  packed = {};
  host::HostResult error;
  int result = Z_OK;
  for (int flush = Z_NO_FLUSH; !error && result != Z_STREAM_ERROR && flush != Z_FINISH;) {
    std::size_t count = 0;
    if ((error = in.read(eingabe, count))) break;
    summe.add(std::span(eingabe).first(count));
    meter.add(count);
    // A read fills the piece but at the file's end.
    flush = count < eingabe.size() ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = eingabe.data();
    z.avail_in = static_cast<uInt>(count);
    // Everything zlib makes of the piece, until it has room left over.
    do {
      z.next_out = ausgabe.data();
      z.avail_out = static_cast<uInt>(ausgabe.size());
      result = deflate(&z, flush);
      if (result == Z_STREAM_ERROR) break;
      const std::size_t made = ausgabe.size() - z.avail_out;
      if ((error = out.write(std::span(ausgabe).first(made)))) break;
      packed.gepackt += made;
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  if (error) return error;
  if (result != Z_STREAM_END) return host::HostError{in_path, "cannot compress"};
  packed.laenge = summe.length();
  packed.summe = summe.sum();
  return std::nullopt;
}

host::HostResult lzma_stream(host::InputFile& in, const std::filesystem::path& in_path,
                             host::OutputFile& out, PackedFile& packed, ProgressCounter& meter,
                             bool x86, std::uint64_t laenge, std::size_t piece) {
  formats::ChecksumHasher summe;
  packed = {};
  host::HostResult error;
  const LzmaFehler fehler = medium::lzma_stream(
      [&](std::span<std::uint8_t> into, std::size_t& count) {
        const auto stueck = into.first(std::min(into.size(), piece));
        if ((error = in.read(stueck, count))) return false;
        summe.add(stueck.first(count));
        meter.add(count);
        return true;
      },
      [&](std::span<const std::uint8_t> bytes) {
        if ((error = out.write(bytes))) return false;
        packed.gepackt += bytes.size();
        return true;
      },
      laenge, x86);
  if (error) return error;
  if (fehler != LzmaFehler::keiner) return host::HostError{in_path, "cannot compress"};
  packed.laenge = summe.length();
  packed.summe = summe.sum();
  return std::nullopt;
}

}  // namespace medium
