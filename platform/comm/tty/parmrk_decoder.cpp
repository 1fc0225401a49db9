#include "comm/tty/parmrk_decoder.h"

#include <algorithm>
#include <cstring>

namespace comm::detail {

namespace {
constexpr std::uint8_t kMarkByte = 0xFF;
}

void ParmrkDecoder::Decode(const std::uint8_t* data, std::size_t count, std::vector<InputItem>& out,
                           std::size_t max) {
  // Nothing held is the common case: decode straight from `data`.
  const bool fromHeld = !held_.empty();
  if (fromHeld) held_.insert(held_.end(), data, data + count);
  const std::uint8_t* src = fromHeld ? held_.data() : data;
  const std::size_t size = fromHeld ? held_.size() : count;
  std::size_t pos = 0;
  std::size_t produced = 0;
  while (pos < size && produced < max) {
    // Plain bytes up to the next mark byte go over as one run.
    const std::size_t span = std::min(size - pos, max - produced);
    const void* mark = std::memchr(src + pos, kMarkByte, span);
    const std::size_t runEnd = mark ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - src) : pos + span;
    if (runEnd > pos) {
      const std::size_t n = runEnd - pos;
      const std::size_t first = out.size();
      out.resize(first + n);
      for (std::size_t k = 0; k < n; ++k) out[first + k] = InputItem{src[pos + k], InputItem::kData};
      produced += n;
      pos = runEnd;
      continue;
    }
    if (pos + 1 >= size) {
      break;  // FF alone: wait for the rest of the mark
    } else if (src[pos + 1] == kMarkByte) {
      out.push_back({kMarkByte, InputItem::kData});
      pos += 2;
    } else if (src[pos + 1] != 0) {
      // Not a mark the kernel makes (marking switched on with bytes already
      // queued): keep the FF as data rather than lose it.
      out.push_back({kMarkByte, InputItem::kData});
      ++pos;
    } else if (pos + 2 >= size) {
      break;  // FF 00: wait for the marked byte
    } else {
      const std::uint8_t c = src[pos + 2];
      out.push_back(c == 0 ? InputItem{0, InputItem::kBreak} : InputItem{c, InputItem::kParityError});
      pos += 3;
    }
    ++produced;
  }
  if (fromHeld)
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(pos));
  else
    held_.assign(src + pos, src + size);
}

}  // namespace comm::detail
