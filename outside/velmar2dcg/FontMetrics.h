#pragma once
// Glyph measures from the fonts installed on the machine: fontconfig finds the face a LOGFONTA names
// (family, weight, italic), FreeType gives its advances and line metrics at the LOGFONTA's height
// (positive: cell height, negative: character height, as Windows reads it).

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "outside/velmar2dcg/CALFontCache.h"

class CFontMetrics : public IGlyphMetrics {
public:
  CFontMetrics();
  ~CFontMetrics() override;
  CFontMetrics(const CFontMetrics&) = delete;
  CFontMetrics& operator=(const CFontMetrics&) = delete;

  // False when FreeType could not start or no font is installed; Measure then falls back.
  bool IsUsable() const { return m_library != nullptr; }
  GlyphMetrics Measure(char16_t code, const CTextStyle& style) override;
  // The font file a LOGFONTA resolves to, empty when none.
  std::string FontFileFor(const LOGFONTA& font);

private:
  struct Face;
  using FaceKey = std::tuple<std::string, int, bool, int>;  // face name, weight, italic, height
  Face* FaceFor(const LOGFONTA& font);

  std::mutex m_lock;
  void* m_library = nullptr;  // FT_Library
  std::map<FaceKey, std::unique_ptr<Face>> m_faces;
  std::map<std::tuple<std::string, int, bool>, std::string> m_files;
  CProportionalMetrics m_fallback;
};
