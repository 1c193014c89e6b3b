// The inflater of a bundle's zlib streams against zlib itself: it expands whatever zlib
// writes, read in pieces of any size, and takes exactly the damaged data that zlib takes,
// to the same bytes.
#include "formats/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using formats::Inflater;

// The span borrows the string's storage, so the string has to outlive it; callers pass a named
// string or a reference, or use the span within the same expression.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Raw deflate data of `bytes` as zlib writes it with these settings.
std::string Deflate(const std::string& bytes, int level, int strategy, int window_bits,
                    int mem_level) {
  z_stream z{};
  // Negative window bits make zlib write raw deflate data, without the zlib header and the
  // Adler-32 trailer that the inflater does not expect here.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -window_bits, mem_level, strategy), Z_OK);
  // deflateBound gives room for the worst case, so one call with Z_FINISH must reach Z_STREAM_END;
  // with a smaller buffer it would return Z_OK and leave the data incomplete.
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Cuts off the unused part of the bound, whose zero bytes would otherwise count as input left
  // over behind the stream.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// What zlib expands the raw deflate data to, if it takes them.
std::optional<std::string> ZlibInflate(const std::string& data) {
  z_stream z{};
  // 15 is the largest window, so data written with a smaller one expand as well.
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  int status = Z_OK;
  // Any status but Z_OK ends the loop: the end of the stream, damaged data, or no progress because
  // the input has run out.
  while (status == Z_OK) {
    char piece[4096];
    z.next_out = reinterpret_cast<Bytef*>(piece);
    z.avail_out = sizeof piece;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(piece, sizeof piece - z.avail_out);
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // cut short
  }
  inflateEnd(&z);
  // Bytes expanded before an error or a cut are dropped: only a stream that reached its end counts
  // as taken.
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

// One run of the inflater: its verdict, the bytes it handed out, which may be a mere beginning
// when the verdict is not fertig, and the count of input bytes it did not use.
struct Lauf {
  Inflater::Ende ende;
  std::string aus;
  std::size_t uebrig;
};

// Inflates `data`, handed over in pieces of `stueck` bytes.
Lauf Inflate(const std::string& data, std::size_t stueck) {
  const std::span<const std::uint8_t> alle = Bytes(data);
  // The first piece goes in as an argument, so bei, the offset of the first byte not yet handed
  // over, starts behind it.
  std::size_t bei = std::min(stueck, alle.size());
  Lauf lauf{};
  Inflater inflater;
  lauf.ende = inflater.inflate(
      alle.first(bei),
      [&] {
        // At the end of the data the minimum is 0 and the piece is empty, which tells the inflater
        // that no more input comes.
        const std::span<const std::uint8_t> piece =
            alle.subspan(bei, std::min(stueck, alle.size() - bei));
        bei += piece.size();
        return piece;
      },
      [&](std::span<const std::uint8_t> piece) {
        lauf.aus.append(piece.begin(), piece.end());
        return true;
      });
  // Unused bytes can lie in the piece last handed over or in pieces never asked for, so both are
  // counted. With 15 bytes of deflate data, 5 behind them and pieces of 7, the third piece holds
  // the last byte and all 5, and the second term is 0.
  lauf.uebrig = inflater.uebrig() + (alle.size() - bei);
  return lauf;
}

// The bytes depend only on the seed, so a failure comes back on each run; the values lie in 0 to
// alphabet - 1.
std::string Zufall(std::size_t n, unsigned seed, int alphabet) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng() % alphabet);
  return out;
}

// Text with repeats near and far, runs, and bytes of every value.
std::string Gemischt() {
  std::string out;
  // 7 and 113 share no factor, so all 113 numbers come up before the text repeats, 1246 bytes
  // later.
  for (int i = 0; i < 3000; ++i) out += "Weiher " + std::to_string(i * 7 % 113) + ", ";
  out += std::string(70000, 'x');
  out += Zufall(40000, 1, 256);
  out += out.substr(1000, 30000);
  return out;
}

TEST(Inflater, ExpandsWhatZlibWritesInPiecesOfAnySize) {
  const struct {
    const char* fall;
    std::string bytes;
  } inhalte[] = {
      {"nothing", ""},
      {"one byte", "W"},
      {"mixed", Gemischt()},
      {"random bytes", Zufall(300000, 2, 256)},
      {"few symbols", Zufall(200000, 3, 4)},
  };
  const struct {
    int level, strategy, window_bits, mem_level;
  } arten[] = {
      {0, Z_DEFAULT_STRATEGY, 15, 8},  // stored blocks
      {1, Z_DEFAULT_STRATEGY, 15, 8},
      {6, Z_DEFAULT_STRATEGY, 15, 8},
      {9, Z_DEFAULT_STRATEGY, 15, 9},
      {9, Z_FILTERED, 15, 8},
      {6, Z_HUFFMAN_ONLY, 15, 8},
      {6, Z_RLE, 15, 8},
      {9, Z_FIXED, 15, 8},
      {9, Z_DEFAULT_STRATEGY, 9, 1},  // many short blocks
  };
  // The inflater must stop exactly at the end of the last block: these five bytes have to come
  // back as unused, whatever the piece size.
  const std::string dahinter = "ABCDE";  // bytes behind the deflate data
  for (const auto& inhalt : inhalte) {
    for (const auto& art : arten) {
      const std::string data =
          Deflate(inhalt.bytes, art.level, art.strategy, art.window_bits, art.mem_level) + dahinter;
      for (const std::size_t stueck : {std::size_t{1}, std::size_t{7}, data.size()}) {
        // Leaves the one-byte pieces to the empty and the one-byte content, as the other three are
        // longer than this.
        if (stueck == 1 && inhalt.bytes.size() > 100000) continue;
        const Lauf lauf = Inflate(data, stueck);
        const std::string fall = std::string(inhalt.fall) + ", level " + std::to_string(art.level) +
                                 ", strategy " + std::to_string(art.strategy) + ", pieces of " +
                                 std::to_string(stueck);
        ASSERT_EQ(lauf.ende, Inflater::Ende::fertig) << fall;
        EXPECT_TRUE(lauf.aus == inhalt.bytes) << fall;
        EXPECT_EQ(lauf.uebrig, dahinter.size()) << fall;
      }
    }
  }
}

TEST(Inflater, TakesExactlyTheDamagedDataThatZlibTakes) {
  std::vector<std::string> gesund;
  for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
    gesund.push_back(Deflate(Gemischt().substr(0, 6000), 9, strategy, 15, 8));
  }
  gesund.push_back(Deflate(Zufall(3000, 4, 256), 0, Z_DEFAULT_STRATEGY, 15, 8));
  std::mt19937 rng(5);
  int genommen = 0;
  for (const std::string& data : gesund) {
    // Cut short anywhere: never whole.
    for (std::size_t n = 0; n < data.size(); n += 1 + n / 50) {
      EXPECT_EQ(Inflate(data.substr(0, n), 64).ende, Inflater::Ende::beschaedigt) << n;
    }
    for (int i = 0; i < 3000; ++i) {
      std::string kaputt = data;
      // Flips one to three bits. Two flips may hit the same bit and cancel out, which is no harm,
      // since zlib judges the same bytes.
      for (int k = 0; k <= i % 3; ++k) {
        kaputt[rng() % kaputt.size()] ^= static_cast<char>(1u << (rng() % 8));
      }
      const std::optional<std::string> zlib = ZlibInflate(kaputt);
      const Lauf lauf = Inflate(kaputt, 100);
      ASSERT_EQ(lauf.ende == Inflater::Ende::fertig, zlib.has_value()) << i;
      if (zlib) {
        ++genommen;
        EXPECT_TRUE(lauf.aus == *zlib) << i;
      }
    }
  }
  // Both kinds of verdict were met.
  EXPECT_GT(genommen, 0);
}

TEST(Inflater, RefusesCodesThatDeflateForbids) {
  // Hand-made blocks, bits from the lowest of each byte on.
  const struct {
    const char* fall;
    // The length is given because zero bytes belong to the data. In 07 the lowest bit marks the
    // last block and the next two, 11, are type 3. In 03 02 00 a fixed block opens with code
    // 0000001, a match of length 3, at distance 1 while nothing has been written.
    std::string data;
  } faelle[] = {
      {"block type 3", std::string("\x07", 1)},
      {"a stored length without its complement", std::string("\x01\x05\x00\x05\x00", 5)},
      {"a match before the first byte", std::string("\x03\x02\x00", 3)},
      {"a dynamic block of 287 length codes", std::string("\xf5\xff\xff", 3)},
  };
  for (const auto& fall : faelle) {
    // zlib has to refuse the case too, which proves that the hand-made bits are really invalid.
    EXPECT_FALSE(ZlibInflate(fall.data).has_value()) << fall.fall;
    EXPECT_EQ(Inflate(fall.data, fall.data.size()).ende, Inflater::Ende::beschaedigt) << fall.fall;
  }
}

TEST(Inflater, StopsWhenTheTakerSaysStop) {
  const std::string data = Deflate(Gemischt(), 6, Z_DEFAULT_STRATEGY, 15, 8);
  int aufrufe = 0;
  Inflater inflater;
  // The taker returns false on its first call, as 1 < 1 does not hold; a second call would raise
  // the count checked below.
  EXPECT_EQ(inflater.inflate(
                Bytes(data), [] { return std::span<const std::uint8_t>(); },
                [&](std::span<const std::uint8_t>) { return ++aufrufe < 1; }),
            Inflater::Ende::gestoppt);
  EXPECT_EQ(aufrufe, 1);
}

TEST(Inflater, SumsAdler32AsZlibDoes) {
  const std::string bytes = Zufall(100000, 6, 256) + std::string(20000, '\xff');
  // The first and last splits leave one part empty, which must not change the running sum.
  for (const std::size_t teil :
       {std::size_t{0}, std::size_t{1}, std::size_t{5552}, std::size_t{77777}, bytes.size()}) {
    // The inner sum starts from 1, Adler-32's initial value, and the outer one carries on from its
    // result.
    const std::uint32_t summe =
        formats::adler32(formats::adler32(1, Bytes(bytes).first(teil)), Bytes(bytes).subspan(teil));
    EXPECT_EQ(summe, ::adler32(1, reinterpret_cast<const Bytef*>(bytes.data()),
                               static_cast<uInt>(bytes.size())))
        << teil;
  }
}

}  // namespace
