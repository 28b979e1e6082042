#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace larkspen {

// A 64-bit digest of a file's bytes, to tell whether a file still holds what
// was last read or written. Not a defence against anyone crafting a
// collision: only against another program's or window's edit going unseen.
// Fed in pieces of any size, the digest is that of the whole.
class ContentHash {
 public:
  void update(std::string_view bytes);
  uint64_t digest() const;

 private:
  void mix_word(uint64_t word);

  uint64_t state_ = 0x9E3779B97F4A7C15u;
  uint64_t length_ = 0;
  unsigned char tail_[8] = {};
  size_t tail_size_ = 0;
};

uint64_t content_hash(std::string_view bytes);

}  // namespace larkspen
