#pragma once
// The font sample: how a style record looks, as a capital and a small sample character (and an
// underscore when the style is underlined) drawn with the record's face, edges, colours, ramps and
// textures, fitted to the frame. The engine builds the characters as coverage masks; this control
// places them, gives them their colours and textures and composites them into a sample bitmap, which
// its window copies to the screen with the two marker lines. A record that links a bitmap font shows the
// font's picture of "A" instead (the window loads it).

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "outside/mvttrans/MvtTrans.h"
#include "outside/velmar2dcg/Effpar.h"
#include "platform/WinTypes.h"
#include "text2d/SampleBitmap.h"

namespace kesto {

inline constexpr const char* kFontNotFoundCaption = "Font Not Found!";
inline constexpr int kSampleReferenceHeight = 70;

// Where a sample's characters are drawn, for tests and the window.
struct SampleLayout {
  int workingHeight = 0;  // the height the characters were built at
  double scale = 1.0;     // s
  double ratio = 0.0;     // r
  bool shrunk = false;
  int edgeExtent = 0;
  POINT capital{}, small{};  // the pen positions on the baseline
};

// The two sample characters: "A" and "a", or under a double-byte keyboard layout with an "@" face the
// two characters of that script, or the characters on the keys of "A" and "a" of another layout.
struct SampleCharacters {
  unsigned capital = 'A', small = 'a';
  bool unicode = false;
  bool doubleByte = false;
};
// `language`: the primary language of the keyboard layout (its identifier AND 0x3FF); `charToKey`
// answers the character on the key of a character under that layout, or -1.
SampleCharacters SampleCharactersFor(const std::string& face, int language, const std::function<int(int)>& charToKey);

class CFontSample {
public:
  CFontSample();
  ~CFontSample();

  // Rebuilds the sample for a style: in `rect` at the reference height 70 when given, else in the
  // window's client rectangle.
  void RenderSample(const LOGFONTA& font, const EFFPAR& effects, const RECT* rect, const RECT& client);

  const SampleBitmap* Bitmap() const { return m_bitmap.get(); }
  const RECT& DrawRect() const { return m_drawRect; }
  int CapLineY() const { return m_capLineY; }
  int BaselineY() const { return m_baselineY; }
  bool FaceNotFound() const { return m_faceNotFound; }
  const std::string& SampleCaption() const { return m_caption; }
  const SampleLayout& Layout() const { return m_layout; }
  const LOGFONTA& WorkingFont() const { return m_font; }
  const EFFPAR& WorkingEffects() const { return m_effects; }
  // The record links a bitmap font: the window shows its picture of "A".
  bool ShowsBitmapFont() const { return m_effects.m_BitmapFontLink != 0 || m_effects.GetBitmapFontPointer() != nullptr; }

  COLORREF BackgroundColor = 0xF0F0F0;
  // The Morvent font object an owner hands the sample (not owned): a Morvent face is then shown by
  // its owner, and the sample draws nothing of its own.
  CMvtFont* MorventFont = nullptr;
  // The working record names a Morvent font and the owner handed the font object.
  bool ShowsMorventFont() const { return MorventFont != nullptr && IsMorventFont(m_font); }
  // The keyboard layout's primary language (English 0x09 unless set) and its key translation.
  std::function<int()> keyboardLanguage;
  std::function<int(int)> charToKey;
  const SampleCharacters& Characters() const { return m_characters; }
  // The main window's status text ("Cannot find texture ...").
  std::function<void(const std::string&)> statusText;

  // The pixels of a picture file (or ramp) fitted to a mask, in the order of the sample bitmap.
  static std::vector<uint32_t> RampTexture(const AnchorInformation& ramp, int drawingCase, int width, int height);
  static std::vector<uint32_t> FileTexture(const std::string& path, int width, int height);

private:
  struct EdgeCache {
    std::string key;  // path or ramp with its case and mask sizes
    std::array<std::vector<uint32_t>, 3> pictures;  // capital, small, underscore
  };
  int EdgeExtent();

  LOGFONTA m_font{};
  EFFPAR m_effects;
  RECT m_drawRect{};
  std::unique_ptr<SampleBitmap> m_bitmap;
  int m_capLineY = 0, m_baselineY = 0;
  bool m_faceNotFound = false;
  std::string m_caption;
  SampleLayout m_layout;
  std::array<EdgeCache, kEdgeCount> m_edgeCache;
  std::string m_lastEdgeMissing[kEdgeCount];
  SampleCharacters m_characters;
};

}  // namespace kesto
