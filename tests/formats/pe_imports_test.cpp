// The readers of a Windows program's import and resource directories: the DLLs and the
// named resource of programs of both widths, and for a cut or damaged program a problem,
// never a read outside its bytes (the sanitizer build checks that).
#include "formats/pe_imports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/byte_span.h"
#include "formats/endian.h"
#include "formats/pe_image.h"
#include "formats/pe_resources.h"
#include "support/pe_program.h"

namespace {

using formats::as_bytes;

support::PeProgram WithComponents(std::uint16_t machine) {
  return {.machine = machine,
          .dlls = {"KERNEL32.dll", "USER32.dll", "msvcrt.dll"},
          .resource_name = "COMPONENTS",
          .resource = "zlib\t1.2.13\n"};
}

// The headers of `program`, read as the bill of materials reads them.
formats::PeHeaders Headers(const std::string& program) {
  const formats::PeRead read = formats::read_pe_headers(as_bytes(program), program.size());
  EXPECT_FALSE(read.problem) << read.problem->text;
  return read.headers.value_or(formats::PeHeaders{});
}

// The DLLs that `bytes`, the program of `headers` or less of it, imports, separated by
// blanks; or the problem.
std::string Imports(const formats::PeHeaders& headers, const std::string& bytes) {
  std::vector<std::string> dlls = {"left over"};
  if (std::optional<formats::Problem> p = formats::read_imports(headers, as_bytes(bytes), dlls)) {
    return "problem: " + p->text;
  }
  std::string out;
  for (const std::string& dll : dlls) out += (out.empty() ? "" : " ") + dll;
  return out;
}

std::string Imports(const std::string& program) { return Imports(Headers(program), program); }

std::optional<std::string> Resource(const formats::PeHeaders& headers, const std::string& bytes,
                                    formats::PeResourceName name) {
  std::optional<std::span<const std::uint8_t>> data;
  if (std::optional<formats::Problem> p =
          formats::find_resource(headers, as_bytes(bytes), formats::kRtRcdata, name, data)) {
    return "problem: " + p->text;
  }
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

std::optional<std::string> Resource(const std::string& program, formats::PeResourceName name) {
  return Resource(Headers(program), program, name);
}

TEST(PeImports, DllsAndResourceOfBothWidths) {
  for (const std::uint16_t machine : {formats::pe::kMachineAmd64, formats::pe::kMachineI386}) {
    const std::string program = support::pe_program(WithComponents(machine));
    EXPECT_EQ(Imports(program), "KERNEL32.dll USER32.dll msvcrt.dll") << machine;
    EXPECT_EQ(Resource(program, "COMPONENTS"), "zlib\t1.2.13\n") << machine;
    EXPECT_EQ(Resource(program, "COMPONENT"), std::nullopt);
    EXPECT_EQ(Resource(program, "COMPONENTSS"), std::nullopt);
    EXPECT_EQ(Resource(program, std::uint16_t{1}), std::nullopt) << "a number is no text";
  }
}

// A resource named by a number, as a resource script writes "1 VERSIONINFO": the name
// level's entry holds the number itself.
TEST(PeImports, ResourceNamedByANumber) {
  std::string program = support::pe_program(WithComponents(formats::pe::kMachineAmd64));
  const formats::PeHeaders headers = Headers(program);
  // The name level follows the type level's header and its one entry.
  const std::size_t name_entry = support::kPeSectionFile +
                                 headers.directories[formats::pe::kDirectoryResources].address -
                                 support::kPeSectionAddress + 24 + 16;
  formats::put_u32le(formats::as_writable_bytes(program).subspan(name_entry).first<4>(), 7);
  EXPECT_EQ(Resource(program, std::uint16_t{7}), "zlib\t1.2.13\n");
  EXPECT_EQ(Resource(program, std::uint16_t{1}), std::nullopt);
  EXPECT_EQ(Resource(program, "COMPONENTS"), std::nullopt);
}

TEST(PeImports, ProgramWithoutImportsOrResources) {
  const std::string program = support::pe_program();
  EXPECT_EQ(Imports(program), "");
  EXPECT_EQ(Resource(program, "COMPONENTS"), std::nullopt);
}

// What the bill of materials reads of a file: its headers, then its imports.
TEST(PeImports, NotAProgramOrDamagedHeaders) {
  const std::string program = support::pe_program({.dlls = {"KERNEL32.dll", "msvcrt.dll"}});
  const auto problem = [](const std::string& bytes) {
    const formats::PeRead read = formats::read_pe_headers(as_bytes(bytes), bytes.size());
    return read.problem ? read.problem->text : Imports(*read.headers, bytes);
  };
  EXPECT_EQ(problem("the setup's bytes"), "no DOS header (\"MZ\")");
  std::string no_signature = program;
  no_signature[0x41] = 'X';
  EXPECT_EQ(problem(no_signature), "no PE header");
  std::string far_header = program;
  far_header[0x3f] = 0x7f;  // e_lfanew far beyond the file
  EXPECT_EQ(problem(far_header), "no PE header");
  std::string many_sections = program;
  many_sections[0x46] = 97;
  EXPECT_EQ(problem(many_sections), "the headers reach past the end of the file");
  // The last DLL's name runs into the end of the section; cut, the section is not all there.
  std::string unended = program;
  unended.back() = 'x';
  EXPECT_EQ(problem(unended), "problem: import directory: a DLL's name not ended");
  const std::string cut = program.substr(0, program.size() - 1);
  EXPECT_EQ(problem(cut), "section 1 (.text) lies beyond the end of the file");
  EXPECT_EQ(Imports(Headers(program), cut), "problem: import directory: outside the file");
}

// Each cut of the program is read with its own headers and with those of the whole program
// (a file that is shorter than its headers say), each damaged byte with its own.
TEST(PeImports, EveryCutAndEveryDamagedByteIsAProblemOrTheTruth) {
  const std::string program = support::pe_program(WithComponents(formats::pe::kMachineAmd64));
  const formats::PeHeaders whole = Headers(program);
  const auto read = [](const std::string& bytes, const formats::PeHeaders* headers) {
    const formats::PeRead own = formats::read_pe_headers(as_bytes(bytes), bytes.size());
    if (!headers && !own.headers) return std::string("no headers");
    const formats::PeHeaders& h = headers ? *headers : *own.headers;
    Resource(h, bytes, "COMPONENTS");
    return Imports(h, bytes);
  };
  for (std::size_t size = 0; size < program.size(); ++size) {
    const std::string cut = program.substr(0, size);
    for (const formats::PeHeaders* headers :
         {&whole, static_cast<const formats::PeHeaders*>(nullptr)}) {
      const std::string dlls = read(cut, headers);
      if (!dlls.starts_with("problem: ") && dlls != "no headers") {
        EXPECT_EQ(dlls, "KERNEL32.dll USER32.dll msvcrt.dll") << "cut at " << size;
      }
    }
  }
  for (std::size_t at = 0; at < program.size(); ++at) {
    for (const char value : {'\0', '\x7f', '\xff'}) {
      std::string damaged = program;
      damaged[at] = value;
      read(damaged, nullptr);
    }
  }
}

}  // namespace
