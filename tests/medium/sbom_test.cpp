// "medium sbom" as an operation: the programs' lists of components and imports, each file's
// SHA-256, the DLLs of Windows set apart from those the medium carries, the same document
// for the same files, and no document when a file cannot be read.
#include "medium/sbom.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "formats/byte_span.h"
#include "formats/sha256.h"
#include "support/pe_program.h"
#include "support/tool_test.h"

namespace {

class Sbom : public ToolTest {
 protected:
  // A medium of a program that lists its components, a DLL beside it that lists none, and
  // a document.
  void SetUp() override {
    Write("medium/setup.exe",
          support::pe_program({.dlls = {"KERNEL32.dll", "Helper.DLL", "USER32.dll"},
                               .resource_name = "COMPONENTS",
                               .resource = "product\tWEIHERIX Das Weiherwerk\t3.7.0\n"
                                           "library\tzlib\t1.2.13\tzlib, linked statically\n"
                                           "library\txxhash\t0.8.1\n"}));
    Write("medium/helper.dll",
          support::pe_program({.machine = formats::pe::kMachineI386, .dlls = {"kernel32.dll"}}));
    Write("medium/docs/Ratgeber für Vereinsbuchführung.pdf", "%PDF-1.4 a guide");
  }

  medium::Sbom Make(const std::string& target) {
    return medium::make_sbom({.target = At(target),
                              .timestamp = 1799112311,
                              .tool_name = "weiherix-medium",
                              .tool_version = "3.7.0"});
  }

  static std::string Sha256(const std::string& bytes) {
    return formats::hex(formats::sha256(formats::as_bytes(bytes)));
  }

  static bool Has(const std::string& document, const std::string& part) {
    return document.find(part) != std::string::npos;
  }
};

TEST_F(Sbom, ProgramsWithTheirComponentsAndImportsAndEveryFileWithItsDigest) {
  const medium::Sbom sbom = Make("medium");
  ASSERT_TRUE(sbom.ok()) << support::problem_text(sbom);
  EXPECT_EQ(sbom.files, 3u);
  EXPECT_EQ(sbom.programs, 2u);
  EXPECT_EQ(support::problem_text(sbom),
            "warning: " + Path("medium/helper.dll") +
                ": lists none of its components (no resource COMPONENTS)\n");
  const std::string& d = sbom.document;
  EXPECT_TRUE(Has(d, "\"specVersion\": \"1.6\"")) << d;
  EXPECT_TRUE(Has(d, "\"timestamp\": \"2027-01-05T01:25:11Z\""));
  EXPECT_TRUE(Has(d,
                  "\"bom-ref\": \"product\",\n      \"name\": \"WEIHERIX Das Weiherwerk\",\n"
                  "      \"version\": \"3.7.0\""));
  EXPECT_TRUE(Has(d, "\"name\": \"docs/Ratgeber für Vereinsbuchführung.pdf\""));
  EXPECT_TRUE(Has(d, Sha256(Read("medium/docs/Ratgeber für Vereinsbuchführung.pdf"))));
  EXPECT_TRUE(Has(d, Sha256(Read("medium/setup.exe"))));
  EXPECT_TRUE(Has(d,
                  "\"bom-ref\": \"file:setup.exe#zlib\",\n          \"name\": \"zlib\",\n"
                  "          \"version\": \"1.2.13\""));
  // KERNEL32.dll and USER32.dll come with Windows, once each whoever imports them (named as
  // the first importer, helper.dll, spells it); the helper is the medium's own, whatever
  // the case of its name in the import.
  EXPECT_TRUE(Has(d,
                  "\"type\": \"operating-system\",\n      \"bom-ref\": \"dll:kernel32.dll\",\n"
                  "      \"name\": \"kernel32.dll\""));
  EXPECT_EQ(d.find("\"bom-ref\": \"dll:kernel32.dll\""),
            d.rfind("\"bom-ref\": \"dll:kernel32.dll\""));
  EXPECT_TRUE(Has(d, "\"bom-ref\": \"dll:user32.dll\""));
  EXPECT_FALSE(Has(d, "dll:helper.dll"));
  EXPECT_TRUE(Has(d,
                  "\"ref\": \"file:setup.exe\",\n      \"dependsOn\": [\n"
                  "        \"dll:kernel32.dll\",\n        \"dll:user32.dll\",\n"
                  "        \"file:helper.dll\"\n      ]"))
      << d;
  EXPECT_TRUE(Has(d,
                  "\"ref\": \"file:helper.dll\",\n      \"dependsOn\": [\n"
                  "        \"dll:kernel32.dll\"\n      ]"));
}

TEST_F(Sbom, SameFilesGiveTheSameDocument) {
  const std::string first = Make("medium").document;
  std::filesystem::copy(Host("medium"), Host("copy"), std::filesystem::copy_options::recursive);
  EXPECT_EQ(Make("copy").document, first);
}

TEST_F(Sbom, DamagedProgramIsAFileAndAMissingListAWarning) {
  std::string program = Read("medium/setup.exe");
  program.resize(program.size() - 40);  // the section is cut
  Write("medium/setup.exe", program);
  const medium::Sbom sbom = Make("medium");
  ASSERT_TRUE(sbom.ok());
  EXPECT_EQ(sbom.programs, 1u);
  EXPECT_TRUE(Has(support::problem_text(sbom),
                  "warning: " + Path("medium/setup.exe") +
                      ": no sound Windows program: section 1 (.text) lies beyond the end of "
                      "the file; listed as a file\n"));
  EXPECT_TRUE(Has(support::problem_text(sbom),
                  "warning: " + Path("medium") + ": no program names the product's version"));
  EXPECT_TRUE(Has(sbom.document, "\"type\": \"file\",\n      \"bom-ref\": \"file:setup.exe\""));
  EXPECT_TRUE(Has(sbom.document, "\"name\": \"WEIHERIX Das Weiherwerk\"\n"));
}

TEST_F(Sbom, NoDocumentWithoutEveryFile) {
  ASSERT_EQ(mkfifo(Path("medium/pipe").c_str(), 0600), 0);
  const medium::Sbom pipe = Make("medium");
  EXPECT_TRUE(Has(support::problem_text(pipe), Path("medium/pipe") + ": not a plain file\n"));
  EXPECT_EQ(pipe.document, "");
  const medium::Sbom missing = Make("nonexist");
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.document, "");
  EXPECT_TRUE(Has(support::problem_text(missing), "nonexist")) << support::problem_text(missing);
}

}  // namespace
