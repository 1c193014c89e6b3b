// Bundles made by tests: files compressed as the tool compresses them, behind the smallest
// Windows program the readers take, with the directory and trailer of docs/formats/bundle.md.
#pragma once

#include <LzmaEnc.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/bundle.h"
#include "formats/bundle_entpacker.h"
#include "formats/byte_span.h"
#include "formats/x86_filter.h"
#include "support/pe_program.h"

namespace support {

inline std::string Deflate(const std::string& bytes) {
  std::string out(compressBound(bytes.size()), '\0');
  uLongf size = out.size();
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 9);
  out.resize(size);
  return out;
}

inline void* LzmaAlloc(void*, std::size_t size) { return std::malloc(size); }
inline void LzmaFree(void*, void* address) { std::free(address); }

// An LZMA stream as a bundle holds it: the 5 bytes of properties, then the data with its
// end mark; `x86` puts the bytes behind the x86 filter first.
inline std::string Lzma(std::string bytes, bool x86 = false) {
  if (x86) {
    formats::X86Filter(formats::X86Filter::Richtung::hin).wandle(formats::as_writable_bytes(bytes));
  }
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.dictSize = 1 << 16;
  props.writeEndMark = 1;
  std::string out(LZMA_PROPS_SIZE + bytes.size() + bytes.size() / 2 + 64, '\0');
  SizeT size = out.size() - LZMA_PROPS_SIZE;
  SizeT props_size = LZMA_PROPS_SIZE;
  ISzAlloc alloc = {LzmaAlloc, LzmaFree};
  const SRes result =
      LzmaEncode(reinterpret_cast<Byte*>(out.data() + LZMA_PROPS_SIZE), &size,
                 reinterpret_cast<const Byte*>(bytes.data()), bytes.size(), &props,
                 reinterpret_cast<Byte*>(out.data()), &props_size, 1, nullptr, &alloc, &alloc);
  if (result != SZ_OK) return "(LZMA failed)";
  out.resize(LZMA_PROPS_SIZE + size);
  return out;
}

// A stream of that kind of these bytes.
inline std::string Stream(const std::string& bytes, formats::StromArt art) {
  switch (art) {
    case formats::StromArt::lzma:
      return Lzma(bytes);
    case formats::StromArt::lzma_x86:
      return Lzma(bytes, true);
    default:
      return Deflate(bytes);
  }
}

// The file that the stream of the entry `e` expands to, through the launcher's unpacking,
// or a text that says it does not.
inline std::string Expand(std::string_view stream, formats::BundleEintrag e) {
  e.offset = 0;
  e.gepackt = stream.size();
  formats::BundleLage lage{0, stream.size(), stream.size(), {e}};
  std::string out;
  const formats::Ziel ziel{[](const formats::BundleEintrag&) { return true; },
                           [&](std::span<const std::uint8_t> piece) {
                             out.append(piece.begin(), piece.end());
                             return true;
                           },
                           [] { return true; }};
  const formats::ReadAt read = [stream](std::uint64_t offset, std::span<std::uint8_t> into) {
    if (offset > stream.size() || stream.size() - offset < into.size()) return false;
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return true;
  };
  if (formats::entpacke(lage, read, ziel, [](std::uint64_t) { return true; }) !=
      formats::Ergebnis::ok) {
    return "(no stream of that file)";
  }
  return out;
}

// The file of `length` bytes that a zlib stream expands to, or a text that says it does not.
inline std::string Inflate(std::string_view stream, std::size_t length) {
  std::string out(length, '\0');
  uLongf size = length;
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                 reinterpret_cast<const Bytef*>(stream.data()), stream.size()) != Z_OK ||
      size != length) {
    return "(no stream of that length)";
  }
  return out;
}

// The payload of these files (names in code page 1252): each compressed on its own, one
// after the other, and the directory's entries that name them.
struct BundlePayload {
  std::string bytes;
  std::vector<formats::BundleEintrag> entries;
};

inline BundlePayload bundle_payload(const std::map<std::string, std::string>& files,
                                    formats::StromArt art = formats::StromArt::zlib) {
  BundlePayload out;
  for (const auto& [name, contents] : files) {
    const std::string stream = Stream(contents, art);
    out.entries.push_back({name, out.bytes.size(), stream.size(), contents.size(),
                           formats::checksum_of(formats::as_bytes(contents)), art});
    out.bytes += stream;
  }
  return out;
}

// The whole bundle file of this payload, with the directory of its entries as they are
// (a test may have changed them).
inline std::vector<std::uint8_t> bundle_image(const BundlePayload& payload) {
  std::vector<std::uint8_t> out = pe_image();
  const std::string directory = formats::encode_bundle_verzeichnis(payload.entries);
  const formats::BundleTrailer trailer{
      out.size(), directory.size(), formats::bundle_verzeichnissumme(formats::as_bytes(directory))};
  out.insert(out.end(), payload.bytes.begin(), payload.bytes.end());
  out.insert(out.end(), directory.begin(), directory.end());
  std::uint8_t tail[formats::kBundleTrailerGroesse];
  trailer.encode(tail);
  out.insert(out.end(), std::begin(tail), std::end(tail));
  return out;
}

// The whole bundle file of these files (names in code page 1252).
inline std::vector<std::uint8_t> bundle_image(const std::map<std::string, std::string>& files) {
  return bundle_image(bundle_payload(files));
}

}  // namespace support
