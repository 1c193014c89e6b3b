// The smallest file that readers of a Windows program take for one: the DOS header, the PE
// signature, a COFF header and a 64-bit optional header with 16 data directories, then zero
// bytes. Enough for the bundle's readers, which look only at the security directory, and
// for osslsigncode to sign it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/endian.h"

namespace support {

inline constexpr std::size_t kPeKopf = 64;
// Where the security directory (address, size) lies.
inline constexpr std::size_t kPeSicherheit = kPeKopf + 4 + 20 + 112 + 4 * 8;

inline std::vector<std::uint8_t> pe_image(std::size_t size = 512) {
  std::vector<std::uint8_t> out(size);
  out[0] = 'M';
  out[1] = 'Z';
  formats::put_u32le(std::span(out).subspan<0x3c, 4>(), kPeKopf);
  std::copy_n("PE\0\0", 4, out.begin() + kPeKopf);
  formats::put_u16le(std::span(out).subspan(kPeKopf + 4).first<2>(), 0x8664);  // x64
  formats::put_u16le(std::span(out).subspan(kPeKopf + 4 + 16).first<2>(), 240);
  formats::put_u16le(std::span(out).subspan(kPeKopf + 24).first<2>(), 0x20b);
  formats::put_u32le(std::span(out).subspan(kPeKopf + 24 + 108).first<4>(), 16);
  return out;
}

}  // namespace support
