// Packs bit fields most significant bit first, the order in which the decoder consumes them.
#pragma once

#include <cstdint>
#include <vector>

namespace encoder {

class BitWriter {
 public:
  // Appends the low `count` bits of `value` (count 0 to 32), highest first.
  void Put(uint32_t value, int count) {
    if (count == 0) return;
    acc_ = (acc_ << count) | (value & ((uint64_t(1) << count) - 1));
    pending_ += count;
    while (pending_ >= 8) {
      pending_ -= 8;
      bytes_.push_back(uint8_t(acc_ >> pending_));
    }
  }
  uint64_t BitCount() const { return uint64_t(bytes_.size()) * 8 + pending_; }
  // Pads the last byte with zero bits and hands over the bytes.
  std::vector<uint8_t> Finish() {
    if (pending_ > 0) Put(0, 8 - pending_);
    return std::move(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t acc_ = 0;
  int pending_ = 0;
};

}  // namespace encoder
