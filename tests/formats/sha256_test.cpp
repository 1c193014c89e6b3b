// SHA-256: the known answers of FIPS 180-4 and of every length around a block's padding
// boundary, whole and fed in pieces of every awkward size.
#include "formats/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/byte_span.h"

namespace {

std::string Digest(std::string_view text) {
  return formats::hex(formats::sha256(formats::as_bytes(text)));
}

// 0, 1, 2, ... 250, 0, 1, ...: bytes of every value, no period that fits a block.
std::string Counting(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(i % 251);
  return out;
}

TEST(Sha256, KnownAnswers) {
  EXPECT_EQ(Digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Digest(std::string(1'000'000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, LengthsAroundThePaddingBoundary) {
  // 55 bytes leave room for the length in the last block, 56 do not.
  const std::vector<std::pair<std::size_t, std::string>> cases = {
      {55, "463eb28e72f82e0a96c0a4cc53690c571281131f672aa229e0d45ae59b598b59"},
      {56, "da2ae4d6b36748f2a318f23e7ab1dfdf45acdc9d049bd80e59de82a60895f562"},
      {63, "29af2686fd53374a36b0846694cc342177e428d1647515f078784d69cdb9e488"},
      {64, "fdeab9acf3710362bd2658cdc9a29e8f9c757fcf9811603a8c447cd1d9151108"},
      {65, "4bfd2c8b6f1eec7a2afeb48b934ee4b2694182027e6d0fc075074f2fabb31781"},
      {119, "da18797ed7c3a777f0847f429724a2d8cd5138e6ed2895c3fa1a6d39d18f7ec6"},
      {120, "f52b23db1fbb6ded89ef42a23ce0c8922c45f25c50b568a93bf1c075420bbb7c"},
  };
  for (const auto& [length, expected] : cases) {
    EXPECT_EQ(Digest(Counting(length)), expected) << length << " bytes";
  }
}

TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
  const std::string message = Counting(1000);
  for (const std::size_t piece : {1, 7, 55, 63, 64, 65, 128, 999}) {
    formats::Sha256Hasher hasher;
    for (std::size_t at = 0; at < message.size(); at += piece) {
      hasher.update(formats::as_bytes(std::string_view(message).substr(at, piece)));
    }
    EXPECT_EQ(formats::hex(hasher.finish()), Digest(message)) << "pieces of " << piece;
  }
}

}  // namespace
