/*
 * Turns a buffer of packed words into canvas shapes and puts them into the canvas's list.
 * ReplaceDrawList calls ReadDrawList, which has ReadShape build one shape at a time through a
 * single WordReader. The reader's position is the only link between shapes, so each kind must
 * consume exactly its own words. Integer kinds are flipped vertically with the canvas height;
 * float kinds are stored as read.
 */
#include "automation/DrawList.h"

#include <cstring>
#include <memory>

#include "elements/ITVElement.h"

namespace kesto {
namespace {

// Reads words from the buffer and never past its end.
class WordReader {
public:
  explicit WordReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
  bool Word(uint32_t& out) {
    // The subtraction can't wrap, because m_at only advances after this check and so never passes
    // the size.
    if (m_bytes.size() - m_at < 4) return false;
    out = uint32_t(m_bytes[m_at]) | uint32_t(m_bytes[m_at + 1]) << 8 | uint32_t(m_bytes[m_at + 2]) << 16 |
          uint32_t(m_bytes[m_at + 3]) << 24;
    m_at += 4;
    return true;
  }
  bool Int(int32_t& out) {
    uint32_t word = 0;
    if (!Word(word)) return false;
    out = int32_t(word);
    return true;
  }
  // A 64-bit float: the high word first.
  bool Real(double& out) {
    uint32_t high = 0, low = 0;
    if (!Word(high) || !Word(low)) return false;
    // For example, the words 0x3FF00000 and 0 make 1.0.
    const uint64_t bits = uint64_t(high) << 32 | low;
    std::memcpy(&out, &bits, sizeof out);
    return true;
  }

private:
  std::span<const uint8_t> m_bytes;
  size_t m_at = 0;
};

std::unique_ptr<CITVElement> ReadShape(uint32_t kind, WordReader& in, int32_t height) {
  switch (kind) {
    case 1: {
      int32_t x = 0, y = 0, r = 0;
      uint32_t colour = 0;
      // The || chain reads strictly left to right, which is what keeps the values in buffer order.
      if (!in.Int(x) || !in.Int(y) || !in.Int(r) || !in.Word(colour)) return nullptr;
      auto rect = std::make_unique<CITVElementRect>();
      rect->left = x - r;
      rect->right = x + r;
      // With height 100, y 30 and r 5 the centre flips to 70, giving top 75 and bottom 65.
      rect->top = height + r - y;
      rect->bottom = height - r - y;
      rect->colour = colour;
      return rect;
    }
    case 2: {
      int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      uint32_t colour = 0;
      if (!in.Int(x1) || !in.Int(y1) || !in.Int(x2) || !in.Int(y2) || !in.Word(colour)) return nullptr;
      auto line = std::make_unique<CITVElementLine>();
      line->x1 = x1;
      line->y1 = height - y1;
      line->x2 = x2;
      line->y2 = height - y2;
      line->colour = colour;
      return line;
    }
    case 3: {
      auto rect = std::make_unique<CITVElementRectDouble>();
      uint32_t colour = 0;
      // Values go straight into the shape; if the buffer runs out, the half-filled shape is
      // destroyed on return.
      if (!in.Real(rect->centreX) || !in.Real(rect->centreY) || !in.Real(rect->halfSize) || !in.Word(colour))
        return nullptr;
      rect->colour = colour;
      return rect;
    }
    case 4: {
      auto line = std::make_unique<CITVElementLineDouble>();
      uint32_t colour = 0;
      if (!in.Real(line->x1) || !in.Real(line->y1) || !in.Real(line->x2) || !in.Real(line->y2) || !in.Word(colour))
        return nullptr;
      line->colour = colour;
      return line;
    }
    default: return nullptr;
  }
}

}  // namespace

std::vector<std::unique_ptr<CITVElement>> ReadDrawList(std::span<const uint8_t> buffer, int32_t canvasHeight) {
  std::vector<std::unique_ptr<CITVElement>> shapes;
  WordReader in(buffer);
  uint32_t count = 0;
  if (!in.Word(count)) return shapes;
  // The count is only an upper limit and reserves no memory, so a huge count in a short buffer
  // just ends at the first failed read.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t kind = 0;
    if (!in.Word(kind)) break;
    std::unique_ptr<CITVElement> shape = ReadShape(kind, in, canvasHeight);
    // Nothing gives an unknown kind's length, so the next shape can't be found. Shapes already
    // read are kept.
    if (!shape) break;
    shapes.push_back(std::move(shape));
  }
  return shapes;
}

size_t ReplaceDrawList(std::span<const uint8_t> buffer, int32_t canvasHeight, CITVElementList& list) {
  std::vector<std::unique_ptr<CITVElement>> shapes = ReadDrawList(buffer, canvasHeight);
  const size_t added = shapes.size();
  // The old shapes go only after the whole buffer is read, but they go even when it yields none.
  list.RemoveAll();
  for (auto& shape : shapes) list.AddHead(std::move(shape));
  return added;
}

}  // namespace kesto
