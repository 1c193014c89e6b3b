#include "tools/iso_command.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "platform/host/host_files.h"
#include "platform/host/host_process.h"
#include "tools/exit_codes.h"
#include "tools/medium_command.h"

namespace tools {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kXorriso = "xorriso";

// The arguments every run of xorriso starts with: no startup files of the user, only real
// problems reported, and file names taken and given in UTF-8 whatever the locale says.
std::vector<std::string> xorriso_base() {
  return {"-no_rc", "-report_about", "SORRY", "-local_charset", "UTF-8"};
}

// Runs xorriso with the arguments after the base ones; an empty text when it ended with 0.
std::string run_xorriso(std::vector<std::string> args) {
  const std::optional<fs::path> xorriso = host::find_program(kXorriso);
  if (!xorriso) return "xorriso is not installed (Debian package xorriso)";
  std::vector<std::string> all = xorriso_base();
  all.insert(all.end(), args.begin(), args.end());
  int code = 0;
  if (host::HostResult e = host::run_program(*xorriso, all, {}, code)) return host::message(*e);
  if (code != 0) return "xorriso failed with exit code " + std::to_string(code);
  return {};
}

// A folder of this run's own below the temporary folder, removed with everything in it
// when the owner goes.
class Scratch {
 public:
  host::HostResult create() {
    fs::path temp;
    if (host::HostResult e = host::temp_folder(temp)) return e;
    for (int n = 0;; ++n) {
      const fs::path candidate = temp / ("weiherix-medium-iso-" + std::to_string(n));
      bool made = false;
      if (host::HostResult e = host::create_new_folder(candidate, made)) return e;
      if (made) {
        dir_ = candidate;
        return std::nullopt;
      }
    }
  }
  ~Scratch() {
    if (dir_.empty()) return;
    if (host::HostResult e = host::remove_all(dir_)) {
      std::cerr << "warning: " << host::message(*e) << '\n';
    }
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

}  // namespace

bool is_iso_image(const fs::path& path) {
  // Sector 16 of 2048 bytes holds the first volume descriptor: a type byte, then "CD001".
  constexpr std::streamoff kKennung = 16 * 2048 + 1;
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  char kennung[5] = {};
  return in.seekg(kKennung) && in.read(kennung, sizeof kennung) &&
         std::string_view(kennung, sizeof kennung) == "CD001";
}

int with_extracted_image(const fs::path& image, const std::function<int(const fs::path&)>& check,
                         std::ostream& err) {
  Scratch scratch;
  if (host::HostResult e = scratch.create()) {
    err << host::message(*e) << '\n';
    return kExitInvalid;
  }
  const std::string failed = run_xorriso({"-osirrox", "on", "-indev", host::utf8_of(image),
                                          "-extract", "/", host::utf8_of(scratch.dir())});
  if (!failed.empty()) {
    err << host::utf8_of(image) << ": cannot extract the image: " << failed << '\n';
    return kExitInvalid;
  }
  return check(scratch.dir());
}

int run_medium_iso(const std::string& medium, const std::string& out, std::ostream& stdout_,
                   std::ostream& err) {
  const fs::path ziel = host::path_from_utf8(out);
  if (!host::find_program(kXorriso)) {
    err << "xorriso is not installed (Debian package xorriso)\n";
    return kExitInvalid;
  }
  std::error_code error;
  if (!fs::is_directory(host::path_from_utf8(medium), error)) {
    err << medium << ": no medium folder\n";
    return kExitInvalid;
  }
  if (run_medium_verify(medium, stdout_, err) != kExitOk) {
    err << medium << ": the medium does not pass \"medium verify\"\n";
    return kExitInvalid;
  }
  // xorriso would add a session to an image that is there already: it always gets a new file.
  const fs::path temp =
      ziel.parent_path() / host::path_from_utf8(host::utf8_of(ziel.filename()) + ".~wx-iso");
  struct Gone {
    fs::path path;
    ~Gone() { host::remove(path); }
  } gone{temp};
  if (host::HostResult e = host::remove(temp)) {
    err << host::message(*e) << '\n';
    return kExitInvalid;
  }
  const std::string failed =
      run_xorriso({"-outdev", "stdio:" + host::utf8_of(temp), "-volid", std::string(kIsoVolume),
                   "-joliet", "on", "-map", medium, "/"});
  if (!failed.empty()) {
    err << out << ": not written: " << failed << '\n';
    return kExitInvalid;
  }
  if (!is_iso_image(temp)) {
    err << out << ": not written: xorriso left no image\n";
    return kExitInvalid;
  }
  if (host::HostResult e = host::force_to_disk(temp)) {
    err << host::message(*e) << '\n';
    return kExitInvalid;
  }
  if (host::HostResult e = host::rename(temp, ziel)) {
    err << host::message(*e) << '\n';
    return kExitInvalid;
  }
  stdout_ << "image: " << out << " (volume " << kIsoVolume << ", " << fs::file_size(ziel, error)
          << " bytes)\n";
  return kExitOk;
}

void add_iso_command(CLI::App& medium, int& exit_code) {
  CLI::App* iso = medium.add_subcommand(
      "iso",
      "Write a CD image OUT.iso of the folder MEDIUM through xorriso: ISO 9660 with Joliet "
      "(and Rock Ridge) names, volume label WEIHERIX. MEDIUM must pass \"medium verify\"; "
      "nothing is written when it does not or xorriso fails");
  struct Args {
    std::string medium, out;
  };
  auto args = std::make_shared<Args>();
  iso->add_option("MEDIUM", args->medium, "Folder holding the medium (and setup.exe)")->required();
  iso->add_option("OUT", args->out, "The image to write")->required();
  iso->callback([args, &exit_code] {
    exit_code = run_medium_iso(args->medium, args->out, std::cout, std::cerr);
  });
}

}  // namespace tools
