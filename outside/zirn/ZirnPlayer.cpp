/*
 * Loads the roll or crawl named by a board command and paints it, or a single picture, into a
 * frame the caller owns. ReadScroll splits the command, finds three transfer files from its file
 * stem and returns either a complete Scroll or nullopt, never a partly filled one. DrawScroll then
 * paints that Scroll at a given offset and relies on the image numbers having been checked during
 * loading. Both drawing entries end in the same clipped blend. Nothing is kept here between calls,
 * so the caller has to track the offset.
 */
#include "outside/zirn/ZirnPlayer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/Registry.h"

namespace zirn_emulator {
namespace {

// Also the row stride in pixels, so a frame passed in must hold at least 720 * lines * 4 bytes.
constexpr int kFrameWidth = 720;
constexpr size_t kMaxFileBytes = 256u * 1024 * 1024;
// Keeps one image within 4096 * 4096 * 4 bytes, 64 MiB.
constexpr int kMaxSide = 4096;

// A whole transfer file, read without following a link; empty when it cannot be read.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat info {};
  // The size is checked before the resize, so an oversized file costs no memory.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && size_t(info.st_size) <= kMaxFileBytes) {
    bytes.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    // A read that ends early leaves only the bytes that arrived; the parsers then fail on the
    // missing part.
    bytes.resize(done);
  }
  ::close(fd);
  return bytes;
}

// Reads 32-bit little-endian values in turn; fails for good once past the end.
class Reader {
public:
  explicit Reader(const std::vector<uint8_t>& bytes, size_t at = 0) : m_bytes(bytes), m_at(at) {}
  bool Get(int32_t& value) {
    if (!m_ok || m_at + 4 > m_bytes.size()) return m_ok = false;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(m_bytes[m_at + size_t(i)]) << (8 * i);
    value = int32_t(v);
    m_at += 4;
    return true;
  }
  bool Take(size_t count, const uint8_t*& data) {
    // Needs m_at within the bytes or the subtraction would wrap; a successful Get beforehand
    // ensures that.
    if (!m_ok || count > m_bytes.size() - m_at) return m_ok = false;
    data = m_bytes.data() + m_at;
    m_at += count;
    return true;
  }
  bool Ok() const { return m_ok; }
  bool AtEnd() const { return m_at >= m_bytes.size(); }

private:
  // Held by reference, so the vector must outlive the Reader.
  const std::vector<uint8_t>& m_bytes;
  size_t m_at;
  bool m_ok = true;
};

// Splits on backslashes but keeps a bracketed path whole: "\ME\RB\2\L\[C:\File12]\" gives ME, RB,
// 2, L and [C:\File12]. An empty field, or an unbracketed one with no closing backslash, ends the
// list.
std::vector<std::string> Fields(const std::string& command) {
  std::vector<std::string> fields;
  size_t at = 1;
  while (at < command.size()) {
    if (command[at] == '[') {
      const size_t close = command.find(']', at);
      if (close == std::string::npos) break;
      fields.push_back(command.substr(at, close - at + 1));
      // Steps over both the bracket and the backslash after it.
      at = close + 2;
      continue;
    }
    const size_t next = command.find('\\', at);
    if (next == std::string::npos || next == at) break;
    fields.push_back(command.substr(at, next - at));
    at = next + 1;
  }
  return fields;
}

void Blend(uint8_t* to, const uint8_t* rgba, bool bgra, bool premultiplied) {
  const int a = rgba[3];
  if (a == 0) return;
  for (int c = 0; c < 3; ++c) {
    const int source = premultiplied ? rgba[c] : rgba[c] * a / 255;
    uint8_t& dest = to[bgra ? 2 - c : c];
    // With premultiplied source 128, alpha 128 and 200 underneath, this gives 128 + 200 * 127 /
    // 255 = 227. The cap stops a colour brighter than its alpha from wrapping round.
    dest = uint8_t(std::min(255, source + dest * (255 - a) / 255));
  }
  to[3] = uint8_t(std::min(255, a + to[3] * (255 - a) / 255));
}

// The clip is left, top, right, bottom, with the last two exclusive. It is the sole bounds check
// on the frame, so it must lie inside it.
void DrawAt(const uint8_t* rgba, int width, int height, int x, int y, const int clip[4], std::vector<uint8_t>& frame,
            bool bgra, bool premultiplied) {
  for (int row = 0; row < height; ++row) {
    const int oy = y + row;
    if (oy < clip[1] || oy >= clip[3]) continue;
    for (int col = 0; col < width; ++col) {
      const int ox = x + col;
      if (ox < clip[0] || ox >= clip[2]) continue;
      Blend(&frame[(size_t(oy) * kFrameWidth + size_t(ox)) * 4], rgba + (size_t(row) * size_t(width) + size_t(col)) * 4,
            bgra, premultiplied);
    }
  }
}

}  // namespace

std::filesystem::path TransferFolder() {
  const std::string folder =
      kesto::RegReadString(kesto::HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\QuonSabr Config", "Transfer Folder");
  if (!folder.empty()) return folder;
  return std::filesystem::temp_directory_path() / ("kesto-zirn-" + std::to_string(::getuid()));
}

std::optional<Scroll> ReadScroll(const std::string& command) {
  const std::vector<std::string> fields = Fields(command);
  // ME, RB or CB, speed, L, [C:\File<n>], and the repeat count when there is one.
  if (fields.size() < 5 || fields[0] != "ME" || (fields[1] != "RB" && fields[1] != "CB") || fields[3] != "L")
    return std::nullopt;
  const std::string& path = fields[4];
  const size_t slash = path.find_last_of("\\/");
  if (path.size() < 3 || path.front() != '[' || path.back() != ']' || slash == std::string::npos) return std::nullopt;
  // For "[C:\File12]" the stem is File12, so the files are File121.tfr, File122.tfr and
  // File123.tfr. The command's own directory is dropped.
  const std::string stem = path.substr(slash + 1, path.size() - slash - 2);
  // Letters and digits alone cannot form a path that leaves the transfer folder.
  if (stem.empty() || !std::all_of(stem.begin(), stem.end(), [](unsigned char c) { return std::isalnum(c); }))
    return std::nullopt;
  Scroll scroll;
  scroll.roll = fields[1] == "RB";
  scroll.speed = std::strtod(fields[2].c_str(), nullptr);
  scroll.repeat = fields.size() > 5 ? std::atoi(fields[5].c_str()) : 0;
  // Written as a negation so that NaN is refused too.
  if (!(scroll.speed > 0) || scroll.speed > 100) return std::nullopt;

  const std::filesystem::path folder = TransferFolder();
  const std::vector<uint8_t> images = ReadFile(folder / (stem + "1.tfr"));
  const std::vector<uint8_t> index = ReadFile(folder / (stem + "2.tfr"));
  const std::vector<uint8_t> rows = ReadFile(folder / (stem + "3.tfr"));
  int32_t one = 0;
  Reader offsets(index);
  if (!offsets.Get(one) || one != 1) return std::nullopt;
  // After the leading 1, the index is byte offsets into the images file; an image's number is its
  // place in this list. Leftover bytes too few for a value fail the whole load.
  for (int32_t offset = 0; !offsets.AtEnd();) {
    if (!offsets.Get(offset) || offset < 0) return std::nullopt;
    Reader record(images, size_t(offset));
    int32_t width = 0, height = 0;
    if (!record.Get(width) || !record.Get(height) || width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
      return std::nullopt;
    ScrollImage image{width, height, {}};
    const uint8_t* pixels = nullptr;
    if (!record.Take(size_t(width) * size_t(height) * 4, pixels)) return std::nullopt;
    image.rgba.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    scroll.images.push_back(std::move(image));
  }
  Reader layout(rows);
  int32_t left = 0, edge = 0, width = 0, height = 0;
  if (!layout.Get(one) || one != 1 || !layout.Get(left) || !layout.Get(edge) || !layout.Get(width) ||
      !layout.Get(height))
    return std::nullopt;
  scroll.left = left, scroll.edge = edge, scroll.width = width, scroll.height = height;
  while (!layout.AtEnd()) {
    int32_t top = 0, rowHeight = 0, count = 0;
    if (!layout.Get(top) || !layout.Get(rowHeight) || !layout.Get(count) || count < 0) return std::nullopt;
    for (int32_t i = 0; i < count; ++i) {
      int32_t reference = 0, x = 0, y = 0;
      if (!layout.Get(reference) || !layout.Get(x) || !layout.Get(y)) return std::nullopt;
      // The top bit is masked off, so the number cannot be negative and one comparison is enough.
      const int image = int(uint32_t(reference) & 0x7FFFFFFFu);
      if (image >= int(scroll.images.size())) return std::nullopt;
      scroll.chars.push_back(ScrollChar{image, x, y});
      const ScrollImage& picture = scroll.images[size_t(image)];
      // The furthest bottom edge for a roll, or right edge for a crawl: y 300 with height 40
      // reaches 340.
      scroll.extent = std::max(scroll.extent, scroll.roll ? y + picture.height : x + picture.width);
    }
  }
  return scroll;
}

void DrawScroll(const Scroll& scroll, double offset, std::vector<uint8_t>& frame, int lines, bool bgra) {
  // The edge is the window's top for a roll but its bottom for a crawl.
  const int top = scroll.roll ? scroll.edge : scroll.edge - scroll.height;
  const int clip[4] = {std::max(0, scroll.left), std::max(0, top), std::min(kFrameWidth, scroll.left + scroll.width),
                       std::min(lines, top + scroll.height)};
  // Fractions are dropped, so movement is in whole pixels.
  const int shift = int(offset);
  for (const ScrollChar& c : scroll.chars) {
    const ScrollImage& image = scroll.images[size_t(c.image)];
    // An image with a zero side is valid in the files but has no pixels to draw.
    if (image.rgba.empty()) continue;
    const int x = scroll.roll ? scroll.left + c.x : scroll.left + scroll.width - shift + c.x;
    const int y = scroll.roll ? top + scroll.height - shift + c.y : top + c.y;
    DrawAt(image.rgba.data(), image.width, image.height, x, y, clip, frame, bgra, true);
  }
}

// Pixels must be premultiplied RGBA; x and y may be negative, as whatever falls outside the frame
// is skipped.
void DrawPicture(const uint8_t* rgba, int width, int height, int x, int y, std::vector<uint8_t>& frame, int lines,
                 bool bgra) {
  const int clip[4] = {0, 0, kFrameWidth, lines};
  DrawAt(rgba, width, height, x, y, clip, frame, bgra, true);
}

}  // namespace zirn_emulator
