#pragma once
// The elements of a text: characters, tabs, embedded pictures and media. An element's content never
// changes after it is made (a new style makes a new element), so undo records and row copies can
// share elements; only its laid-out place and its selection mark change.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "outside/velmar2dcg/Effpar.h"
#include "platform/WinTypes.h"

// A font and effect pair, shared by every element typed in it.
struct CTextStyle {
  LOGFONTA m_Font{};
  EFFPAR m_Eff;

  bool operator==(const CTextStyle& o) const { return LogFontsEqual(m_Font, o.m_Font) && m_Eff == o.m_Eff; }
  static std::shared_ptr<const CTextStyle> Make(const LOGFONTA& font, const EFFPAR& eff);
};
using StylePtr = std::shared_ptr<const CTextStyle>;

// Shared: a scene node drawing a glyph keeps it alive after the text drops it.
class CMyElementObj : public std::enable_shared_from_this<CMyElementObj> {
public:
  // Element kinds as the text windows number them.
  enum Kind : int32_t {
    kCharacter = 0,
    kImage = 1,
    kTab = 2,
    kMorvent = 3,
    kBlur = 4,
    kRegion = 8,
    kFlipbook = 9,
    kMovie = 10,
  };

  CMyElementObj(Kind kind, uint32_t id, StylePtr style);
  virtual ~CMyElementObj() = default;

  Kind GetKind() const { return m_kind; }
  uint32_t GetId() const { return m_id; }
  const StylePtr& GetStyle() const { return m_style; }
  bool IsImage() const { return m_kind == kImage || m_kind == kFlipbook || m_kind == kMovie; }
  // The character this element stands for in the text (0 when none).
  virtual char16_t GetCode() const { return 0; }
  // The same element in another style, under a new id.
  virtual std::shared_ptr<CMyElementObj> WithStyle(uint32_t id, StylePtr style) const = 0;

  // Place in the window, in pixels, set by layout.
  double GetX0() const { return m_x0; }
  double GetY0() const { return m_y0; }
  void GetX0Y0(double& x, double& y) const { x = m_x0; y = m_y0; }
  double GetWidth() const { return m_width; }
  double GetHeight() const { return m_height; }
  void Place(double x, double y, double width, double height);
  RECT GetRect() const;

  bool m_bSelected = false;
  // The character is drawn as a key mask (its window's mask switch of the character).
  bool m_bMasked = false;
  // The character blinks: bits 0 to 9 the draws it stays hidden, bits 10 to 19 the draws it stays
  // shown; 0 for none. The windows that draw blinking characters keep the countdowns themselves.
  uint32_t m_blinkWord = 0;
  // The text window's deferred events attached to this element; the window owns and frees them.
  void* m_pEventChain = nullptr;

protected:
  Kind m_kind;
  uint32_t m_id;
  StylePtr m_style;
  double m_x0 = 0, m_y0 = 0, m_width = 0, m_height = 0;
};
using ElementPtr = std::shared_ptr<CMyElementObj>;

// A glyph (also a tab or a Morvent machine character, by kind).
class CMyCharObj : public CMyElementObj {
public:
  CMyCharObj(char16_t code, uint32_t id, StylePtr style, Kind kind = kCharacter);

  char16_t GetCode() const override { return m_code; }
  std::shared_ptr<CMyElementObj> WithStyle(uint32_t id, StylePtr style) const override;
  double GetX() const { return m_x0; }
  double GetY() const { return m_y0; }

  // Users of the glyph outside the text (the glyph cache, drawing threads) hold it by count.
  int AddRef() { return ++m_refs; }
  int Release() { return --m_refs; }
  int RefCount() const { return m_refs.load(); }

  // Characters are laid out in Unicode only (no code-page glyph look-up).
  static bool M_bUnicodeOnly;
  // Horizontal scale that brings the glyph cache's pixels to text pixels (1: glyphs are cached at their
  // full width; the display's pixel aspect is the text window's output projection's to apply).
  static double PixelAspectScale();

private:
  char16_t m_code;
  std::atomic<int> m_refs{0};
};

// A picture, flipbook or movie embedded in the text, or a text region's anchor element. It points at the
// system's object (not owned: the text window keeps it alive while the engine holds it).
class CLegacy2DElement : public CMyElementObj {
public:
  CLegacy2DElement(Kind kind, uint32_t id, StylePtr style, void* object, int width, int height,
                   std::string name = {});

  std::shared_ptr<CMyElementObj> WithStyle(uint32_t id, StylePtr style) const override;
  char16_t GetCode() const override { return 0xFFFC; }  // object replacement character
  void* GetObject() const { return m_pObject; }
  int GetPictureWidth() const { return m_pictureWidth; }
  int GetPictureHeight() const { return m_pictureHeight; }
  const std::string& GetName() const { return m_name; }
  // Where the picture stands from its place in the row, in window pixels (y down); layout keeps it.
  int GetOffsetX() const { return m_offsetX; }
  int GetOffsetY() const { return m_offsetY; }
  void MoveBy(int dx, int dy) { m_offsetX += dx, m_offsetY += dy; }

private:
  void* m_pObject;
  int m_pictureWidth;
  int m_pictureHeight;
  std::string m_name;
  int m_offsetX = 0, m_offsetY = 0;
};
