/*
 * Goes through the programs of a medium folder and renames a signed copy over each one not signed
 * yet. The folder, the signing options and setup.exe are checked before a program is touched.
 * signed_program() works on a file beside the program and tells through ship which file counts.
 * The first failure ends the run, and programs replaced before it stay replaced.
 */
#include "medium/medium_signing.h"

#include "formats/bundle.h"
#include "platform/host/host_files.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

Signed sign_medium(const MediumSignOptions& options) {
  Signed done;
  const std::string shown = host::utf8_of(options.medium);
  if (!host::is_folder(options.medium)) {
    done.error(shown + ": " + host::unreadable_folder(options.medium) +
               " (a bundle or an image is signed as it is written: medium bundle --sign, "
               "medium iso --sign)");
    return done;
  }
  if (const std::optional<std::string> p = signing_problem(options.signing)) {
    done.error(*p);
    return done;
  }
  if (!host::is_file(host::entry_for(options.medium, formats::kSetupProgramm))) {
    done.error(shown + ": no " + std::string(formats::kSetupProgramm));
    return done;
  }
  for (const std::string_view name : medium_programs()) {
    const fs::path program = host::entry_for(options.medium, name);
    // setup.exe was found above, so this passes over a program the folder may lack, such as
    // launcher.exe.
    if (!host::is_file(program)) continue;
    // For launcher.exe this is launcher.exe.~wx-signed in the same folder, so the rename stays on
    // one file system.
    const fs::path beside = program.parent_path() /
                            host::path_from_utf8(host::utf8_of(program.filename()) + ".~wx-signed");
    std::optional<fs::path> ship;
    const Signed signed_one =
        signed_program(options.signing, program, beside, host::utf8_of(program), ship);
    done.add(signed_one);
    done.lines.insert(done.lines.end(), signed_one.lines.begin(), signed_one.lines.end());
    if (!ship) {
      host::remove(beside);
      return done;
    }
    // ship names the program itself when it is signed already: nothing to rename.
    if (*ship == program) continue;
    if (const host::HostResult e = host::rename(beside, program)) {
      host::remove(beside);
      done.error(host::message(*e));
      return done;
    }
    if (const host::HostResult e = host::force_folder_to_disk(options.medium)) {
      done.error(host::message(*e));
      return done;
    }
  }
  return done;
}

}  // namespace medium
