/*
 * Ties the signing options of a command to one shared SigningArgs and later turns what was parsed
 * into a medium::Signing. add_signing_options runs while the command is set up; signing_of must
 * wait until the parsing is done, as it asks the options whether they were given. The option
 * pointers in SigningArgs belong to the command, which must outlive their use.
 */
#include "cli/signing_options.h"

#include <CLI/CLI.hpp>
#include <ostream>

#include "cli/options.h"
#include "platform/host/host_files.h"

namespace cli {

namespace host = platform::host;

std::shared_ptr<SigningArgs> add_signing_options(CLI::App& command, bool required) {
  auto args = std::make_shared<SigningArgs>();
  args->sign_option =
      command
          .add_option("--sign", args->sign,
                      "Sign with osslsigncode: CERT.pem (the certificate and its chain) and KEY, "
                      "a PEM file or a PKCS#11 URI of a key on a token "
                      "(pkcs11:token=...;object=...;pin-value=...)")
          ->expected(2)
          ->type_name("CERT KEY");
  refuse_empty_paths(*args->sign_option);
  if (required) args->sign_option->required();
  args->module_option = add_path(command, "--pkcs11-module", args->module, PathKind::file,
                                 "The token's PKCS#11 module, for a URI")
                            ->needs(args->sign_option);
  // One URL for each --timestamp: a list option would otherwise also take the words after it, such
  // as the command's SOURCE.
  command
      .add_option("--timestamp", args->timestamps,
                  "An RFC 3161 time-stamp authority's URL; give several to try them in order")
      ->type_name("URL")
      ->allow_extra_args(false)
      ->needs(args->sign_option);
  return args;
}

std::optional<medium::Signing> signing_of(const SigningArgs& args) {
  if (!args.sign_option->count()) return std::nullopt;
  // Both elements exist because --sign expects exactly two values. KEY stays text, as it may be a
  // URI and not a path.
  medium::Signing signing{host::path_from_utf8(args.sign[0]), args.sign[1], std::nullopt,
                          args.timestamps};
  if (args.module_option->count()) signing.pkcs11_module = host::path_from_utf8(args.module);
  return signing;
}

void print_signatures(const std::vector<std::string>& lines, Context& context) {
  for (const std::string& line : lines) context.report() << "  " << line << '\n';
}

}  // namespace cli
