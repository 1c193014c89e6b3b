// The PIN of a key's URI: taken out whole, percent-decoded, wherever RFC 7512 lets it
// stand, and hidden in any text that quotes a command line.
#include "medium/signing.h"

#include <gtest/gtest.h>

namespace {

// The separator goes with the attribute: standing first in the path, pin-value takes the ';' after
// it, and as the sole query attribute it takes the '?'. An empty pin-value gives a PIN of "",
// which is not the same as no PIN, and a pin-source stays in the URI.
TEST(Signing, TakesThePinOutOfAUri) {
  const struct {
    const char* uri;
    const char* without;
    std::optional<std::string> pin;
  } faelle[] = {
      {"pkcs11:token=wx;object=key;pin-value=1234", "pkcs11:token=wx;object=key", "1234"},
      {"pkcs11:pin-value=1234;token=wx", "pkcs11:token=wx", "1234"},
      {"pkcs11:token=wx?pin-value=12%3B4", "pkcs11:token=wx", "12;4"},
      {"pkcs11:token=wx?module-name=p11&pin-value=1234", "pkcs11:token=wx?module-name=p11", "1234"},
      {"pkcs11:token=wx;object=key", "pkcs11:token=wx;object=key", std::nullopt},
      {"pkcs11:token=wx?pin-source=file:/run/pin", "pkcs11:token=wx?pin-source=file:/run/pin",
       std::nullopt},
      {"pkcs11:token=wx;pin-value=", "pkcs11:token=wx", ""},
  };
  for (const auto& fall : faelle) {
    const medium::KeyUri split = medium::split_pin(fall.uri);
    EXPECT_EQ(split.uri, fall.without) << fall.uri;
    EXPECT_EQ(split.pin, fall.pin) << fall.uri;
    EXPECT_EQ(medium::shown_key(fall.uri), fall.without) << fall.uri;
  }
  EXPECT_FALSE(medium::is_pkcs11_uri("key.pem"));
  // A key that is no pkcs11 URI is shown unchanged, even with pin-value= in its name.
  EXPECT_EQ(medium::shown_key("pin-value=1234.pem"), "pin-value=1234.pem");
}

// Unlike split_pin, hide_pins keeps the attribute and masks its value up to the next ';' or '&' or
// the end of the text, also outside a URI.
TEST(Signing, HidesEveryPinInAText) {
  EXPECT_EQ(medium::hide_pins("unexpected argument 'pkcs11:token=wx;pin-value=1234;object=k'; "
                              "pkcs11:a?pin-value=99&x=1 pin-value=7"),
            "unexpected argument 'pkcs11:token=wx;pin-value=***;object=k'; "
            "pkcs11:a?pin-value=***&x=1 pin-value=***");
  EXPECT_EQ(medium::hide_pins("no pin here"), "no pin here");
}

}  // namespace
