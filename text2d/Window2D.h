#pragma once
// The text window element: static text, crawls, rolls, type-on text, and the base of clocks, timers and
// spline windows. Its text model lives in the 2D engine's window object, held by value; the window
// places and sizes it on the canvas, adds its edit frame, scroll bars and clip box, and draws the
// engine's glyphs as textured quads through the render device.

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "scene/Primitive.h"
#include "text2d/EditFrame.h"
#include "text2d/GDIScroll.h"
#include "text2d/GlyphTextures.h"
#include "text2d/RtfSink.h"
#include "text2d/TextBlockMap.h"

class CGL;

namespace kesto {

class CBackground;
class CWindow2D;

// What a text window asks of the program around it: the canvas, its channel and document, the
// application's switches and the Morvent translator. The program installs one; without it a window
// behaves as one that is not on the current canvas.
class ITextWindowHost {
public:
  virtual ~ITextWindowHost() = default;
  // The window's channel exists and is the channel manager's current one.
  virtual bool IsOnCurrentChannel(const CWindow2D&) const { return false; }
  // The window's scene is its channel's canvas scene and is not playing.
  virtual bool IsOnStillCanvasScene(const CWindow2D&) const { return false; }
  virtual bool SceneSuppressesFrames(const CWindow2D&) const { return false; }
  virtual bool IsPbufferCurrent() const { return false; }
  virtual bool IsPreviewMode() const { return false; }
  virtual bool IsViewMode() const { return false; }
  // The main frame's switch that shows every window's frame, and whether a scene document is open.
  virtual bool MainFrameShowsFrames() const { return false; }
  virtual bool HasSceneDocument() const { return true; }
  virtual bool IsNodeSelected(const CWindow2D&) const { return false; }
  virtual int CaptionHeight() const { return 23; }  // SM_CYCAPTION
  virtual unsigned KeyboardLayout() const { return 0x409; }
  virtual bool KeyboardLTR() const { return true; }
  virtual void InvalidateCanvas() {}
  virtual void MvtYOffsetReset(int /*offset*/) {}
  // The canvas view's client size over the raster, for the pixel factors (0 when unknown).
  virtual bool ChannelViewClientSize(const CWindow2D&, int& /*width*/, int& /*height*/) const { return false; }
  // Keys the node's XPosition and YPosition at the current frame (moving the keys when the size changed).
  virtual void KeyWindowPosition(CWindow2D&, double /*x*/, double /*y*/, bool /*sizeChanged*/) {}
  // Row marks on the frame (an application switch turns them off for nodes of record version above 2).
  virtual bool RowMarksEnabled(const CWindow2D&) const { return false; }
  // The "Advanced Text Effects" dialog is the foreground window.
  virtual bool IsTextEffectsDialogForeground() const { return false; }
  // Entering or leaving play: resets the node's pause state unless its in-frame pause is of type 6.
  virtual void ResetNodePause(CWindow2D&) {}
};

class CWindow2D : public CPrimitive, public IRtfSink {
public:
  enum Kind { kText = 0, kCrawl = 1, kRoll = 2, kClock = 3, kTimerUp = 4, kTimerDown = 5, kTypeOn = 6, kSpline = 7 };
  static constexpr int kScrollBarSize = 15;
  static constexpr int kMaxScrollRange = 32767;
  static constexpr int kFontNameAttribute = 26;
  static constexpr int32_t kInternalProperties = 1000;

  // The element's internal property names.
  static const std::string kAnimationRateProperty;  // "_Animation Rate"
  static const std::string kFontNamesProperty;      // "_2D Font Names"
  static const std::string kDsnsProperty;           // "_2D DSNs"
  static const std::string kPauseDataProperty;      // "_Pause Data"
  static const std::string kKeyboardLayoutProperty; // "KeyboardLayout"
  static const std::string kTemplateLockProperty;   // "Window2D Template Lock"

  // The canvas's global switches: every window's frame, and the scroll bars (off while a still renders).
  static std::atomic<bool> M_bAllFramesOn;
  static std::atomic<bool> M_bScrollBarsOn;

  static void SetHost(ITextWindowHost* host);
  static ITextWindowHost& Host();

  CWindow2D();
  explicit CWindow2D(int kind);
  ~CWindow2D() override;

  // ---- element operations ----
  std::string GetTypeName() const override;
  static const char* TypeNameOf(int kind);
  int32_t GetPartCount() const override { return 1; }
  void OnNotDrawn();
  bool SetTextValue(int32_t id, int32_t /*part*/, const char* value) override { return SetStringAttribute(id, value); }
  bool GetTextValue(int32_t id, int32_t part, std::string* out) override;
  bool SetStringAttribute(int32_t id, const char* value);
  bool GetStringAttribute(int32_t id, std::string& out) const;
  void RegisterName(std::map<std::string, CPrimitive*>* names) override;

  // ---- added operations ----
  void RowJustifyOneShot(int rows);
  bool SetBKG(void* templateBackground);
  // Creates the engine window in the canvas view (user-interface thread).
  virtual bool CreateEngineWindow(void* view, int width, int height);
  void ActivateWindow(bool active);
  bool IsNotDisplayable();
  void ClearTextBlocks(CGL* device = nullptr);
  // Kept for the slot layout subclasses rely on; nothing calls it.
  virtual void EmptyHook(int, int, int) {}

  // ---- access ----
  CVelmar2dCGWnd& Engine() { return m_Engine; }
  const CVelmar2dCGWnd& Engine() const { return m_Engine; }
  CLegacyRowBased* GetLegacyRowBased(const std::string& name);
  CLegacyRowBased* GetLegacyRowBasedByNumber(int number);
  int GetTemplateFieldNumber(const CLegacyRowBased* templ);
  bool SetBackground(CBackground* background, int kind);
  float GetVisibleWidth() const { return m_DrawnRect[2] - m_DrawnRect[0]; }
  float GetVisibleHeight() const { return m_DrawnRect[3] - m_DrawnRect[1]; }
  void ClearTextEffects();
  // The block map of a device: the board map on the Quon board device, the host map on any other.
  CTextBlockMap& BlockMap(CGL* device);
  CTextBlockMap& HostBlocks() { return *m_pHostBlocks; }
  CTextBlockMap& BoardBlocks() { return *m_pBoardBlocks; }
  CGlyphTextures& GlyphTextures() { return m_Glyphs; }
  bool RecacheElements(CGL* device, int field = -1) { return m_Glyphs.RecacheElements(device, field); }

  // ---- edit frame and scroll bars ----
  bool ShouldShowFrame();
  void SetPlaying(bool playing);
  void ToggleFrame();
  void UpdateScrollBarVisibility();
  void HideScrollBars();
  void UpdateScrollRanges();
  int VerticalScroll(int code, int position);
  int HorizontalScroll(int code, int position);
  void BuildFrameRegions();
  int HitTestHandle(int x, int y);
  bool HitTestFrame(POINT point) const;
  void ResizeByMouse(int dx, int dy);
  void SetTitle(const std::string& text, bool edited);
  // Draws the frame, title bar and row marks through the device (canvas pixels, y down).
  void DrawEditFrame(CGL* device);
  CGDIScroll* VerticalBar() const { return m_pVScroll.get(); }
  CGDIScroll* HorizontalBar() const { return m_pHScroll.get(); }
  const CEditFrame& EditFrame() const { return m_Frame; }

  // ---- IRtfSink: the text window's answers come with its content operations ----
  HRESULT SetJustification(int32_t) override { return E_NOTIMPL; }
  HRESULT GetHotKeyFont(int32_t, LOGFONTA&) override { return E_NOTIMPL; }
  HRESULT GetNamedFont(const char*, LOGFONTA&) override { return E_NOTIMPL; }
  HRESULT SetFont(const LOGFONTA&) override { return E_NOTIMPL; }
  HRESULT GetColor(int32_t, int32_t, COLORREF&) override { return E_NOTIMPL; }
  HRESULT SetColor(int32_t, COLORREF) override { return E_NOTIMPL; }
  HRESULT AddText(const char16_t*) override { return E_NOTIMPL; }
  HRESULT AddTimedEvent(std::unique_ptr<RtfEvent>&) override { return E_NOTIMPL; }
  HRESULT DoEvent(const RtfEvent&) override { return E_NOTIMPL; }
  HRESULT InsertMedia(const RtfMedia&) override { return E_NOTIMPL; }

  // ---- members ----
  int m_nKind = kText;
  RECT m_rcWindow{0, 0, 200, 100};
  int m_nWidth = 200, m_nHeight = 100;
  RECT m_rcText{};
  RECT m_rcFrame{};
  RECT m_rcTitleBar{};
  int m_ClipBox[4] = {0, 0, 0, 0};
  int m_Viewport[4] = {0, 0, 0, 0};
  int m_nHScrollRange = 0, m_nVScrollRange = 0;
  int m_nCrawlDirection = 1;
  int m_nRollDirection = 1;
  int m_bFrameShown = 1;
  std::string m_sTitle;
  int m_bFresh = 1;
  uint8_t m_bFade = 0;
  uint8_t m_bRandomTypeOn = 0;
  int m_nTypeOnSeed = -1;
  uint8_t m_b3DTransform = 0;
  uint8_t m_bAnimatedElements = 0;
  uint8_t m_bHasElementNodes = 0;
  int m_nTemplateLock = 0;
  // The Morvent block, present only for text from Morvent messages.
  void* m_pMvtFont = nullptr;
  int m_bMvtBlock = 0;
  std::array<std::string, 16> m_MvtFontNames;
  std::array<int32_t, 256> m_MvtTable{};
  std::multimap<int, int> m_FrameEvents;  // frame number to playback event
  double m_LastScale[3] = {0, 1, 1};
  double m_UnitsPerPixel[2] = {0, 0};
  uint8_t m_bIdentityMeasure = 1;
  int m_nTypeOnLimit = -1, m_nTypeOnBlocks = -1, m_nLastDrawnBlock = -1;
  int m_nLastPauseFrame = -1;
  float m_DrawnRect[4] = {0, 0, 0, 0};
  std::unique_ptr<std::array<double, 48>> m_pFrameValues;
  LOGFONTA m_Font{};
  EFFPAR m_Eff;
  void* m_pCanvasView = nullptr;
  bool m_bPlaying = false;
  bool m_bPrepared = false;
  bool m_bScaled = false;     // drawn through a scaled transform
  bool m_bScaleHeld = false;  // drawn scaled but held flat
  int m_nVBarShown = -1, m_nHBarShown = -1;  // -1 not yet set, 0 hidden, 1 shown
  double m_PixelFactor[2] = {1, 1};          // canvas pixels per raster pixel, x and y
  // An advanced text effect assigned to a row, a template field or the whole window: its In and Out
  // parameter blocks.
  struct EffectAssignment {
    std::unique_ptr<std::array<uint8_t, 152>> in, out;
  };
  std::map<int, EffectAssignment> m_Effects;

private:
  void Init();
  void SetBarShown(CGDIScroll* bar, int& state, bool show);
  void UpdatePixelFactors();
  void PlaceScrollBars();
  void DrawRowMarks(CGL* device);

  CVelmar2dCGWnd m_Engine;  // first constructed, last destroyed
  std::unique_ptr<CTextBlockMap> m_pHostBlocks;
  std::unique_ptr<CTextBlockMap> m_pBoardBlocks;
  std::unique_ptr<CGDIScroll> m_pVScroll;
  std::unique_ptr<CGDIScroll> m_pHScroll;
  CEditFrame m_Frame;
  CGlyphTextures m_Glyphs{m_Engine};
  bool m_bActiveShown = true;
};

// Registers the text window with the element factory (type id 11).
bool RegisterTextWindowElement();

}  // namespace kesto
