// The entry of launcher.exe, the head of every bundle: the bundle is its own file.
#include <cstdlib>
#include <exception>

#include "launcher/vorbereitung.h"
#include "platform/temp_run.h"

// The C++ run-time's own handler of std::terminate prints the uncaught exception's type,
// demangled, to the standard error, which a window program does not have; with it come the
// demangler and a printf, about a tenth of the launcher's bytes. Ending is all that is left.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

int main() {
  return launcher::vorbereiten_und_starten(
      platform::temp_run::own_program().value_or(std::string()), launcher::system_umgebung());
}
