// Packs bit fields most significant bit first, the order in which the decoder consumes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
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
  // Appends `bits` bits of a stream another writer took with TakeBits: segments encoded
  // apart join into one stream with no padding between them.
  void Append(const std::vector<uint8_t>& bytes, uint64_t bits) {
    size_t whole = size_t(bits / 8);
    if (pending_ == 0) {
      bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(whole));
    } else {
      for (size_t i = 0; i < whole; ++i) Put(bytes[i], 8);
    }
    if (bits % 8) Put(uint32_t(bytes[whole]) >> (8 - bits % 8), int(bits % 8));
  }
  // Hands over the bytes completed so far; the bits of an incomplete last byte stay, and
  // BitCount then counts from the first bit not handed over.
  std::vector<uint8_t> TakeCompleteBytes() { return std::exchange(bytes_, {}); }
  // Hands over the bytes with the last one padded, and how many of their bits count.
  std::vector<uint8_t> TakeBits(uint64_t& bits) {
    bits = BitCount();
    return Finish();
  }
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
