#pragma once
// Applying a browser font style to the operator's work: its font and effects copied into the active
// scene document and the properties document (hint 9), and styles with an RGB bitmap font given the
// engine's loaded font of that name, refreshed in place when it is loaded already. The browser frame
// owns one for its document; the canvas side is reached through IStyleFontCanvas.

#include <functional>

#include "platform/WinTypes.h"

class BitmapFontRecord;
struct EFFPAR;

namespace kesto {

class CMorventFontSet;

class CBrowserDoc;
class CStyleDoc;
class CTimelineDoc;
struct FontStyleRecord;

// A canvas view's font change for one style: every text window's font that carries the effects' style
// GUID becomes this font with these effects, and the clocks of that style take the effects again. A view
// that keeps the bitmap font of the effects takes a share of it.
class IStyleFontCanvas {
public:
  virtual ~IStyleFontCanvas() = default;
  virtual void ReplaceStyleFont(const EFFPAR& effects, const LOGFONTA& font) = 0;
};

// Where the documents and the canvas come from; each member may be left empty (then the application's
// active scene document, its properties document, nothing raised and no canvas).
struct FontApplyHost {
  std::function<CTimelineDoc*()> sceneDocument;
  std::function<CStyleDoc*()> styleDocument;
  // Brings the canvas child frame to the top.
  std::function<void()> raiseCanvasFrame;
  // The main frame's canvas view.
  std::function<IStyleFontCanvas*()> canvasView;
};

class CBrowserFontStyles {
public:
  CBrowserFontStyles(CBrowserDoc& doc, FontApplyHost host = {});

  // Readies the style (its RGB font resolved, its texture block in its effects) and, with the flag,
  // copies font and effects into the scene and properties documents. The style's RGB font or none.
  BitmapFontRecord* ApplyFontStyle(FontStyleRecord& record, bool applyToDocuments);
  // A Morvent slot applied to the canvas ("Load from database" and the slots' hot keys): every text
  // window of the active scene shows the set and its palette, and the documents take the slot's font
  // and effects as their current style (keeping their own style GUID and RGB font). False, changing
  // nothing, for a slot without a font.
  bool ApplyMorventSlot(const CMorventFontSet& set, int slot);
  // The RGB font of a style from the bitmap-font tables: a font of that name or source already loaded
  // is refreshed in place and returned; otherwise the new one is entered in the engine's table.
  BitmapFontRecord* ResolveRgbFont(FontStyleRecord* record);
  // Gives a canvas view the style's font (every window using the style's GUID).
  void ApplyFontStyleToView(FontStyleRecord& record, IStyleFontCanvas& view);
  // Every available style (only the RGB ones unless allStyles) to the main frame's canvas view.
  void ApplyAllFontStyles(bool allStyles);
  // The documents a style goes to (each none when not open).
  CTimelineDoc* SceneDocument() const;
  CStyleDoc* StyleDocument() const;

private:
  CBrowserDoc& m_doc;
  FontApplyHost m_host;
};

}  // namespace kesto
