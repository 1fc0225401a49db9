#include "tty_parmrk_decoder.h"

namespace comm::detail {

namespace {
constexpr std::uint8_t kMarkByte = 0xFF;
}

void ParmrkDecoder::Decode(const std::uint8_t* data, std::size_t count, std::vector<InputItem>& out,
                           std::size_t max) {
  held_.insert(held_.end(), data, data + count);
  std::size_t pos = 0;
  std::size_t produced = 0;
  const std::size_t size = held_.size();
  while (pos < size && produced < max) {
    const std::uint8_t b = held_[pos];
    if (b != kMarkByte) {
      out.push_back({b, InputItem::kData});
      ++pos;
    } else if (pos + 1 >= size) {
      break;  // FF alone: wait for the rest of the mark
    } else if (held_[pos + 1] == kMarkByte) {
      out.push_back({kMarkByte, InputItem::kData});
      pos += 2;
    } else if (held_[pos + 1] != 0) {
      // Not a mark the kernel makes (marking switched on with bytes already
      // queued): keep the FF as data rather than lose it.
      out.push_back({kMarkByte, InputItem::kData});
      ++pos;
    } else if (pos + 2 >= size) {
      break;  // FF 00: wait for the marked byte
    } else {
      const std::uint8_t c = held_[pos + 2];
      out.push_back(c == 0 ? InputItem{0, InputItem::kBreak} : InputItem{c, InputItem::kParityError});
      pos += 3;
    }
    ++produced;
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(pos));
}

}  // namespace comm::detail
