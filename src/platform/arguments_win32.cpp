// shellapi.h needs the types of windows.h before it.
#include <windows.h>

#include <shellapi.h>

#include "platform/arguments.h"
#include "text/unicode.h"

namespace platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // Without memory for the wide copy the narrow arguments are all there is.
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(unicode::utf8_from_wide(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace platform
