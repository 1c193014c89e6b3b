// A file read in large pieces for a walk over its blocks (an archive's data file, a set's),
// or a stream of blocks made as it is walked (the archive being packed).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "formats/archive.h"
#include "medium/progress.h"
#include "platform/host/host_files.h"

namespace medium {

// Reads the data file in large pieces into one buffer and hands the walk each block where
// it lies there: a block's bytes come from the system once and are written from the same
// place, and the buffer is refilled only when the next block is not whole in it. Before a
// refill moves the bytes, `before_refill` writes what still points into them.
class DataReader {
 public:
  // A few blocks a piece: the bytes are summed and written while they are still in the
  // processor's cache, and each system call moves many blocks.
  static constexpr std::size_t kPieceSize = 64 * formats::kMaxBlockLaenge;

  // Where the bytes come from: fills as much of `bytes` as it can and says how many in
  // `count`, 0 at the end.
  using Fill =
      std::function<platform::host::HostResult(std::span<std::uint8_t> bytes, std::size_t& count)>;

  DataReader(Fill fill, std::function<void()> before_refill)
      : fill_(std::move(fill)), before_refill_(std::move(before_refill)), buffer_(kPieceSize) {}
  // The bytes of a file, each piece counted by `meter` when there is one.
  DataReader(platform::host::InputFile& file, std::function<void()> before_refill,
             ProgressCounter* meter = nullptr)
      : DataReader(
            [&file, meter](std::span<std::uint8_t> bytes, std::size_t& count) {
              platform::host::HostResult error = file.read(bytes, count);
              if (meter) meter->add(count);
              return error;
            },
            std::move(before_refill)) {}

  formats::StreamReader reader() {
    return [this](std::span<std::uint8_t> bytes) { return read(bytes); };
  }

  // Where the next block's bytes lie (or are read to, at the file's end), for the sink.
  std::span<std::uint8_t, formats::kMaxBlockLaenge> room() {
    if (buffer_.size() - next_ < formats::kMaxBlockLaenge ||
        (end_ - next_ < formats::kMaxBlockLaenge && !ended_)) {
      refill();
    }
    return std::span(buffer_).subspan(next_).first<formats::kMaxBlockLaenge>();
  }

  // The error that ended the read early, if one did.
  const platform::host::HostResult& error() const { return error_; }

 private:
  std::size_t read(std::span<std::uint8_t> bytes) {
    if (bytes.data() == buffer_.data() + next_) {
      // The room of a block: its bytes are there already, as far as the file has them.
      const std::size_t taken = std::min(bytes.size(), end_ - next_);
      next_ += taken;
      return taken;
    }
    std::size_t copied = 0;
    while (copied < bytes.size()) {
      if (next_ == end_) {
        if (ended_) break;
        refill();
        continue;
      }
      const std::size_t taken = std::min(bytes.size() - copied, end_ - next_);
      std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(next_), taken,
                  bytes.begin() + static_cast<std::ptrdiff_t>(copied));
      next_ += taken;
      copied += taken;
    }
    return copied;
  }

  void refill() {
    before_refill_();
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(next_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
    end_ -= next_;
    next_ = 0;
    while (end_ < buffer_.size() && !ended_) {
      std::size_t count = 0;
      error_ = fill_(std::span(buffer_).subspan(end_), count);
      end_ += count;
      ended_ = error_.has_value() || count == 0;
    }
  }

  Fill fill_;
  std::function<void()> before_refill_;
  std::vector<std::uint8_t> buffer_;
  std::size_t next_ = 0, end_ = 0;  // the bytes read and not yet handed on
  bool ended_ = false;
  platform::host::HostResult error_;
};

}  // namespace medium
