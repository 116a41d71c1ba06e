#pragma once
// Thumbnails and picture loading for the asset records: reduced copies of picture files, pictures laid
// over the button-face colour through their alpha, and the stored form of a thumbnail (the bytes of a
// complete BMP file of at most 32767 bytes). Pictures are held as CDib (RGBA, rows top-down), which the
// views wrap; Magick++ reads and scales them, and CDib's own reader is the fallback.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outside/velmar2dcg/Dib.h"
#include "platform/WinTypes.h"

struct EFFPAR;

namespace kesto {

class CMvtFont;

inline constexpr int kThumbnailSide = 80;
inline constexpr size_t kMaxThumbnailBytes = 32767;
// The colour behind pictures and of the brush a failed load gives (a COLORREF, 0x00BBGGRR).
inline constexpr COLORREF kButtonFaceColor = 0xF0F0F0;

// A reduced copy of a picture file whose longer side is `side` pixels (smaller pictures are enlarged).
// False when the file cannot be read or scaled.
bool MakeThumbnail(CDib* out, const std::string& path, int side = kThumbnailSide);

// Loads a picture into `image`, laid over the button-face colour through its alpha (`background` is
// reused when it has the picture's size). A picture only the CDib reader can read is split instead: its
// colour into `image`, its alpha into `alpha`. An empty path, or any failure, leaves no image, gives
// `brush` the button-face colour and empties the path.
void LoadPictureOverBackground(std::string& path, CDib* image, CDib* alpha, CDib* background,
                               std::optional<COLORREF>* brush);
// Drops the brush and both images.
void ReleasePictureImages(CDib* image, CDib* alpha, std::optional<COLORREF>* brush);

// The stored form of a thumbnail: a 24-bit BMP file. Nothing is stored (the bytes stay as they were) for
// an empty thumbnail or one whose file would pass 32767 bytes; false then.
bool SaveThumbnailBytes(std::vector<uint8_t>& bytes, const CDib& thumbnail);
// The reverse. Bytes that do not begin with "BM", whose size field disagrees with their length, or that
// do not decode are refused (false, the thumbnail untouched).
bool LoadThumbnailBytes(const std::vector<uint8_t>& bytes, CDib* thumbnail);
// Replaces `out` by a copy of the picture; false for an empty picture.
bool ImageToBitmap(const CDib& image, CDib* out);
// Forgets the imaging library's last error.
void DropLastImageError();

// The side of a font style's sample in its record.
inline constexpr int kFontSampleSide = 100;
// A square picture of a style: `size` × `size` pixels of the button-face colour on which the font
// sample control draws the style into (0, 0, 94, 86), clipped to the square. With a Morvent font (given
// and named by the style) the control draws nothing but the background. False for a size below 1.
bool MakeFontSampleBitmap(const EFFPAR& effects, const LOGFONTA& font, CDib* out, int size = kFontSampleSide,
                          CMvtFont* morventFont = nullptr);

}  // namespace kesto
