// The options of the commands that sign programs (medium bundle, iso, sign, release):
// --sign CERT KEY, --pkcs11-module PATH and --timestamp URL, the same on each.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "medium/signing.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace cli {

struct SigningArgs {
  std::vector<std::string> sign;  // CERT KEY
  std::string module;
  std::vector<std::string> timestamps;
  CLI::Option* sign_option = nullptr;
  CLI::Option* module_option = nullptr;
};

// Adds the options to the command; `required` makes --sign one that must be given.
std::shared_ptr<SigningArgs> add_signing_options(CLI::App& command, bool required);

// How to sign, when --sign was given.
std::optional<medium::Signing> signing_of(const SigningArgs& args);

// The lines of what was signed, each indented below the command's own line.
void print_signatures(const std::vector<std::string>& lines, Context& context);

}  // namespace cli
