// SHA-256 against the published answers of FIPS 180-4 and of sha256sum, whole and in pieces.
#include "formats/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/byte_span.h"

namespace {

std::string Digest(std::string_view bytes, std::size_t piece) {
  formats::Sha256Hasher hasher;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    hasher.update(formats::as_bytes(bytes.substr(at, piece)));
  }
  return formats::hex(hasher.finish());
}

TEST(Sha256, GivesThePublishedDigestsInAnyPieces) {
  const struct {
    std::string bytes;
    const char* digest;
  } faelle[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      // 64 bytes: a whole block, and the padding in one of its own.
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& fall : faelle) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64},
                                    std::size_t{65}, fall.bytes.size() + 1}) {
      EXPECT_EQ(Digest(fall.bytes, piece), fall.digest) << fall.bytes.size() << " in " << piece;
    }
  }
}

}  // namespace
