#include "platform/arguments.h"

namespace platform {

// The host hands the arguments over as the bytes they were typed in: UTF-8 here.
std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace platform
