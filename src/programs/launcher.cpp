// The entry of launcher.exe, the head of every bundle: the bundle is its own file.
#include "launcher/vorbereitung.h"
#include "platform/host_process.h"

int main() {
  return launcher::vorbereiten_und_starten(
      platform::host::own_program().value_or(std::filesystem::path()), launcher::system_umgebung());
}
