// Each byte an operation needs is read once, as the wrapper of the host files counts what
// every read gives (support/fault_host_files.h): the check of a medium reads each of its
// files once, the build each of its sources and nothing it wrote but the initial set,
// the bundle's unpacking its bundle once; and every long step reports its progress up to
// its total.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/bundle.h"
#include "formats/pe_image.h"
#include "medium/bundle_writer.h"
#include "medium/image_writer.h"
#include "medium/iso_image.h"
#include "platform/host/host_process.h"
#include "support/fault_host_files.h"
#include "support/medium_files.h"
#include "support/pe_program.h"
#include "text/cp1252.h"

namespace {

namespace host = platform::host;

class OneRead : public MediumFiles {
 protected:
  OneRead() { fault_host_files::install(); }
  ~OneRead() override { fault_host_files::uninstall(); }

  // The bytes the reads of `run` gave, by the path of the file they read.
  template <class F>
  std::map<std::string, std::uint64_t> BytesRead(F run) {
    fault_host_files::record_operations(true);
    run();
    fault_host_files::record_operations(false);
    std::map<std::string, std::uint64_t> bytes;
    for (const fault_host_files::Operation& o : fault_host_files::recorded_operations()) {
      if (o.op == fault_host_files::Op::read) {
        bytes[host::utf8_of(host::path_from_utf8(o.path).lexically_normal())] += o.bytes;
      }
    }
    return bytes;
  }

  // Every file below the folder, by its path, with its size.
  std::map<std::string, std::uint64_t> Files(const std::string& folder) const {
    std::map<std::string, std::uint64_t> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(Host(folder))) {
      if (e.is_regular_file()) files[host::utf8_of(e.path().lexically_normal())] = e.file_size();
    }
    return files;
  }

  // A bundle of the built medium, with a setup.exe of its own.
  void WriteBundle() {
    Write("medium/setup.exe", support::pe_program({.tail = "the setup's bytes"}));
    Write("launcher.exe", std::string(launcher_.begin(), launcher_.end()));
    medium::BundleOptions options{At("medium"), At("demo.exe")};
    options.launcher = At("launcher.exe");
    ASSERT_EQ(Take(medium::write_bundle(options)), 0) << err_.str();
  }

  const std::vector<std::uint8_t> launcher_ = support::pe_image();
};

TEST_F(OneRead, TheCheckReadsEachFileOfTheMediumOnce) {
  ASSERT_EQ(Build(), 0) << err_.str();
  const std::map<std::string, std::uint64_t> read =
      BytesRead([&] { EXPECT_EQ(Verify(), 0) << err_.str(); });
  EXPECT_EQ(read, Files("medium"));
}

TEST_F(OneRead, TheBuildReadsEachSourceOnceAndNoneOfTheFilesItCopies) {
  const std::map<std::string, std::uint64_t> sources = Files("quelle");
  const std::map<std::string, std::uint64_t> read =
      BytesRead([&] { EXPECT_EQ(Build(), 0) << err_.str(); });
  for (const auto& [path, size] : sources) {
    EXPECT_EQ(read.contains(path) ? read.at(path) : 0, size) << path;
  }
  // Beyond the sources: the compiled text file, packed as a source; the initial set, which
  // its save encodes from the data files, summed and checked; and the checksum list that
  // the check reads back.
  for (const auto& [path, bytes] : read) {
    if (sources.contains(path)) continue;
    const std::string name = host::utf8_of(host::path_from_utf8(path).filename());
    EXPECT_TRUE(name == "text.txt" || name.starts_with("TEI00000.") ||
                name == formats::kPruefsummenDatei)
        << path;
  }
}

TEST_F(OneRead, ABundleIsReadOnceAsItIsUnpackedAndItsFilesOnceAsTheyAreChecked) {
  ASSERT_EQ(Build(), 0) << err_.str();
  WriteBundle();
  const std::map<std::string, std::uint64_t> medium = Files("medium");
  const std::uint64_t bundle = fs::file_size(Host("demo.exe"));
  const std::map<std::string, std::uint64_t> read =
      BytesRead([&] { EXPECT_EQ(Verify("demo.exe"), 0) << err_.str(); });
  // Every byte behind the launcher, and a few hundred more: the launcher's headers, the
  // trailer and the directory, each read apart from the streams, and each stream's
  // Adler-32 again. The programs' headers are read on their own as well (the bundle's by
  // its opening, the check that it is a Windows GUI program and the look for its signature;
  // setup.exe's by the last two): at most the headers' largest size each time, however
  // large the program.
  const auto headers = [](std::uint64_t size, int times) {
    return times * std::min<std::uint64_t>(size, formats::kPeHeadersMax);
  };
  const std::uint64_t streams = bundle - launcher_.size();
  EXPECT_GE(read.at(Path("demo.exe")), streams);
  EXPECT_LE(read.at(Path("demo.exe")), streams + 1024 + headers(bundle, 3));
  std::size_t unpacked = 0;
  for (const auto& [path, bytes] : read) {
    if (path == Path("demo.exe")) continue;
    const fs::path name = host::path_from_utf8(path).filename();
    const std::uint64_t size = medium.at(host::utf8_of(Host("medium") / name));
    if (name == formats::kSetupProgramm) {
      EXPECT_LE(bytes, headers(size, 2)) << path;
    } else {
      EXPECT_EQ(bytes, size) << path;
    }
    ++unpacked;
  }
  EXPECT_EQ(unpacked, medium.size()) << "every file of the medium";
}

// LZMA is tried only on what zlib shrinks: a document of random bytes, which neither can
// shrink, is read by the check and once for its zlib stream, a document of text once more
// for its LZMA stream (the few bytes beyond are the look for a program's "MZ").
TEST_F(OneRead, TheBundleTriesLzmaOnlyWhereZlibShrinks) {
  const std::string zufall = cp1252::to_utf8(formats::dokumente()[0]);
  const std::string text = cp1252::to_utf8(formats::dokumente()[1]);
  std::string bytes(64 * 1024, '\0');
  std::uint32_t x = 7;
  for (char& c : bytes) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
  Write("quelle/dokumente/" + zufall, bytes);
  Write("quelle/dokumente/" + text, std::string(64 * 1024, 'W'));
  ASSERT_EQ(Build(), 0) << err_.str();
  const std::map<std::string, std::uint64_t> read = BytesRead([&] { WriteBundle(); });
  EXPECT_EQ(read.at(Path("medium/" + zufall)) / bytes.size(), 2);
  EXPECT_EQ(read.at(Path("medium/" + text)) / bytes.size(), 3);
}

// What the progress of a run said, step by step in the order they came.
struct Steps {
  struct Step {
    std::string name;
    std::uint64_t done = 0, total = 0;
    bool growing = true;
  };
  std::vector<Step> steps;

  medium::ProgressCallback report() {
    return [this](const medium::Progress& p) {
      if (steps.empty() || steps.back().name != p.step) steps.push_back({std::string(p.step)});
      Step& step = steps.back();
      step.growing = step.growing && p.done >= step.done;
      step.done = p.done;
      step.total = p.total;
    };
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Step& s : steps) out.push_back(s.name);
    return out;
  }
};

// Each step counts up to the bytes it said it would read or write.
void ExpectEachEndsAtItsTotal(const Steps& steps) {
  for (const Steps::Step& s : steps.steps) {
    EXPECT_TRUE(s.growing) << s.name;
    EXPECT_EQ(s.done, s.total) << s.name;
    EXPECT_GT(s.total, 0u) << s.name;
  }
}

TEST_F(OneRead, LongStepsReportHowFarTheyHaveCome) {
  Steps built;
  ASSERT_EQ(Take(medium::build_medium({At("quelle"), std::nullopt, At("medium"), built.report()})),
            0)
      << err_.str();
  EXPECT_EQ(built.names(), (std::vector<std::string>{"packing", "copying", "checking"}));
  ExpectEachEndsAtItsTotal(built);
  // The build's check reads only the initial set; the archive and the documents were
  // summed on their way to the disk.
  EXPECT_EQ(built.steps.back().total, fs::file_size(Host("medium/TEI00000.001")));

  Steps verified;
  ASSERT_EQ(Take(medium::verify_medium(At("medium"), verified.report())), 0) << err_.str();
  EXPECT_EQ(verified.names(), (std::vector<std::string>{"checking"}));
  ExpectEachEndsAtItsTotal(verified);

  Write("medium/setup.exe", support::pe_program({.tail = "the setup's bytes"}));
  Write("launcher.exe", std::string(launcher_.begin(), launcher_.end()));
  Steps bundled;
  medium::BundleOptions options{At("medium"), At("demo.exe")};
  options.launcher = At("launcher.exe");
  options.progress = bundled.report();
  ASSERT_EQ(Take(medium::write_bundle(options)), 0) << err_.str();
  EXPECT_EQ(bundled.names(), (std::vector<std::string>{"checking", "compressing"}));
  ExpectEachEndsAtItsTotal(bundled);

  Steps unbundled;
  ASSERT_EQ(Take(medium::verify_medium(At("demo.exe"), unbundled.report())), 0) << err_.str();
  EXPECT_EQ(unbundled.names(), (std::vector<std::string>{"unpacking", "checking"}));
  ExpectEachEndsAtItsTotal(unbundled);

  if (!host::find_program(medium::kXorriso)) {
    GTEST_SKIP() << "xorriso is not installed (scripts/bootstrap installs it)";
  }
  Steps imaged;
  ASSERT_EQ(Take(medium::write_image({.medium = At("medium"), .out = At("cd.iso"), .progress = imaged.report()})), 0)
      << err_.str();
  // The image's bytes are about the medium's: xorriso is asked how far it is while it
  // runs, and a small image may be done before it is asked.
  EXPECT_EQ(imaged.names(), (std::vector<std::string>{"checking", "imaging"}));
  std::uint64_t medium_bytes = 0;
  for (const auto& [path, size] : Files("medium")) medium_bytes += size;
  EXPECT_EQ(imaged.steps.back().total, medium_bytes);
}

}  // namespace
