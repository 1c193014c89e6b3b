// The walk over an entry's blocks in the archive data file, and how its problems read.
#include "formats/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

// One entry's blocks walked from a stream in memory.
struct Walk {
  formats::BlockWalk result;
  std::vector<std::string> blocks;  // as handed on, "!" appended to the entry's last
  std::string rest;                 // what the walk left unread
};

// Walks `bloecke` blocks of the stream and returns the result, the collected blocks and the unread
// rest. The sink answers false as soon as `keep` blocks are collected; the default of 99 is more
// than the cases here contain, so it lets the walk run on.
Walk WalkBlocks(const std::string& stream, std::uint16_t bloecke, std::size_t keep = 99) {
  std::size_t at = 0;
  // Returns fewer bytes than asked for when the stream runs out, and 0 at its end; that short
  // count is how the walk learns that the data file ends.
  const formats::StreamReader reader = [&](std::span<std::uint8_t> into) {
    const std::size_t n = std::min(into.size(), stream.size() - at);
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
    at += n;
    return n;
  };
  // The same buffer is offered for each block, so the sink below has to copy a block into its own
  // string before the next one overwrites it.
  std::array<std::uint8_t, formats::kMaxBlockLaenge> buffer;
  Walk walk;
  const formats::BlockSink collect{
      [&buffer] { return std::span(buffer); },
      [&](std::span<const std::uint8_t> block, bool last) {
        walk.blocks.push_back(std::string(block.begin(), block.end()) + (last ? "!" : ""));
        return walk.blocks.size() < keep;
      }};
  walk.result = formats::walk_blocks(bloecke, reader, collect);
  // `at` has moved by exactly the bytes handed to the walk, so a walk that reads too far shows up
  // as a shorter rest.
  walk.rest = stream.substr(at);
  return walk;
}

TEST(ArchiveBlocks, TheWalkerChecksEachLengthAndReadsNoFurther) {
  using End = formats::BlockWalk::End;
  // A NUL inside a plain literal would end the string there, so it is added as a string of one
  // byte. A length is two bytes, low byte first: 02 00 is 2, and 01 40 is 0x4001 = 16385, one more
  // than a block may have.
  const std::string zero("\0", 1);
  const struct {
    std::string what, stream;
    std::uint16_t bloecke;
    std::size_t keep;
    End end;
    // `block` counts from 1 and names the block where the walk ended, or 0 if there was none to
    // read. `length` is the last length read completely: a stream that ends inside the second
    // length gives block 2 and length 0.
    std::uint16_t block, length;
    std::vector<std::string> blocks;
    std::string rest;
  } kCases[] = {
      {"no blocks", "\x02" + zero + "ab", 0, 99, End::complete, 0, 0, {}, "\x02" + zero + "ab"},
      {"two blocks, one empty",
       "\x02" + zero + "ab" + zero + zero + "next",
       2,
       99,
       End::complete,
       2,
       0,
       {"ab", "!"},
       "next"},
      {"ends in a length", "\x02" + zero + "ab\x01", 2, 99, End::stream_ended, 2, 0, {"ab"}, ""},
      {"ends in the data", "\x03" + zero + "ab", 1, 99, End::stream_ended, 1, 3, {}, ""},
      {"one byte too long",
       "\x01\x40" + std::string(16385, 'x'),
       1,
       99,
       End::too_long,
       1,
       16385,
       {},
       std::string(16385, 'x')},
      {"stopped by the target",
       "\x01" + zero + "a\x01" + zero + "b",
       2,
       1,
       End::stopped,
       1,
       1,
       {"a"},
       "\x01" + zero + "b"},
  };
  // The rest matters as much as the blocks: a length of 16385 must be refused with its 16385 data
  // bytes still unread, and a stopped walk must leave the next block's length in the stream.
  for (const auto& c : kCases) {
    const Walk walk = WalkBlocks(c.stream, c.bloecke, c.keep);
    EXPECT_EQ(walk.result.end, c.end) << c.what;
    EXPECT_EQ(walk.result.block, c.block) << c.what;
    EXPECT_EQ(walk.result.length, c.length) << c.what;
    EXPECT_EQ(walk.blocks, c.blocks) << c.what;
    EXPECT_EQ(walk.rest, c.rest) << c.what;
  }
}

TEST(ArchiveBlocks, ProblemsAreNamedByBlock) {
  using End = formats::BlockWalk::End;
  EXPECT_EQ(formats::block_problem({End::stream_ended, 2, 0, 0}, 5).value().text,
            "data file ends in block 2 of 5");
  EXPECT_EQ(formats::block_problem({End::too_long, 1, 16385, 0}, 5).value().text,
            "block 1 of 5 has 16385 bytes, at most 16384");
  // A walk that ended as complete yields no problem, whatever its other fields hold.
  EXPECT_FALSE(formats::block_problem({End::complete, 5, 10, 100}, 5));
}

}  // namespace
