// What only a posix system sets up for a test: files of a medium behind links to files
// whose length a reader must not trust, which the operations read no further than the
// medium's own lengths give.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "support/medium_files.h"

namespace {

// A file of the medium behind a link to a file of a terabyte (sparse here) or to one of
// /proc, whose length says nothing of what it gives: verify reads each no further than the
// catalog, the header or the checksum list gives, and ends with what differs.
TEST_F(MediumFiles, VerifyReadsNoFurtherThanTheCatalogOrTheListGives) {
  constexpr std::uint64_t kTerabyte = std::uint64_t{1} << 40;
  const std::string handbuch = "medium/" + cp1252::to_utf8(formats::dokumente()[0]);
  const std::string listed = std::to_string(
      fs::file_size(Path("quelle/dokumente/" + cp1252::to_utf8(formats::dokumente()[0]))));
  const auto linked = [&](const std::string& name, const std::string& target) {
    fs::remove(Path(name));
    fs::create_symlink(target, Path(name));
  };
  const struct {
    std::string what;
    std::function<void()> damage;
    int exit_code;
    std::string line;  // among the problems
  } kCases[] = {
      {"manual leading to a terabyte", [&] { linked(handbuch, Path("tera")); }, 1,
       "WEIHERIX-Handbuch.pdf: 1099511627776 bytes, the checksum list says " + listed},
      {"manual leading to /proc", [&] { linked(handbuch, "/proc/self/pagemap"); }, 1,
       "WEIHERIX-Handbuch.pdf: 0 bytes, the checksum list says " + listed},
      {"header of the set leading to a terabyte",
       [&] { linked("medium/TEI00000.W01", Path("tera")); }, 1,
       "TEI00000: header file: 1099511627776 bytes, a header has 2408"},
      {"catalog leading to /proc",
       [&] { linked("medium/" + std::string(formats::kKatalogDatei), "/proc/self/pagemap"); }, 1,
       ""},
      {"data file leading to a terabyte",
       [&] { linked("medium/" + std::string(formats::kDatenDatei), Path("tera")); }, 1, ""},
      {"data file followed by a terabyte",
       [&] {
         const fs::path daten = Host("medium/" + std::string(formats::kDatenDatei));
         fs::resize_file(daten, fs::file_size(daten) + kTerabyte);
       },
       0, "warning: w_eiherX.dat: extra bytes after the last block (1099511627776)"},
  };
  for (const auto& c : kCases) {
    fs::remove_all(Path("medium"));
    ASSERT_EQ(Build(), 0) << err_.str();
    Write("tera", "");
    fs::resize_file(Host("tera"), kTerabyte);
    c.damage();
    EXPECT_EQ(Verify(), c.exit_code) << c.what << "\n" << err_.str();
    if (!c.line.empty()) {
      EXPECT_TRUE(HasLine(err_.str(), c.line)) << c.what << "\n" << err_.str();
    }
  }
}

}  // namespace
