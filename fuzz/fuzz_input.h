// The fuzzer's bytes read as a stream of choices: each take_* consumes a few bytes from the
// front and gives zeros once the input is used up, so every input, however short, is a valid
// sequence of choices and a fuzzer's small changes to the bytes make small changes to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::fuzz {

class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return used_ >= size_; }
    std::size_t left() const { return empty() ? 0 : size_ - used_; }

    std::uint8_t take_byte() { return empty() ? 0 : data_[used_++]; }
    std::uint16_t take_u16() {
        return static_cast<std::uint16_t>((take_byte() << 8) | take_byte());
    }
    std::uint32_t take_u24() {
        const std::uint32_t high = take_u16();
        return (high << 8) | take_byte();
    }
    // A number from 0 to count - 1 (count >= 1).
    std::size_t take_index(std::size_t count) { return take_byte() % count; }
    // Up to count bytes (fewer when the input runs out).
    std::string take_bytes(std::size_t count) {
        const std::size_t taken = count < left() ? count : left();
        std::string bytes(reinterpret_cast<const char*>(data_ + used_), taken);
        used_ += taken;
        return bytes;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

}  // namespace kv::fuzz
