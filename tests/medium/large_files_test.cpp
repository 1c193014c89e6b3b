// A file of 4 GiB and more in a bundle: zlib counts the bytes of one call in 32 bits, so
// a file handed to it whole would be cut to its size modulo 4 GiB. A sparse file costs no
// disk space, but the run reads, compresses and expands its 4 GiB of zero bytes (some 20
// seconds), so it is a long run by hand: WX_LARGE_FILES=1 ctest --preset native -R medium.
// The pieces themselves are tested small in bundle_streams_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/bundle.h"
#include "formats/bundle_entpacker.h"
#include "formats/checksums.h"
#include "medium/bundle_writer.h"
#include "support/medium_files.h"
#include "support/pe_program.h"

namespace {

constexpr std::uint64_t kGross = (std::uint64_t{1} << 32) + (std::uint64_t{1} << 20);

TEST_F(MediumFiles, AFileOfMoreThanFourGiBIsBundledWhole) {
  if (!std::getenv("WX_LARGE_FILES")) GTEST_SKIP() << "a long run: set WX_LARGE_FILES=1";
  ASSERT_EQ(Build(), 0) << err_.str();
  // Without the checksum list the check of the medium does not read the document.
  fs::remove(Host("medium/" + std::string(formats::kPruefsummenDatei)));
  const std::string handbuch = "medium/WEIHERIX-Handbuch.pdf";
  Write(handbuch, "");
  fs::resize_file(Host(handbuch), kGross);
  Write("medium/setup.exe", support::pe_program({.tail = "the setup's bytes"}));
  const std::vector<std::uint8_t> launcher = support::pe_image();
  Write("launcher.exe", std::string(launcher.begin(), launcher.end()));
  medium::BundleOptions options{At("medium"), At("demo.exe")};
  options.launcher = At("launcher.exe");
  ASSERT_EQ(Take(medium::write_bundle(options)), 0) << err_.str();

  std::ifstream bundle(Host("demo.exe"), std::ios::binary);
  const formats::ReadAt read = [&bundle](std::uint64_t offset, std::span<std::uint8_t> out) {
    bundle.clear();
    bundle.seekg(static_cast<std::streamoff>(offset));
    bundle.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return bundle.gcount() == static_cast<std::streamsize>(out.size());
  };
  formats::BundleLage lage;
  ASSERT_EQ(formats::check_bundle(fs::file_size(Host("demo.exe")), read, lage), std::nullopt);
  formats::ChecksumHasher nullen;
  const std::vector<std::uint8_t> mebibyte(std::size_t{1} << 20);
  for (std::uint64_t n = 0; n < kGross; n += mebibyte.size()) nullen.add(mebibyte);
  const formats::BundleEintrag* gross = nullptr;
  for (const formats::BundleEintrag& e : lage.eintraege) {
    if (e.name == "WEIHERIX-Handbuch.pdf") gross = &e;
  }
  ASSERT_NE(gross, nullptr);
  EXPECT_EQ(gross->laenge, kGross);
  EXPECT_EQ(gross->summe, nullen.sum());
  // Every file unpacks to its length and checksum, the large one too; the bytes are
  // counted, not kept.
  const formats::Ziel zaehlen{[](const formats::BundleEintrag&) { return true; },
                              [](std::span<const std::uint8_t>) { return true; },
                              [] { return true; }};
  EXPECT_EQ(formats::entpacke(lage, read, zaehlen, [](std::uint64_t) { return true; }),
            formats::Ergebnis::ok);
}

}  // namespace
