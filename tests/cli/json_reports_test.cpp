// The reports of --json against their schema, docs/json/weiherix-medium-reports.schema.json,
// checked by python3-jsonschema: each command's report when it succeeds, when it finds a
// problem and when its path is missing, with "ok" as its exit code says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/medium_files.h"
#include "support/tool_process.h"

namespace {

using JsonReports = WithTool<MediumFiles>;

const std::string kSchema =
    std::string(WX_SOURCE_DIR) + "/docs/json/weiherix-medium-reports.schema.json";
const std::string kValidator = std::string(WX_SOURCE_DIR) + "/tests/cli/validate_report.py";

// Runs each command on inputs chosen for their exit code, then checks the report twice: by a text
// search for the success flag, and by the validator script against the schema. The checks in the
// loop are EXPECTs, so one bad report does not hide those of the later cases.
TEST_F(JsonReports, EveryReportIsValidUnderTheSchema) {
  ASSERT_EQ(Build(), 0) << err_.str();
  Write("broken/" + std::string(formats::kKatalogDatei), Read("medium/w_eiherX.000"));
  // The catalogue is copied whole and the data file cut to its first 200 bytes, so the pair is
  // readable by name but not sound.
  Write("broken/" + std::string(formats::kDatenDatei), Read("medium/w_eiherX.dat").substr(0, 200));
  // A folder that exists but holds no backup: "backup list" exits with 0 on it, "backup verify"
  // with 1.
  Write("leer/notiz.txt", "");
  const std::string medium = Path("medium"), broken = Path("broken"), none = Path("nonexist");
  const struct {
    std::string command, path;
    int exit_code;
  } kCases[] = {
      {"medium verify", medium, 0},     {"medium verify", broken, 1},
      {"medium verify", none, 1},       {"archive verify", medium, 0},
      {"archive verify", broken, 1},    {"archive verify", none, 1},
      {"backup verify", medium, 0},     {"backup verify", Path("leer"), 1},
      {"archive list", medium, 0},      {"archive list", broken, 1},
      {"archive list", none, 1},        {"backup list", medium, 0},
      {"backup list", Path("leer"), 0}, {"backup list", none, 1},
      {"medium simulate", medium, 0},   {"medium simulate", none, 1},
  };
  for (const auto& c : kCases) {
    const std::string args = c.command + " --json " + c.path;
    EXPECT_EQ(Run(args), c.exit_code) << args << "\n" << Read("stderr");
    const std::string report = Read("stdout");
    // The dry run names its flag "success", the other commands "ok"; "archive list" on the broken
    // pair must thus contain "ok": false.
    const std::string ok = c.command == "medium simulate" ? "\"success\": " : "\"ok\": ";
    EXPECT_NE(report.find(ok + (c.exit_code == 0 ? "true" : "false")), std::string::npos)
        << args << "\n"
        << report;
    // The command's name is quoted because its space would otherwise make two arguments. The
    // validator's output goes to a file of its own, so the report in stdout stays as the tool
    // wrote it.
    const std::string check = "python3 " + kValidator + " " + kSchema + " " + Path("stdout") +
                              " '" + c.command + "' >" + Path("invalid") + " 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << args << "\n" << Read("invalid") << report;
  }
}

// The dry run's report keeps the members and the layout it had before there were others.
TEST_F(JsonReports, TheDryRunKeepsItsReport) {
  ASSERT_EQ(Build(), 0) << err_.str();
  ASSERT_EQ(Run("medium simulate --json " + Path("medium")), 0) << Read("stderr");
  const std::vector<std::string> lines = Lines(Read("stdout"));
  // Stops here on a short report, since indexing past the end of the vector below would be
  // undefined.
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "{");
  EXPECT_EQ(lines[1], "  \"command\": \"medium simulate\",");
  EXPECT_EQ(lines[2], "  \"success\": true,");
  EXPECT_EQ(lines[3], "  \"exit_code\": 0,");
  EXPECT_EQ(lines[4], "  \"problem\": \"\",");
  EXPECT_EQ(lines[5], "  \"events\": [");
  EXPECT_TRUE(lines[6].starts_with("    {\"window\": \"setupfrm\", \"caption\": ")) << lines[6];
  // After C++ unescaping the path reads D:\\WWEIHERIXD\\, the JSON form of D:\WWEIHERIXD\. The
  // closing comma means another entry must follow.
  EXPECT_TRUE(
      HasLine(lines, "    {\"path\": \"D:\\\\WWEIHERIXD\\\\\", \"folder\": true, \"size\": 0},"))
      << Read("stdout");
}

}  // namespace
