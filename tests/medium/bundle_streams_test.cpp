// A bundle's stream made in pieces: whatever the size of the pieces read and handed to
// zlib, the stream expands to the file, its length and checksum are the file's, and the
// same file gives the same bytes.
#include "medium/bundle_streams.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/byte_span.h"
#include "formats/checksums.h"
#include "platform/host/host_files.h"
#include "support/bundle_image.h"
#include "support/host_folder.h"

namespace {

namespace host = platform::host;
using support::Inflate;

class BundleStreams : public support::HostFolderTest {
 protected:
  // The stream of the file `name` made with pieces of `piece` bytes, and what it became.
  std::string Stream(const std::string& name, std::size_t piece, medium::PackedFile& packed) {
    host::InputFile in;
    host::OutputFile out;
    EXPECT_EQ(in.open(Host(name)), std::nullopt);
    EXPECT_EQ(out.create(Host("stream")), std::nullopt);
    medium::ProgressCounter meter;
    EXPECT_EQ(medium::zlib_stream(in, Host(name), out, packed, meter, piece), std::nullopt);
    EXPECT_EQ(out.finish(), std::nullopt);
    return Read("stream");
  }
};

TEST_F(BundleStreams, AnyPieceSizeGivesTheSameStreamOfTheWholeFile) {
  // Text that compresses and bytes that do not, longer than zlib's window and than a piece.
  std::string file;
  for (int i = 0; file.size() < 100000; ++i) file += "Karpfen " + std::to_string(i * i) + '\n';
  for (std::uint32_t x = 1; file.size() < 300000; x = x * 1103515245 + 12345) {
    file += static_cast<char>(x >> 24);
  }
  Write("datei", file);
  std::string first;
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096},
                                  std::size_t{65536}, file.size(), medium::kStreamPiece}) {
    medium::PackedFile packed;
    const std::string stream = Stream("datei", piece, packed);
    EXPECT_EQ(packed.laenge, file.size()) << piece;
    EXPECT_EQ(packed.summe, formats::checksum_of(formats::as_bytes(file))) << piece;
    EXPECT_EQ(packed.gepackt, stream.size()) << piece;
    EXPECT_EQ(Inflate(stream, file.size()), file) << piece;
    if (first.empty()) first = stream;
    EXPECT_EQ(stream, first) << piece;
  }
}

TEST_F(BundleStreams, AnEmptyFileIsAStreamOfNothing) {
  Write("leer", "");
  medium::PackedFile packed;
  const std::string stream = Stream("leer", medium::kStreamPiece, packed);
  EXPECT_EQ(packed.laenge, 0u);
  EXPECT_EQ(packed.summe, formats::checksum_of({}));
  EXPECT_EQ(Inflate(stream, 0), "");
}

}  // namespace
