// The Authenticode signatures of the programs a customer receives (setup.exe, a bundle),
// made and read by osslsigncode (Debian package osslsigncode). The key is a PEM file or,
// as certificate authorities issue code-signing keys today, a key on a token or HSM that a
// PKCS#11 URI names (RFC 7512: "pkcs11:token=...;object=..."), reached through OpenSSL's
// PKCS#11 engine (Debian package libengine-pkcs11-openssl) and the token's module. Each
// signature gets the time of an RFC 3161 time-stamp authority, so that it stays valid when
// the certificate expires.
//
// A PIN in the URI ("pin-value=...") is a secret: it never reaches a message or a command
// line. osslsigncode gets the URI without it and reads the PIN from its standard input.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "medium/medium_check.h"
#include "medium/outcome.h"

namespace medium {

inline constexpr std::string_view kSigner = "osslsigncode";

// How to sign.
struct Signing {
  std::filesystem::path cert;  // PEM: the signer's certificate, then those of its chain
  std::string key;             // a PEM file, or a PKCS#11 URI
  std::optional<std::filesystem::path> pkcs11_module;  // the token's module, for a URI
  std::vector<std::string> timestamps;                 // the authorities' URLs, tried in order
};

// A PKCS#11 URI without its PIN, which may be shown and passed on, and the PIN itself,
// percent-decoded, which may not.
struct KeyUri {
  std::string uri;
  std::optional<std::string> pin;
};
bool is_pkcs11_uri(std::string_view key);
KeyUri split_pin(std::string_view uri);
// The key as messages name it: a URI without its PIN, a path as given.
std::string shown_key(std::string_view key);
// The text with the value of every "pin-value=" in it hidden, for a text that may quote a
// command line, such as the message about a wrong one.
std::string hide_pins(std::string text);

// Why signing cannot begin (osslsigncode missing, a file that is not there, a URI without
// a module, a time-stamp authority that is no URL), or nothing, also when nothing is to be
// signed: checked before an operation does its work.
std::optional<std::string> signing_problem(const std::optional<Signing>& signing);

// What a program's signature says, as osslsigncode reads it.
struct Signature {
  bool present = false;    // it carries one
  bool matches = false;    // its digest is the program's: nothing changed since the signing
  std::string signer;      // "CN=..." of the signer's certificate, else its whole subject
  std::string timestamp;   // "2027-01-04 21:36 UTC"; empty without one
  bool trusted = false;    // its certificates lead to an authority trusted here
  std::string distrust;    // why not, in OpenSSL's words
  std::string unreadable;  // why the signature could not be read at all
};

// Reads the signature of the program at `path`: trusted are the authorities of the
// system's store, and those of `trust` (a PEM file) when given.
Signature read_signature(const std::filesystem::path& path,
                         const std::optional<std::filesystem::path>& trust = std::nullopt);

// "signed by CN=..., timestamped 2027-01-04 21:36 UTC", "signed by CN=..., not
// timestamped", or "not signed".
std::string signature_text(const Signature& signature);

// The line of `medium verify` for the program `name`: a summary line for a sound
// signature, a warning for none or one not trusted here, an error for one that does not
// match the program or cannot be read.
void report_signature(const std::string& name, const Signature& signature,
                      std::vector<std::string>& summary, Outcome& outcome);

// The programs of a medium folder that a customer may receive: setup.exe and launcher.exe.
std::array<std::string_view, 2> medium_programs();

// The lines of report_signature for the programs of the medium in `folder` (those it
// holds) and, for a bundle, for the bundle itself.
void report_signatures(const std::filesystem::path& folder,
                       const std::optional<std::filesystem::path>& bundle, MediumReport& report);

// What was signed, a line for each program ("setup.exe: signed by ...").
struct Signed : Outcome {
  std::vector<std::string> lines;
};

// Whether the program carries a signature that signing it again would not better: sound,
// trusted here or by the certificates of `signing`, and timestamped when timestamps are
// asked for.
bool signed_already(const Signing& signing, const std::filesystem::path& program,
                    Signature& signature);

// Signs the program `in` into the new file `out`, forced to the disk, and reads the
// signature back; `name` names the program in messages and in the line of what was done.
Signed sign_program(const Signing& signing, const std::filesystem::path& in,
                    const std::filesystem::path& out, const std::string& name);

// The program as it is when it is signed already, else signed into `out`: the file to
// ship, in `ship`; nothing there after an error.
Signed signed_program(const Signing& signing, const std::filesystem::path& program,
                      const std::filesystem::path& out, const std::string& name,
                      std::optional<std::filesystem::path>& ship);

}  // namespace medium
