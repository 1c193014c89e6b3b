// The LZMA streams of a bundle's payload (docs/formats/bundle.md): a file compressed as it
// is read, in pieces, with the LZMA SDK's encoder, single-threaded; a program behind the
// x86 branch filter first. Their counterpart, which expands them, is the launcher's
// (formats/bundle_entpacker.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace medium {

// The largest dictionary the tool gives a stream: larger ones hardly pay on the files of a
// medium, and the encoder takes about ten times the dictionary in memory.
inline constexpr std::uint32_t kLzmaWoerterbuch = 16u << 20;

// The next bytes of the file into `into`, their count in `count` (0 at its end); false
// when the file cannot be read.
using LiesStueck = std::function<bool(std::span<std::uint8_t> into, std::size_t& count)>;
// Hands on the next bytes of the stream; false when they cannot be written.
using SchreibeStueck = std::function<bool(std::span<const std::uint8_t> bytes)>;

enum class LzmaFehler { keiner, lesen, schreiben, speicher };

// Compresses the file of about `laenge` bytes (the dictionary is fitted to it) from `lies`
// into one LZMA stream given to `schreibe`: its 5 bytes of properties, the data and the
// end mark, with the best settings, so that the same file always gives the same stream.
// `x86` puts the file behind the x86 branch filter first.
LzmaFehler lzma_stream(const LiesStueck& lies, const SchreibeStueck& schreibe, std::uint64_t laenge,
                       bool x86);

}  // namespace medium
