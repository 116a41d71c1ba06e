/*
 * Turns an RGBA picture into a complete IFF or CLP file. The whole file is first built in memory,
 * with big-endian numbers for IFF and little-endian ones for CLP. It is then written to a sibling
 * file that is renamed over the target, so a failed write leaves an older picture at that path as
 * it was.
 */
#include "media/KitPictureFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace kesto {
namespace {

// Writes the low bytes of the value, highest first: 640 in 2 bytes becomes 02 80.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// "FORM" ILBM with BMHD (24 planes, no masking, no compression, aspect 1:1) and BODY: each row holds the
// 24 bit planes in turn, red bit 0 first and blue bit 7 last, each plane a row of whole 16-bit words.
std::vector<uint8_t> IffPicture(const uint8_t* rgba, int width, int height) {
  // Rounds each plane row up to whole words: 16 pixels take 2 bytes, 17 take 4.
  const size_t rowBytes = size_t((width + 15) / 16) * 2;
  std::vector<uint8_t> body(rowBytes * 24 * size_t(height), 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &body[size_t(y) * rowBytes * 24];
    for (int x = 0; x < width; ++x) {
      const uint8_t* px = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      for (int plane = 0; plane < 24; ++plane) {
        const uint8_t value = px[plane / 8];
        // The leftmost pixel is the highest bit: x = 10 falls in byte 1 under mask 0x20. Only set
        // bits are written, since the body starts as zeros.
        if ((value >> (plane % 8)) & 1) row[size_t(plane) * rowBytes + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      }
    }
  }
  std::vector<uint8_t> form;
  form.insert(form.end(), {'I', 'L', 'B', 'M', 'B', 'M', 'H', 'D'});
  PutBigEndian(form, 20, 4);
  PutBigEndian(form, uint32_t(width), 2);
  PutBigEndian(form, uint32_t(height), 2);
  PutBigEndian(form, 0, 2);  // x
  PutBigEndian(form, 0, 2);  // y
  form.insert(form.end(), {24, 0, 0, 0});  // planes, masking, compression, pad
  PutBigEndian(form, 0, 2);  // transparent colour
  form.insert(form.end(), {1, 1});  // aspect
  PutBigEndian(form, uint32_t(width), 2);
  PutBigEndian(form, uint32_t(height), 2);
  form.insert(form.end(), {'B', 'O', 'D', 'Y'});
  PutBigEndian(form, uint32_t(body.size()), 4);
  form.insert(form.end(), body.begin(), body.end());
  if (form.size() % 2) form.push_back(0);
  std::vector<uint8_t> out{'F', 'O', 'R', 'M'};
  // The length counts all that follows it, from ILBM to the end, so it can be written only once
  // the form is complete.
  PutBigEndian(out, uint32_t(form.size()), 4);
  out.insert(out.end(), form.begin(), form.end());
  return out;
}

// The clipboard file: its mark 0xC350, one format entry (CF_DIB, its length and offset, an empty name of
// 79 bytes), then a BITMAPINFOHEADER and the rows bottom row first, blue-green-red, padded to 4 bytes.
std::vector<uint8_t> ClpPicture(const uint8_t* rgba, int width, int height) {
  // The bitmap begins after 4 bytes of file header and one entry of 2 + 4 + 4 + 79 = 89 bytes, so
  // its offset is 93.
  constexpr uint32_t kDib = 8, kHeaderBytes = 4 + 89, kInfoBytes = 40;
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  const uint32_t pixelBytes = uint32_t(stride * size_t(height));
  std::vector<uint8_t> out;
  PutLittleEndian(out, 0xC350, 2);
  PutLittleEndian(out, 1, 2);
  PutLittleEndian(out, kDib, 2);
  PutLittleEndian(out, kInfoBytes + pixelBytes, 4);
  PutLittleEndian(out, kHeaderBytes, 4);
  out.resize(out.size() + 79, 0);
  PutLittleEndian(out, kInfoBytes, 4);
  PutLittleEndian(out, uint32_t(width), 4);
  PutLittleEndian(out, uint32_t(height), 4);
  PutLittleEndian(out, 1, 2);   // planes
  PutLittleEndian(out, 24, 2);  // bits a pixel
  PutLittleEndian(out, 0, 4);   // BI_RGB
  PutLittleEndian(out, pixelBytes, 4);
  PutLittleEndian(out, 2835, 4);  // 72 dots an inch
  PutLittleEndian(out, 2835, 4);
  PutLittleEndian(out, 0, 4);
  PutLittleEndian(out, 0, 4);
  const size_t start = out.size();
  out.resize(start + pixelBytes, 0);
  for (int y = 0; y < height; ++y) {
    // A positive height in the header means bottom-up rows: with height 3, picture row 0 goes to
    // file row 2.
    uint8_t* row = &out[start + size_t(height - 1 - y) * stride];
    for (int x = 0; x < width; ++x) {
      const uint8_t* px = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      row[size_t(x) * 3 + 0] = px[2];
      row[size_t(x) * 3 + 1] = px[1];
      row[size_t(x) * 3 + 2] = px[0];
    }
  }
  return out;
}

}  // namespace

// The match is exact: "IFF" or ".iff" has no writer.
bool HasKitPictureWriter(const std::string& extension) { return extension == "iff" || extension == "clp"; }

bool WriteKitPicture(const std::string& extension, const std::string& path, const uint8_t* rgba, int width,
                     int height) {
  // Sizes up to 65535 fit the 2-byte fields of the IFF header; the same limit is applied to CLP.
  if (!HasKitPictureWriter(extension) || rgba == nullptr || width <= 0 || height <= 0 || width > 0xFFFF ||
      height > 0xFFFF)
    return false;
  const std::vector<uint8_t> bytes =
      extension == "iff" ? IffPicture(rgba, width, height) : ClpPicture(rgba, width, height);
  const std::filesystem::path target(path);
  std::filesystem::path temporary = target;
  temporary += ".part";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffered bytes, so a full disk may show only now; the stream is tested
    // after it.
    file.close();
    if (!file) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  // The sibling lies in the target's own folder, which keeps the rename on one file system.
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace kesto
