// The streams of a bundle's payload, one function per kind of stream: each compresses one
// file as it reads it, in pieces, so that no file is ever held whole, and sums its length
// and XXH3-128 on the same read. Their counterparts, which expand a stream in pieces, are
// the launcher's (formats/bundle_entpacker.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/checksums.h"
#include "medium/progress.h"
#include "platform/host/host_files.h"

namespace medium {

// What a file became in the payload.
struct PackedFile {
  std::uint64_t laenge = 0;   // of the file
  formats::Checksum summe;    // XXH3-128 of the file
  std::uint64_t gepackt = 0;  // of its stream
};

// The bytes read from a file at a time, and handed to the compressor at a time.
inline constexpr std::size_t kStreamPiece = 256 * 1024;

// Compresses what `in` reads, to its end, into one zlib stream appended to `out`: the best
// compression, a window of 32 KB, zlib's own header and Adler-32, so that the same file
// always gives the same bytes. Reads at most `piece` bytes at a time (a test makes it
// small) and counts each with `meter`. The error of a read, a write or of zlib itself,
// naming `in_path` or the output.
platform::host::HostResult zlib_stream(platform::host::InputFile& in,
                                       const std::filesystem::path& in_path,
                                       platform::host::OutputFile& out, PackedFile& packed,
                                       ProgressCounter& meter, std::size_t piece = kStreamPiece);

// The same into one LZMA stream (medium/bundle_lzma.h) of the file of about `laenge` bytes,
// behind the x86 filter when asked.
platform::host::HostResult lzma_stream(platform::host::InputFile& in,
                                       const std::filesystem::path& in_path,
                                       platform::host::OutputFile& out, PackedFile& packed,
                                       ProgressCounter& meter, bool x86, std::uint64_t laenge,
                                       std::size_t piece = kStreamPiece);

}  // namespace medium
