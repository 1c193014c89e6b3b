// The fixture the tool's tests share: a folder of the test's own (fresh, and removed
// afterwards), files in it by name, the problems of an operation as the lines "err" holds
// them, and (tool_process.h) the built weiherix-medium run as a process.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "formats/archive.h"
#include "formats/medium.h"
#include "medium/outcome.h"
#include "platform/host/host_files.h"
#include "support/host_folder.h"
#include "support/outcome_text.h"
#include "support/tree.h"

class ToolTest : public support::HostFolderTest {
 protected:
  // Changes the catalog of the archive pair in `folder` (below the test's folder) in
  // place, as a damaged or hand-made medium would have it; the bytes after it stay.
  void EditKatalog(const std::string& folder, const std::function<void(formats::Catalog&)>& edit) {
    const std::string name = folder + "/" + std::string(formats::kKatalogDatei);
    const std::string bytes = Read(name);
    ASSERT_GE(bytes.size(), formats::kKatalogGroesse) << name;
    std::array<std::uint8_t, formats::kKatalogGroesse> raw;
    std::copy_n(bytes.begin(), raw.size(), raw.begin());
    formats::Catalog katalog = formats::decode_catalog(raw);
    edit(katalog);
    formats::encode_catalog(katalog, raw);
    Write(name, std::string(raw.begin(), raw.end()) + bytes.substr(raw.size()));
  }

  // Takes an operation's outcome: its problems into err_, a warning after "warning: ", each
  // on a line; its lines of what it made good into out_. 0 when it did what it was asked,
  // else 1.
  int Take(const medium::Outcome& outcome) {
    out_.str("");
    err_.str(support::problem_text(outcome));
    for (const std::string& line : outcome.done) out_ << line << '\n';
    return outcome.ok() ? 0 : 1;
  }

  // A path below the test's folder as an operation takes it.
  std::filesystem::path At(const std::string& name) const {
    return platform::host::path_from_utf8(Path(name));
  }

  std::ostringstream out_, err_;
};
