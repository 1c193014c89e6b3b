/*
 * Runs osslsigncode to sign Windows programs and to read signatures back, turning its printed
 * lines into a Signature or a message. Reading goes from carries_signature, which needs no helper
 * program, through run_verify to report_signature, which sorts the result into summary, warning or
 * error. Signing goes from signed_program, which keeps a program whose signature is good enough,
 * to sign_program, which writes a new file and reads it back the same way. signing_problem belongs
 * before the signing, since sign_program takes the key settings as checked. split_pin parts the
 * PIN from the key URI before the arguments are built.
 */
#include "medium/signing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>

#include "formats/bundle.h"
#include "formats/byte_span.h"
#include "formats/pe_image.h"
#include "medium/bundle_writer.h"
#include "platform/host/host_files.h"
#include "platform/host/host_process.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUriScheme = "pkcs11:";
constexpr std::string_view kPinAttribute = "pin-value=";

// The value of a hex digit; -1 for any other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns "%31%32" into "12". A percent sign without two hex digits after it stays as it stands, so
// "5%" and "%zz" come back unchanged.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound asks for two characters after the percent sign, so both reads of text stay inside
    // it. A bad first digit leaves high at -1, and then the second is not looked at.
    const int high = i + 2 < text.size() && text[i] == '%' ? hex_value(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_value(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The attributes of one part of a URI, separated by `separator`, without the PIN's, which
// goes into `pin`.
std::string without_pin(std::string_view part, char separator, std::optional<std::string>& pin) {
  // With ';' the part "token=T;pin-value=12;object=K" gives "token=T;object=K" and the PIN "12".
  // Empty attributes are dropped, so no doubled separator remains, and a later PIN replaces an
  // earlier one.
  std::string kept;
  while (true) {
    const std::size_t end = std::min(part.find(separator), part.size());
    const std::string_view attribute = part.substr(0, end);
    if (attribute.starts_with(kPinAttribute)) {
      pin = percent_decoded(attribute.substr(kPinAttribute.size()));
    } else if (!attribute.empty()) {
      kept += (kept.empty() ? "" : std::string(1, separator)) + std::string(attribute);
    }
    // This test has to come before the cut: after the last attribute there is no separator, and
    // removing end + 1 characters would go past the end. A trailing separator leaves an empty
    // part, which ends here on the next round.
    if (end == part.size()) return kept;
    part.remove_prefix(end + 1);
  }
}

// Whether osslsigncode can read the program at all: it signs and reads Windows programs
// only. Nothing when the file is none, else whether it carries a signature.
std::optional<bool> carries_signature(const fs::path& path) {
  // The headers are enough to find the certificate table, so a large program is not read whole;
  // the file's size goes along as a separate value.
  const std::string head = host::read_file_start(path, formats::kPeHeadersMax);
  return formats::pe_signed(formats::as_bytes(head), host::status_of(path).size);
}

// The indentation goes because run_verify and helper_lines compare the beginnings of lines, and a
// carriage return at the end goes with it. Lines of blanks and tabs are left out.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t begin = line.find_first_not_of(" \t");
    const std::size_t end = line.find_last_not_of(" \t\r");
    if (begin != std::string::npos) lines.push_back(line.substr(begin, end - begin + 1));
  }
  return lines;
}

// "Jan  5 01:34:11 2027 GMT", as OpenSSL prints a time, as "2027-01-05 01:34 UTC"; the
// text itself when it is not of that form.
std::string utc_minute(const std::string& openssl_time) {
  static constexpr std::array<std::string_view, 12> kMonate = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Reading by words skips the double space OpenSSL puts before a day of one digit, so "Jan  5"
  // gives the day "5".
  std::istringstream in(openssl_time);
  std::string month, day, clock, year, zone;
  in >> month >> day >> clock >> year >> zone;
  const auto found = std::find(kMonate.begin(), kMonate.end(), month);
  if (found == kMonate.end() || day.empty() || day.size() > 2 || clock.size() != 8 ||
      year.size() != 4 || zone != "GMT") {
    return openssl_time;
  }
  const std::size_t number = static_cast<std::size_t>(found - kMonate.begin()) + 1;
  // For "Jan  5 01:34:11 2027 GMT" the month is found at index 0 and becomes 0 + 1, padded to
  // "01"; the day "5" becomes "05", and the clock is cut to "01:34". Seconds are dropped, not
  // rounded.
  return year + "-" + (number < 10 ? "0" : "") + std::to_string(number) + "-" +
         (day.size() == 1 ? "0" : "") + day + " " + clock.substr(0, 5) + " UTC";
}

// The common name of a subject as OpenSSL prints it ("/C=DE/O=Weiherwerk/CN=Weiherwerk
// GmbH"), as "CN=..."; the whole subject when it has none.
std::string common_name(const std::string& subject) {
  const std::size_t at = subject.rfind("/CN=");
  if (at == std::string::npos) return subject;
  std::size_t end = subject.size();
  // The next attribute: a slash, letters, an equals sign.
  for (std::size_t slash = subject.find('/', at + 1); slash != std::string::npos;
       slash = subject.find('/', slash + 1)) {
    // A slash may belong to the name itself. In "/CN=A/B Co/O=X" the first slash gives the
    // candidate "B Co/O", whose blank and slash rule it out; the second gives "O", so the result
    // is "CN=A/B Co".
    const std::size_t equals = subject.find('=', slash);
    const std::string_view name = std::string_view(subject).substr(slash + 1, equals - slash - 1);
    if (equals != std::string::npos && !name.empty() &&
        std::all_of(name.begin(), name.end(),
                    [](unsigned char c) { return std::isalnum(c) || c == '.'; })) {
      end = slash;
      break;
    }
  }
  return subject.substr(at + 1, end - at - 1);
}

// OpenSSL's error lines ("40E0...:error:430000A0:PKCS#11 module:ERR_CKR_error:PIN
// incorrect:p11_slot.c:208:") as their library and reason; other lines as they are.
std::string readable_line(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ':');) fields.push_back(field);
  // Splitting at the colons puts the library in field 3 and the reason in field 5; the example
  // above becomes "PKCS#11 module: PIN incorrect". With fewer than six fields the line stays
  // whole.
  if (fields.size() >= 6 && fields[1] == "error") return fields[3] + ": " + fields[5];
  return line;
}

// What osslsigncode said about a run that failed, without its greetings, as lines
// indented below the message.
std::string helper_lines(const std::string& output) {
  // The text begins with a line break when it holds anything, so callers append it straight to
  // their message; it is empty when no line is left.
  std::string text;
  for (const std::string& line : lines_of(output)) {
    if (line == "Succeeded" || line == "Failed" || line.starts_with("Engine \"") ||
        line.starts_with("Connecting to ")) {
      continue;
    }
    std::string readable = readable_line(line);
    if (readable.find("Failed to find and load 'pkcs11' engine") != std::string::npos) {
      readable += " (Debian package libengine-pkcs11-openssl)";
    }
    text += "\n  " + readable;
  }
  return text;
}

// The exit code travels with the reading because it decides on trust; it starts at -1 so that it
// does not look like success before a run has set it.
struct Verified {
  Signature signature;
  int code = -1;
};

// osslsigncode's verdict on the signature, with `ca` as the trusted authorities when given.
Verified run_verify(const fs::path& signer, const fs::path& path,
                    const std::optional<fs::path>& ca) {
  // Goes through the output once, collecting the digest, signer, time and errors, and judges them
  // after the loop. An early return leaves the reason in `unreadable` and `trusted` false.
  Verified verified;
  Signature& s = verified.signature;
  std::vector<std::string> args = {"verify", "-in", host::utf8_of(path)};
  if (ca) args.insert(args.end(), {"-CAfile", host::utf8_of(*ca)});
  std::string output;
  if (const host::HostResult e =
          host::run_program_captured(signer, args, "", output, verified.code)) {
    s.unreadable = host::message(*e);
    return verified;
  }
  bool in_signer = false, digest = false;
  std::vector<std::string> errors;
  for (const std::string& line : lines_of(output)) {
    if (line == "No signature found") {
      // The program's headers name a certificate table: it was meant to be signed.
      s.present = true;
      s.unreadable = "osslsigncode finds no signature in its certificate table";
      return verified;
    }
    if (line.starts_with("Calculated message digest")) {
      digest = true;
      s.matches = line.find("MISMATCH") == std::string::npos;
    }
    // The flag stays set from here on. Subjects printed earlier are passed over, and the first one
    // after this heading is kept, so that later certificates do not replace the signer.
    if (line.starts_with("Signer's certificate:")) in_signer = true;
    if (in_signer && line.starts_with("Subject: ") && s.signer.empty()) {
      s.signer = common_name(line.substr(9));
    }
    if (line.starts_with("Timestamp time: ") && s.timestamp.empty()) {
      s.timestamp = utc_minute(line.substr(16));
    }
    const std::size_t why = line.find("Verify error: ");
    if (why != std::string::npos) {
      const std::string reason = line.substr(why + 14);
      // The same reason can be printed more than once; it is kept once, in the order of its first
      // appearance.
      if (std::find(errors.begin(), errors.end(), reason) == errors.end()) errors.push_back(reason);
    }
  }
  s.present = digest;
  // A matching digest without a signer counts as unreadable, since there is nobody to name. A
  // digest that does not match passes even without one, so that report_signature can still report
  // the program as changed.
  if (!digest || (s.matches && s.signer.empty())) {
    s.unreadable = "osslsigncode cannot read the signature" + helper_lines(output);
    return verified;
  }
  // Trust rests on the exit code, not on the collected errors, which serve to explain a refusal.
  s.trusted = verified.code == 0;
  for (const std::string& reason : errors) s.distrust += (s.distrust.empty() ? "" : "; ") + reason;
  return verified;
}

}  // namespace

bool is_pkcs11_uri(std::string_view key) { return key.starts_with(kUriScheme); }

// The URI must begin with the scheme, since the prefix is cut off without a test; callers ask
// is_pkcs11_uri first. "pkcs11:token=T?pin-value=1%32" gives "pkcs11:token=T" and the PIN "12".
KeyUri split_pin(std::string_view uri) {
  KeyUri split;
  uri.remove_prefix(kUriScheme.size());
  // Attributes before the question mark are separated by ';', those after it by '&', so the two
  // parts are split separately. A PIN in the second part replaces one from the first.
  const std::size_t query = std::min(uri.find('?'), uri.size());
  split.uri = std::string(kUriScheme) + without_pin(uri.substr(0, query), ';', split.pin);
  if (query < uri.size()) {
    const std::string rest = without_pin(uri.substr(query + 1), '&', split.pin);
    // When the PIN was the whole query, the question mark goes too.
    if (!rest.empty()) split.uri += "?" + rest;
  }
  return split;
}

std::string shown_key(std::string_view key) {
  return is_pkcs11_uri(key) ? split_pin(key).uri : std::string(key);
}

// Works on free text, not on a parsed URI: a value ends at a separator, a quote, a blank, a tab, a
// line break or the end of the text. "pin-value=12;object=K" becomes "pin-value=***;object=K".
std::string hide_pins(std::string text) {
  for (std::size_t at = text.find(kPinAttribute); at != std::string::npos;
       at = text.find(kPinAttribute, at + 1)) {
    const std::size_t begin = at + kPinAttribute.size();
    const std::size_t end = std::min(text.find_first_of(";&?'\" \t\n", begin), text.size());
    text.replace(begin, end - begin, "***");
  }
  return text;
}

// Gives the first problem found, in the order program, certificate, key, time-stamp URLs. It looks
// at files and the form of the URLs, and contacts no authority.
std::optional<std::string> signing_problem(const std::optional<Signing>& wanted) {
  if (!wanted) return std::nullopt;
  const Signing& signing = *wanted;
  if (!host::find_program(kSigner)) return "cannot sign: osslsigncode is not installed";
  const auto unreadable = [](const fs::path& path) -> std::optional<std::string> {
    if (host::is_file(path)) return std::nullopt;
    return host::utf8_of(path) + ": " + host::unreadable_file(path);
  };
  if (std::optional<std::string> p = unreadable(signing.cert)) return p;
  if (is_pkcs11_uri(signing.key)) {
    // sign_program reads the module's path for a URI key without asking whether there is one; this
    // check is what ensures it.
    if (!signing.pkcs11_module) {
      return shown_key(signing.key) + ": a PKCS#11 key needs its module (--pkcs11-module)";
    }
    if (std::optional<std::string> p = unreadable(*signing.pkcs11_module)) return p;
  } else if (std::optional<std::string> p = unreadable(host::path_from_utf8(signing.key))) {
    return p;
  }
  for (const std::string& url : signing.timestamps) {
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
      return url + ": no time-stamp authority (an http:// or https:// URL)";
    }
  }
  return std::nullopt;
}

Signature read_signature(const fs::path& path, const std::optional<fs::path>& trust) {
  Signature s;
  const std::optional<bool> carries = carries_signature(path);
  if (!carries) {
    s.unreadable = "not a Windows program";
    return s;
  }
  // Present stays false and `unreadable` empty, which report_signature takes as "not signed",
  // unlike a file that could not be read.
  if (!*carries) return s;
  s.present = true;
  const std::optional<fs::path> signer = host::find_program(kSigner);
  if (!signer) {
    s.unreadable = "osslsigncode is not installed";
    return s;
  }
  Verified verified = run_verify(*signer, path, std::nullopt);
  // A second run with `trust` can help only where the digest matches and just the trust is
  // lacking. Its result is taken only if it is trusted; otherwise the reasons from the first run
  // stay.
  if (!verified.signature.trusted && verified.signature.matches && trust) {
    const Verified again = run_verify(*signer, path, trust);
    if (again.signature.trusted) verified = again;
  }
  return verified.signature;
}

// Looks at neither `matches` nor `trusted`, so a caller has to settle those before it shows the
// text.
std::string signature_text(const Signature& s) {
  if (!s.present) return "not signed";
  return "signed by " + s.signer + ", " +
         (s.timestamp.empty() ? "not timestamped" : "timestamped " + s.timestamp);
}

void report_signature(const std::string& name, const Signature& s,
                      std::vector<std::string>& summary, Outcome& outcome) {
  // This case comes first because an unreadable signature can have `present` set and `matches`
  // false, and would otherwise be reported as a changed program.
  if (!s.unreadable.empty()) {
    outcome.warning(name + ": signature not checked: " + s.unreadable);
  } else if (!s.present) {
    outcome.warning(name + ": not signed");
  } else if (!s.matches) {
    outcome.error(name +
                  ": the signature does not match the program: it was changed after "
                  "the signing");
  } else {
    summary.push_back(name + ": " + signature_text(s));
    if (!s.trusted) {
      outcome.warning(name + ": the signature is not trusted here" +
                      (s.distrust.empty() ? std::string() : " (" + s.distrust + ")"));
    }
  }
}

std::array<std::string_view, 2> medium_programs() {
  return {formats::kSetupProgramm, kLauncherName};
}

void report_signatures(const fs::path& folder, const std::optional<fs::path>& bundle,
                       MediumReport& report) {
  for (const std::string_view name : medium_programs()) {
    const fs::path program = host::entry_for(folder, name);
    if (!host::is_file(program)) continue;
    report_signature(host::utf8_of(program.filename()), read_signature(program), report.summary,
                     report);
  }
  if (bundle) {
    report_signature(host::utf8_of(bundle->filename()), read_signature(*bundle), report.summary,
                     report);
  }
}

// The signing certificate file serves as extra authorities, so a signature from a private
// authority can count as trusted. `signature` is filled in whatever the answer, and signed_program
// takes its text from it.
bool signed_already(const Signing& signing, const fs::path& program, Signature& signature) {
  signature = read_signature(program, signing.cert);
  return signature.unreadable.empty() && signature.present && signature.matches &&
         signature.trusted && (signing.timestamps.empty() || !signature.timestamp.empty());
}

Signed sign_program(const Signing& signing, const fs::path& in, const fs::path& out,
                    const std::string& name) {
  Signed done;
  const std::optional<fs::path> signer = host::find_program(kSigner);
  if (!signer) {
    done.error("cannot sign: osslsigncode is not installed");
    return done;
  }
  // This asks whether there is an answer at all, not what it is: a program that already carries a
  // signature goes on to be signed.
  if (!carries_signature(in)) {
    done.error(name + ": not a Windows program, so it cannot be signed");
    return done;
  }
  std::vector<std::string> args = {"sign", "-h", "sha256"};
  std::string pin;
  if (is_pkcs11_uri(signing.key)) {
    const KeyUri key = split_pin(signing.key);
    args.insert(args.end(), {"-pkcs11module", host::utf8_of(*signing.pkcs11_module), "-certs",
                             host::utf8_of(signing.cert), "-key", key.uri});
    // The "-" makes osslsigncode read the PIN from its standard input, where the run below passes
    // it, because a command line can be seen by other processes. Without a PIN the input is empty.
    if (key.pin) {
      pin = *key.pin;
      args.insert(args.end(), {"-readpass", "-"});
    }
  } else {
    args.insert(args.end(), {"-certs", host::utf8_of(signing.cert), "-key", signing.key});
  }
  for (const std::string& url : signing.timestamps) args.insert(args.end(), {"-ts", url});
  args.insert(args.end(), {"-in", host::utf8_of(in), "-out", host::utf8_of(out)});
  // osslsigncode will not write over a file; one left by a run that was killed goes.
  if (const host::HostResult e = host::remove(out)) {
    done.error(host::message(*e));
    return done;
  }
  std::string output;
  int code = 0;
  if (const host::HostResult e = host::run_program_captured(*signer, args, pin, output, code)) {
    done.error(name + ": not signed: " + host::message(*e));
    return done;
  }
  // Exit code 0 is not enough, the output file must be there too. Whatever a failed run wrote is
  // removed, so that it is not mistaken for a signed program.
  if (code != 0 || !host::is_file(out)) {
    host::remove(out);
    done.error(name + ": not signed: osslsigncode failed with exit code " + std::to_string(code) +
               helper_lines(output));
    return done;
  }
  // The authorities that did not answer before one did.
  for (const std::string& line : lines_of(output)) {
    if (line.find("Failed to get data from ") != std::string::npos) {
      // The authority is the last word of the line, taken from after the last blank. The signing
      // has succeeded by this point, hence the warning and not an error.
      done.warning(name + ": time-stamp authority " + line.substr(line.rfind(' ') + 1) +
                   " did not answer; the next one did");
    }
  }
  if (const host::HostResult e = host::force_to_disk(out)) {
    done.error(host::message(*e));
    return done;
  }
  // Reads the new file from scratch instead of relying on the exit code, with the signing
  // certificates as extra authorities. A signature that is missing or does not match is an error;
  // lacking trust becomes a warning through report_signature.
  const Signature signature = read_signature(out, signing.cert);
  if (!signature.present || !signature.matches) {
    done.error(name + ": osslsigncode left no sound signature");
    return done;
  }
  std::vector<std::string> summary;
  report_signature(name, signature, summary, done);
  done.lines = summary;
  return done;
}

// Callers must take the file from `ship`, not from `out`: for a kept program it is `program`
// itself and `out` is not written. The reset at the start ensures that an earlier value does not
// outlive an error.
Signed signed_program(const Signing& signing, const fs::path& program, const fs::path& out,
                      const std::string& name, std::optional<fs::path>& ship) {
  ship.reset();
  Signature existing;
  if (signed_already(signing, program, existing)) {
    Signed kept;
    kept.lines.push_back(name + ": " + signature_text(existing) + " (signed before, kept)");
    ship = program;
    return kept;
  }
  Signed done = sign_program(signing, program, out, name);
  if (done.ok()) ship = out;
  return done;
}

}  // namespace medium
