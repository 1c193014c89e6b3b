// Bundles made by tests: files compressed as the tool compresses them, behind the smallest
// Windows program the readers take, with the directory and trailer of docs/formats/bundle.md.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "formats/bundle.h"
#include "formats/byte_span.h"
#include "support/pe_image.h"

namespace support {

inline std::string Deflate(const std::string& bytes) {
  std::string out(compressBound(bytes.size()), '\0');
  uLongf size = out.size();
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 9);
  out.resize(size);
  return out;
}

// The whole bundle file of these files (names in code page 1252).
inline std::vector<std::uint8_t> bundle_image(const std::map<std::string, std::string>& files) {
  std::vector<std::uint8_t> out = pe_image();
  std::vector<formats::BundleEintrag> entries;
  std::string payload;
  for (const auto& [name, contents] : files) {
    const std::string stream = Deflate(contents);
    entries.push_back({name, payload.size(), stream.size(), contents.size(),
                       formats::checksum_of(formats::as_bytes(contents))});
    payload += stream;
  }
  const std::string directory = formats::encode_bundle_verzeichnis(entries);
  const formats::BundleTrailer trailer{
      out.size(), directory.size(), formats::bundle_verzeichnissumme(formats::as_bytes(directory))};
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), directory.begin(), directory.end());
  std::uint8_t tail[formats::kBundleTrailerGroesse];
  trailer.encode(tail);
  out.insert(out.end(), std::begin(tail), std::end(tail));
  return out;
}

}  // namespace support
