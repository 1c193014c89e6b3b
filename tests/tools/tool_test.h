// The fixture the tool's tests share: a folder of the test's own (fresh, and removed
// afterwards), files in it by name, and the built weiherix-medium run as a process.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "formats/archive.h"
#include "formats/medium.h"
#include "support/host_folder.h"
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

  // Runs weiherix-medium (the built one, or a copy of it at `program`) with the given
  // arguments (and environment variables, "NAME=value ..."), its output into the files
  // "stdout" and "stderr"; returns its exit code.
  int Run(const std::string& args, const std::string& env = "",
          const std::string& program = WX_MEDIUM_EXE) {
    const std::string command =
        env + " " + program + " " + args + " >" + Path("stdout") + " 2>" + Path("stderr");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::ostringstream out_, err_;
};
