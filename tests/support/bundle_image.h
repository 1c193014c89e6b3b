// Bundles made by tests: files compressed as the tool compresses them, behind the smallest
// Windows program the readers take, with the directory and trailer of docs/formats/bundle.md.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/bundle.h"
#include "formats/byte_span.h"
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

inline BundlePayload bundle_payload(const std::map<std::string, std::string>& files) {
  BundlePayload out;
  for (const auto& [name, contents] : files) {
    const std::string stream = Deflate(contents);
    out.entries.push_back({name, out.bytes.size(), stream.size(), contents.size(),
                           formats::checksum_of(formats::as_bytes(contents))});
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
