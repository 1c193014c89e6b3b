// The entry of launcher.exe, the head of every bundle: the bundle is its own file.
#include <bits/functexcept.h>
#include <malloc.h>

#include <cstdlib>
#include <exception>
#include <new>

#include "launcher/vorbereitung.h"
#include "platform/system_libraries.h"
#include "platform/temp_run/temp_run.h"

// The C++ run-time's own handler of std::terminate prints the uncaught exception's type,
// demangled, to the standard error, which a window program does not have; with it come the
// demangler and a printf, about a tenth of the launcher's bytes. Ending is all that is left.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

// The library's containers and strings report a misuse or a failed allocation through these
// functions, which throw. The launcher is built without exceptions, so each would end in
// std::terminate, and from there in the abort above; ending at once gives the same end and
// leaves out the exception classes with their strings and the unwinder with its tables.
// These are all the functions of the library's one object file that defines them, and the
// one of std::function, so that the linker takes neither file.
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
void __throw_bad_function_call() { std::abort(); }
}  // namespace std

// The library's operator new reports a failed allocation with std::bad_alloc, which would
// bring the machinery of throwing and, through its locks, the thread library; these
// replacements end the run as the helpers above do. The aligned forms serve the checksum's
// state.
void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) std::abort();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void* operator new(std::size_t size, std::align_val_t align) {
  void* p = _aligned_malloc(size == 0 ? 1 : size, static_cast<std::size_t>(align));
  if (p == nullptr) std::abort();
  return p;
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p, std::align_val_t) noexcept { _aligned_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { _aligned_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { _aligned_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { _aligned_free(p); }

// The launcher runs from the user's Downloads folder, among whatever else the browser put
// there: before anything else, DLLs come from the system folder only.
int main() {
  platform::restrict_library_search();
  return launcher::vorbereiten_und_starten(
      platform::temp_run::own_program().value_or(std::string()), launcher::system_umgebung());
}
