// The custom colour file; see custom_colors.h. Any thread.
#include "format/custom_colors.h"

#include "engine/platform/binary_io.h"

namespace pomelu {

std::vector<uint8_t> CustomColorBytes(std::span<const engine::Color32> colors) {
  engine::BinaryWriter w;
  w.WriteInt32(int32_t(colors.size()));
  for (const engine::Color32& c : colors) {
    w.WriteUInt8(c.r);
    w.WriteUInt8(c.g);
    w.WriteUInt8(c.b);
    w.WriteUInt8(c.a);
  }
  return w.TakeBytes();
}

std::vector<engine::Color32> ParseCustomColors(std::span<const uint8_t> bytes) {
  std::vector<engine::Color32> out;
  engine::BinaryReader r(bytes);
  const int32_t n = r.ReadInt32();
  // A read past the end stops the loop: with a count of 3 and nine bytes after it, two colours are
  // returned and the odd ninth byte is dropped. Input too short for the count itself gives an
  // empty list.
  for (int32_t i = 0; i < n && r.ok(); ++i) {
    auto b = r.ReadBytes(4);
    if (!r.ok()) break;
    out.push_back({b[0], b[1], b[2], b[3]});
  }
  return out;
}

}  // namespace pomelu
