// The entry of launcher.exe, the head of every bundle: the bundle is its own file.
#include <bits/functexcept.h>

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

// The library's containers and strings report a misuse or a failed allocation through these
// functions, which throw. Nothing in the launcher catches an exception, so each would end in
// std::terminate, and from there in the abort above; ending at once gives the same end and
// leaves out the exception classes with their strings and the unwinder's tables for them,
// about a sixth of the launcher's bytes. These are all the functions of the library's one
// object file that defines them, so that the linker never takes that file as well.
namespace std {
void __throw_bad_exception() { std::abort(); }
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_bad_cast() { std::abort(); }
void __throw_bad_typeid() { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_domain_error(const char*) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_runtime_error(const char*) { std::abort(); }
void __throw_range_error(const char*) { std::abort(); }
void __throw_overflow_error(const char*) { std::abort(); }
void __throw_underflow_error(const char*) { std::abort(); }
}  // namespace std

int main() {
  return launcher::vorbereiten_und_starten(
      platform::temp_run::own_program().value_or(std::string()), launcher::system_umgebung());
}
