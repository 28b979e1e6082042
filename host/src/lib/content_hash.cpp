#include "content_hash.hpp"

#include <algorithm>
#include <cstring>

namespace larkspen {

namespace {

// The 64-bit finaliser of MurmurHash3: a bijection, so that a change in any
// one word always changes the state that follows it.
uint64_t scramble(uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDu;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53u;
  x ^= x >> 33;
  return x;
}

uint64_t load_word(const unsigned char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

void ContentHash::mix_word(uint64_t word) { state_ = scramble(state_ ^ word); }

void ContentHash::update(std::string_view bytes) {
  length_ += bytes.size();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t size = bytes.size();
  if (tail_size_ > 0) {
    const size_t take = std::min(size, sizeof tail_ - tail_size_);
    std::memcpy(tail_ + tail_size_, data, take);
    tail_size_ += take;
    data += take;
    size -= take;
    if (tail_size_ < sizeof tail_) return;
    mix_word(load_word(tail_));
    tail_size_ = 0;
  }
  for (; size >= 8; data += 8, size -= 8) mix_word(load_word(data));
  std::memcpy(tail_, data, size);
  tail_size_ = size;
}

uint64_t ContentHash::digest() const {
  unsigned char last[8] = {};
  std::memcpy(last, tail_, tail_size_);
  // The length tells "ab" from "ab\0".
  return scramble(scramble(state_ ^ load_word(last)) ^ length_);
}

uint64_t content_hash(std::string_view bytes) {
  ContentHash hash;
  hash.update(bytes);
  return hash.digest();
}

}  // namespace larkspen
