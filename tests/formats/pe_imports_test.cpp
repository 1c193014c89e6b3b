// The readers of a Windows program's import and resource directories: the DLLs and the
// named resource of programs of both widths, and for a cut or damaged program a problem,
// never a read outside its bytes (the sanitizer build checks that).
#include "formats/pe_imports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/byte_span.h"
#include "formats/pe_layout.h"
#include "formats/pe_resources.h"
#include "support/pe_program.h"

namespace {

using formats::as_bytes;

support::PeProgram WithComponents(bool wide) {
  return {.wide = wide,
          .dlls = {"KERNEL32.dll", "USER32.dll", "msvcrt.dll"},
          .resource_name = "COMPONENTS",
          .resource = "zlib\t1.2.13\n"};
}

std::optional<std::string> Resource(const std::string& program, std::string_view name) {
  std::optional<std::span<const std::uint8_t>> data;
  if (std::optional<formats::Problem> p =
          formats::find_resource(as_bytes(program), formats::kRtRcdata, name, data)) {
    return "problem: " + p->text;
  }
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

TEST(PeImports, DllsAndResourceOfBothWidths) {
  for (const bool wide : {true, false}) {
    const std::string program = support::pe_program(WithComponents(wide));
    std::vector<std::string> dlls;
    EXPECT_EQ(formats::read_imports(as_bytes(program), dlls), std::nullopt);
    EXPECT_EQ(dlls, (std::vector<std::string>{"KERNEL32.dll", "USER32.dll", "msvcrt.dll"}));
    EXPECT_EQ(Resource(program, "COMPONENTS"), "zlib\t1.2.13\n") << wide;
    EXPECT_EQ(Resource(program, "COMPONENT"), std::nullopt);
    EXPECT_EQ(Resource(program, "COMPONENTSS"), std::nullopt);
  }
}

TEST(PeImports, ProgramWithoutImportsOrResources) {
  const std::string program = support::pe_program({.dlls = {}});
  std::vector<std::string> dlls = {"left over"};
  EXPECT_EQ(formats::read_imports(as_bytes(program), dlls), std::nullopt);
  EXPECT_TRUE(dlls.empty());
  EXPECT_EQ(Resource(program, "COMPONENTS"), std::nullopt);
}

TEST(PeImports, NotAProgramOrDamagedHeaders) {
  std::string program = support::pe_program();
  const auto problem = [](const std::string& bytes) {
    std::vector<std::string> dlls;
    const std::optional<formats::Problem> p = formats::read_imports(as_bytes(bytes), dlls);
    return p ? p->text : "no problem";
  };
  EXPECT_EQ(problem("the setup's bytes"), "no sound Windows program: no MZ header");
  std::string no_signature = program;
  no_signature[0x41] = 'X';
  EXPECT_EQ(problem(no_signature), "no sound Windows program: no PE signature");
  std::string far_header = program;
  far_header[0x3f] = 0x7f;  // e_lfanew far beyond the file
  EXPECT_EQ(problem(far_header), "no sound Windows program: no PE signature");
  std::string many_sections = program;
  many_sections[0x46] = 97;
  EXPECT_EQ(problem(many_sections), "no sound Windows program: more than 96 sections");
  // The last DLL's name runs into the end of the section; cut, the section is not all there.
  std::string unended = program;
  unended.back() = 'x';
  EXPECT_EQ(problem(unended), "import directory: a DLL's name not ended");
  EXPECT_EQ(problem(program.substr(0, program.size() - 1)), "import directory: outside the file");
}

TEST(PeImports, EveryCutAndEveryDamagedByteIsAProblemOrTheTruth) {
  const std::string program = support::pe_program(WithComponents(true));
  for (std::size_t size = 0; size < program.size(); ++size) {
    std::vector<std::string> dlls;
    const std::string cut = program.substr(0, size);
    if (!formats::read_imports(as_bytes(cut), dlls)) {
      EXPECT_EQ(dlls.size(), 3u) << "cut at " << size;
    }
    Resource(cut, "COMPONENTS");
  }
  for (std::size_t at = 0; at < program.size(); ++at) {
    for (const char value : {'\0', '\x7f', '\xff'}) {
      std::string damaged = program;
      damaged[at] = value;
      std::vector<std::string> dlls;
      formats::read_imports(as_bytes(damaged), dlls);
      Resource(damaged, "COMPONENTS");
    }
  }
}

TEST(PeLayout, SectionsEndWhereTheFileCarriesMore) {
  const std::string program = support::pe_program(WithComponents(false)) + "payload";
  formats::PeLayout layout;
  ASSERT_EQ(formats::read_pe_layout(as_bytes(program), layout), std::nullopt);
  EXPECT_EQ(layout.machine, 0x14c);
  EXPECT_EQ(layout.image_end, program.size() - 7);
  // An address behind the section's part of the file is nowhere in the file.
  EXPECT_EQ(layout.at(as_bytes(program), support::kPeSectionAddress, 1)->data(),
            as_bytes(program).data() + support::kPeSectionFile);
  EXPECT_FALSE(layout.at(as_bytes(program), support::kPeSectionAddress + 0x10000, 1));
}

}  // namespace
