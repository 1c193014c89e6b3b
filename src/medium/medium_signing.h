// "weiherix-medium medium sign": signs the programs of a medium folder in place, so that
// a CD made of the folder later carries them signed.
#pragma once

#include <filesystem>

#include "medium/signing.h"

namespace medium {

struct MediumSignOptions {
  std::filesystem::path medium;  // a folder with setup.exe; named in messages as given
  Signing signing;
};

// Signs setup.exe, and launcher.exe when the folder holds one, unless it is signed already:
// each into a file beside it, forced to the disk and renamed over it. The folder must hold
// setup.exe.
Signed sign_medium(const MediumSignOptions& options);

}  // namespace medium
