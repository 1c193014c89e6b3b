// A token with a key and a time-stamp authority for the tests that sign (posix): made by
// tests/support/signing-fixture in a folder of their own, which goes with them. The key is
// generated on a SoftHSM2 token and never leaves it; the authority answers on 127.0.0.1
// while the fixture lives.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/host/host_files.h"

extern char** environ;

namespace support {

class SigningFixture {
 public:
  // The folder is made fresh; SOFTHSM2_CONF names the token's configuration from now on.
  explicit SigningFixture(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const std::string script = std::string(WX_SOURCE_DIR) + "/tests/support/signing-fixture";
    if (std::system((script + " token " + folder_.string() + " >" +
                     (folder_ / "token.log").string() + " 2>&1")
                        .c_str()) != 0) {
      problem_ = "no token: " + Read("token.log");
      return;
    }
    setenv("SOFTHSM2_CONF", (folder_ / "softhsm2.conf").c_str(), 1);
    std::string tsa = folder_.string();
    std::string command = "tsa";
    char* argv[] = {const_cast<char*>(script.c_str()), command.data(), tsa.data(), nullptr};
    if (posix_spawn(&authority_, script.c_str(), nullptr, nullptr, argv, environ) != 0) {
      problem_ = "the time-stamp authority does not start";
      return;
    }
    // It says where it answers once it does: a wait for that, with a generous bound.
    for (int waited = 0; waited < 30'000 && url().empty(); waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (url().empty()) problem_ = "the time-stamp authority does not answer";
  }
  ~SigningFixture() {
    if (authority_ > 0) {
      kill(authority_, SIGTERM);
      waitpid(authority_, nullptr, 0);
    }
    unsetenv("SOFTHSM2_CONF");
    std::filesystem::remove_all(folder_);
  }
  SigningFixture(const SigningFixture&) = delete;
  SigningFixture& operator=(const SigningFixture&) = delete;

  // Why the fixture could not be made; empty when it is there.
  const std::string& problem() const { return problem_; }

  std::string cert() const { return (folder_ / "cert.pem").string(); }
  std::string tsa_cert() const { return (folder_ / "tsa.pem").string(); }
  std::string module() const { return Read("module"); }
  // pkcs11:token=wx-release;object=wx-key;type=private;pin-value=123456
  std::string key() const { return Read("key"); }
  static constexpr const char* kPin = "123456";
  std::string url() const { return Read("tsa.url"); }

  // The options of a command that signs with the token and the authority, after an
  // authority that never answers.
  std::string options() const {
    return "--sign " + cert() + " '" + key() + "' --pkcs11-module " + module() +
           " --timestamp http://127.0.0.1:1/ --timestamp " + url();
  }

  // Whether osslsigncode accepts the program's signature, trusting the fixture's
  // certificates; its report otherwise.
  std::string verify(const std::filesystem::path& program) const {
    const std::filesystem::path log = folder_ / "verify.log";
    const int status =
        std::system(("osslsigncode verify -CAfile " + cert() + " -TSA-CAfile " + tsa_cert() +
                     " -in '" + program.string() + "' >" + log.string() + " 2>&1")
                        .c_str());
    return status == 0 ? "ok" : Read("verify.log");
  }

 private:
  std::string Read(const char* name) const {
    return platform::host::read_whole_file(folder_ / name).value_or("");
  }

  std::filesystem::path folder_;
  pid_t authority_ = 0;
  std::string problem_;
};

}  // namespace support
