#pragma once
// The text window element: static text, crawls, rolls, type-on text, and the base of clocks, timers and
// spline windows. Its text model lives in the 2D engine's window object, held by value; the window
// places and sizes it on the canvas, adds its edit frame, scroll bars and clip box, and draws the
// engine's glyphs as textured quads through the render device.

#include <array>
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "elements/2DCharWindow.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "scene/Primitive.h"
#include "scene/SceneObjectFactory.h"
#include "text2d/EditFrame.h"
#include "text2d/GDIScroll.h"
#include "text2d/GlyphTextures.h"
#include "text2d/ObjectTable.h"
#include "text2d/RtfSink.h"
#include "text2d/TextBlockMap.h"
#include "text2d/TextContentHost.h"
#include "text2d/TextDrawHost.h"
#include "text2d/TemplateFields.h"
#include "text2d/Window2DExtrasHost.h"
#include "text2d/WindowMedia.h"

class CGL;

namespace kesto {

class C2DTextMgr;
class CBackground;
class CNodeAnimation;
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

// ---- what the window record needs around it (Window2DRecord.cpp) ----
// The application's Morvent font object: sixteen named fonts and a 256-entry table.
class IMvtFontObject {
public:
  virtual ~IMvtFontObject() = default;
  virtual void SetFontName(int index, const std::string& name) = 0;  // loads the font when it changed
  virtual std::string GetFontName(int index) const = 0;
  virtual void SetTable(const std::array<int32_t, 256>& table) = 0;
  virtual void MarkForRebuild() = 0;
  // The glyph pixels of font `index` (null when the font has none) and its flag byte for a character:
  // 170 while the font holds that character's bitmap.
  virtual const void* FontData(int /*index*/) const { return nullptr; }
  virtual uint8_t FlagByte(int /*index*/, char16_t /*code*/) const { return 0; }
};
// The Morvent translator and font views, the main frame's font-name map and the element-node block.
class ITextRecordHost {
public:
  virtual ~ITextRecordHost() = default;
  virtual IMvtFontObject* MvtFont() { return nullptr; }
  virtual void CancelMvtFontBrowse() {}
  virtual void NotifyMvtFontViews(IMvtFontObject* /*font*/) {}
  // The name an upper-cased font family maps to; false when the map has no entry.
  virtual bool MapFontFamily(const std::string& /*upperFamily*/, std::string& /*mapped*/) const { return false; }
};

class CWindow2D : public CPrimitive, public IRtfSink, public I2DCharWindow, public ITextWindowElement {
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
  // An embedded picture, flipbook or movie whose object bears the link, or a field whose property
  // GUID is the link.
  bool FindTemplateMatch(const std::string& bracedLink, TemplateMatch* match) override;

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
  // The text changed while the window plays: its next draw caches the new glyphs and builds its blocks
  // again (a playing window prepares only on its first frame). Under the scene's render lock.
  void RequestPrepare() { m_bPrepared = false; }
  // Morvent glyphs with bitmap data are cached under the window's table and their font's data.
  void AttachMorventGlyphs() { m_Glyphs.SetMorventSource(&m_MorventSource); }
  bool RecacheElements(CGL* device, int field = -1) { return m_Glyphs.RecacheElements(device, field); }

  // ---- edit frame and scroll bars ----
  bool ShouldShowFrame();
  void SetPlaying(bool playing);
  bool IsPlaying() const { return m_bPlaying; }
  int GetWindowKind() const { return m_nKind; }
  void ToggleFrame();
  void UpdateScrollBarVisibility();
  void HideScrollBars() override;

  // ---- what the scene's walks over its text windows do (ITextWindowElement) ----
  void ClearThreadData() override { ClearFieldThreadData(); }
  void ApplyThreadData() override { CommitFieldThreadData(); }
  void ShowScrollBars(bool playout) override {
    if (IsPlaying() != playout) SetPlaying(playout);
  }
  void UpdateScrollBars() override { UpdateScrollBarVisibility(); }
  // A window whose glyphs wait to be made again is laid out anew and the canvas drawn again.
  bool IsRefreshPending() const override { return m_Engine.m_bRedrawRequest; }
  void Refresh() override;
  void DrawFrame(ITextFramePainter& dc, const std::string& label, bool current) override;
  void DrawFrameLabel(ITextFramePainter& dc, const std::string& label) override;
  bool IsCurrentFrame() const { return m_bCurrentFrame; }
  int32_t GetTextWindowKind() const override { return m_nKind; }
  void UpdateScrollRanges();
  int VerticalScroll(int code, int position);
  int HorizontalScroll(int code, int position);
  void BuildFrameRegions();
  int HitTestHandle(int x, int y);
  bool HitTestFrame(POINT point) const;
  void ResizeByMouse(int dx, int dy);
  // Rebuilds the text rectangle, frame regions and scroll ranges after m_rcWindow, m_nWidth and
  // m_nHeight were set (user-interface thread); the engine window is resized by the caller.
  void UpdateAfterResize();
  void SetTitle(const std::string& text, bool edited);
  // Draws the frame, title bar and row marks through the device (canvas pixels, y down).
  void DrawEditFrame(CGL* device);
  CGDIScroll* VerticalBar() const { return m_pVScroll.get(); }
  CGDIScroll* HorizontalBar() const { return m_pHScroll.get(); }
  const CEditFrame& EditFrame() const { return m_Frame; }

  // ---- IRtfSink: what RTF read into the window does (Window2DRtf.cpp) ----
  HRESULT SetJustification(int32_t justification) override;
  HRESULT GetHotKeyFont(int32_t number, LOGFONTA& font) override;
  HRESULT GetNamedFont(const char* name, LOGFONTA& font) override;
  HRESULT SetFont(const LOGFONTA& font) override;
  HRESULT GetColor(int32_t slot, int32_t index, COLORREF& colour) override;
  HRESULT SetColor(int32_t slot, COLORREF colour) override;
  HRESULT AddText(const char16_t* text) override;
  HRESULT AddTimedEvent(std::unique_ptr<RtfEvent>& event) override;
  HRESULT DoEvent(const RtfEvent& event) override;
  // The frame events of the frame playback reached: application event n and the remote line, once.
  bool FireTriggerEvents(int32_t frame) override;
  // The speed of an RTF speed number: entries 0 to 10 of the speed table, clamped.
  static float SpeedForNumber(int32_t number);
  // The timed events RTF attached at an element, in the order given.
  const std::vector<std::unique_ptr<RtfEvent>>* EventsAt(const CMyElementObj& element) const;
  std::vector<std::pair<int, int>> FrameEvents() const;
  HRESULT InsertMedia(const RtfMedia& media) override;  // Window2DFields.cpp

  // ---- content, caret and element services (Window2DContent.cpp) ----
  static void SetContentHost(ITextContentHost* host);
  static ITextContentHost& ContentHost();
  // field -1 all, 0 free text, n template field; source 1 text, 2 file path; mode 1 replace, 2 append.
  HRESULT SetRtfText(int field, int source, int mode, const char* data);
  void ClearAllText();
  void ClearRegionText(int region);
  void DeleteTextElements();
  void DeleteImages(bool alsoEmbedded);
  void SetStyle(LOGFONTA& font, EFFPAR& eff);
  // The window's own style record (the style its free text starts from).
  LOGFONTA& WindowFont() { return m_Font; }
  EFFPAR& WindowEffects() { return m_Eff; }
  ElementPtr GetElementAtCaret();
  ElementPtr GetSelectedCharOrImage();
  bool ToggleCharacterSelection(CMyElementObj* element);
  bool IsElementMarked(const CMyElementObj* element) const;
  bool IsElementSelected(const CMyElementObj* element) const;
  void SelectByPickId(int pickName, int x, int y);
  // The mouse in the text, at a point of the canvas relative to where the window was drawn (canvas pixels,
  // y down): the button down places the caret (Shift extends the selection), a move with the button held
  // extends it, the button up ends the drag. The point maps into the text as the flat draw maps the text
  // onto the canvas.
  void PlaceCaretAt(int x, int y, bool extend);
  void DragCaretTo(int x, int y);
  void ReleaseCaretDrag(int x, int y);
  // A double click at a point of the window (its own pixels): the engine selects the word there.
  bool SelectWordAt(int x, int y);
  POINT CanvasToTextPoint(int x, int y) const;
  void ScrollToCurrentElement();
  // row -1: all rows and the window, -2: all rows, n >= 0: that row only.
  RECT GetTextBounds(int row, RECT* extreme = nullptr);
  RECT GetVisibleTextRect(const int* row = nullptr);
  RECT GetWindowRect();
  RECT ClipRectToViewport(RECT rect) const;
  void SyncDisplayPixelAspect(INodeChannel* channel);
  void RefreshPixelFactors();
  // The engine window's size on the canvas (the size CreateEngineWindow asks for) of a window `width`
  // by `height` raster pixels, by the factors as they are now.
  SIZE CanvasSizeOf(int width, int height);
  double LegacyOffsetAdjust(bool on) const;
  bool IsFullRasterWindow(bool checkSize) const;
  bool SupportsContinuousUpdate() const { return m_nKind >= kText && m_nKind <= kTimerDown; }
  bool IsContinuousUpdateActive() const;
  bool IsScenePlaying() const;
  uint16_t m_wTextVersion = 0;          // raised by every full clear; cached rows older than it are stale
  void* m_pLastInserted = nullptr;      // the object the last media insertion made (not owned)
  std::vector<std::unique_ptr<RtfEvent>> m_PendingEvents;  // timed events of the text being read
  // The streamed text: the window's own manager, made with it; m_pTextManager is the one the window
  // uses (tests put another in its place).
  std::unique_ptr<C2DTextMgr> m_pOwnTextManager;
  ITextManager* m_pTextManager = nullptr;
  C2DTextMgr* TextManager() const { return m_pOwnTextManager.get(); }
  bool StreamsText() const { return m_pTextManager && m_pTextManager->StreamsText(); }
  // ---- text units of streamed segments (2DTextMgr.cpp) ----
  // The window's elements by unit number, grouped as text blocks group them.
  HRESULT CollectTextUnits(std::multimap<int, ElementPtr>* out, bool includeRegions, bool includeBlanks);
  // The same for one template field (0: the whole text without fields; -1 is refused).
  HRESULT CollectRegionTextUnits(std::multimap<int, ElementPtr>* out, int field, bool includeBlanks);
  // Moves out the timed events attached at an element.
  std::vector<std::unique_ptr<RtfEvent>> TakeElementEvents(const CMyElementObj& element);
  std::atomic<bool> m_bReadingOnAir{false};
  bool m_bContinuousUpdate = false;
  bool m_bHandleSelected = false, m_bTemplateSelected = false;
  bool m_bFullRaster = false;
  int m_nFirstTemplatePick = 0, m_nTemplatePickCount = 0;  // pick names of the template fields
  int m_nSelectedRowHandle = -1;
  double m_dInverseScaleY = 1.0;
  int m_nLoadedRecordVersion = 0;  // the text window record version read, 0 for a window made here

  // ---- crawl, roll and type-on timing and pauses (CrawlTiming.cpp) ----
  static constexpr float kTimingFrameRate = 29.97f;
  bool IsAnimatedTextKind() const { return m_nKind == kCrawl || m_nKind == kRoll || m_nKind == kTypeOn; }
  bool InitAnimationKeys();
  double GetAnimationRate(bool derive);
  void SetAnimationRate(double rate);
  int GetPauseData();
  void SetPauseData(int bits);
  double ComputeRate(int frames, float frameRate);
  int ComputeDuration(double rate, float frameRate);
  bool ApplyAnimationRate();
  void UpdatePauseKeys(bool rebuild);
  bool CheckGeneratedPause();
  bool HasPauseAtFrameZero(int* enabled, int* type, int* timeout);
  float GetTypeOnAlpha(CTextBlock& block, CGL* device);
  int CountVisibleCharacters();
  // The node's animation as it was before generated pause keys were written; restored when the pause
  // is switched off.
  std::shared_ptr<CNodeAnimation> m_pSavedAnimation;

  // ---- drawing (Window2DDraw.cpp) ----
  static void SetDrawHost(ITextDrawHost* host);
  static ITextDrawHost& DrawHost();
  void SetFrameValues(const FrameValues* values) override;
  void Draw(const FrameValues* values, void* context, int32_t flags) override;
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override;
  // The window's draw at a frame and field; false when it drew nothing.
  bool DrawWindow(const FrameValues* values, int frame, int field);
  void ApplyWindowTransform(const FrameValues* values, int frame, int field);
  // Sets the projection and gives the drawing offset (text pixels); also the crawl and roll offsets
  // and the frame rectangle. Leaves the projection pushed unless keepProjection.
  void ComputeRenderOffset(const FrameValues* values, CGL* device, bool keepProjection, bool clip, double& dx,
                           double& dy);
  void SetupMaterial(int flags, const FrameValues* values, CGL* device);
  // Glyph by glyph: the composite regions and the free text's glyphs, in the scene's order.
  bool DrawImmediateText(const FrameValues* values, const RECT* visible, bool frontToBack, CGL* device);
  bool DrawImmediateGlyphs(const FrameValues* values, const RECT* visible, bool frontToBack, CGL* device);
  // The character drawing of a spline window (kind 7), in place of the window's own; the base hands the
  // frame to the draw host.
  virtual bool DrawSplineCharacters(const FrameValues* values, CGL* device, int frame, int field) {
    (void)frame, (void)field;
    return DrawHost().DrawSplineFrame(*this, values, device);
  }
  // The block rule of the frame: draw from compiled blocks rather than glyph by glyph.
  bool UsesTextBlocks() const;
  // True when the frame's scale differs from the last one at four decimals.
  static bool ScaleChanged(const double last[3], double x, double y, double z);
  bool m_bUseBlocks = false;
  bool m_bRebuildRequest = false;  // raised by preparing, consumed by the roll position
  bool m_bPrevScaled = false;
  float m_fFrameAlpha = 1.0f;
  uint8_t m_bHideWhenEmpty = 0;
  std::atomic<bool> m_bBoardDrawn{false};  // a board plays the window's animation itself
  bool m_bLastViewMode = false;
  bool m_bLoadingMark = false;
  double m_ScrollOffset[2] = {0, 0};  // crawl and roll offsets of the last frame, text pixels
  RECT m_rcWindowScreen{0, 0, 0, 0};  // the window's rectangle on the target, pixels, y down
  int m_nDrawFrame = -1, m_nDrawField = 0;
  float m_fFadeFactor = 1.0f;  // scales the fade alpha of crawl, roll and type-on blocks
  uint8_t m_bTwoSided = 0;     // region rows keep face culling on after their background

  // ---- text blocks (TextBlockBuild.cpp) ----
  virtual bool DrawElementRows(CLegacyRowBased& region, CGL* device);
  virtual bool DrawTextBlocks(bool compositePass, const FrameValues* values, const RECT* rect, CGL* device);
  virtual bool RebuildTextBlocks(CGL* device);
  virtual bool BuildTextBlock(CTextBlock& block, CLegacyRowBased& region);
  virtual bool CloseTextBlock(CTextBlockMap& map, std::unique_ptr<CTextBlock> block,
                              std::vector<CTextBlock::Item>& deferred, bool compile, CGL* device);
  virtual bool DrawTextBlock(CTextBlock& block, const RECT* rect, bool compile, CGL* device);
  virtual bool DrawTwoSidedBlock(CTextBlock& block, const RECT* rect, bool compile, CGL* device);
  virtual bool DrawBlockGlyphs(CTextBlock& block, bool compile, CGL* device);
  virtual bool DrawBlockRows(CTextBlock& block, const RECT* rect, bool compile, CGL* device);
  virtual bool DrawBlockRow(CTextBlock& block, CTextBlock& row, bool compile, const RECT* rect, CGL* device);
  // Calls back (element kind, 1) for each block of the current map whose first element has a kind.
  virtual bool EnumerateBlockTypes(const std::function<void(int, int)>& callback, CGL* device);
  void DrawElementsByRow(const FrameValues* values, const RECT* rect, CGL* device);
  bool DrawEmbeddedObject(const FrameValues* values, const CTextBlock::Item& item, CGL* device);
  bool NeedsDeferredDraw(const CMyCharObj& glyph, bool frontToBack) const;
  static bool EdgeSideTest(const CTextStyle* style, bool flag);
  // The draw-order rule of blocks and rows: true when the glyph waits for the end of its block or row.
  static bool DefersInBlock(const CMyCharObj& glyph, bool edgeFlag, bool frontToBack);
  static RECT BlockBounds(const std::vector<CTextBlock::Item>& items);
  // Draws an item (glyph or picture) at its box.
  bool DrawItem(const CTextBlock::Item& item, const FrameValues* values, CGL* device);
  void DrawRegionBackground(CLegacyRowBased& region, const FrameValues* values, CGL* device);

  // ---- backgrounds, template fields and embedded media (Window2DFields.cpp) ----
  // The window's background object by its mode: the image for 4, the background for 2 and 3.
  CPrimitive* GetBackgroundObject() const;
  bool HasBackground();
  CPrimitive* GetActiveTemplateBackground();
  // Field 0 is the window, -1 none, n the nth template field (region n).
  bool HasFieldBackground(int field) const;
  HRESULT DrawFieldBackground(int field, bool frontToBack, const FrameValues* values, CGL* device);
  bool GetTemplateFieldBounds(int field, float bounds[4]);
  // The object an embedded image, flipbook or movie element shows (the table entry of its id).
  CPrimitive* FindElementPrimitive(const CMyElementObj& element) const;
  std::string GetElementName(const CMyElementObj& element) const;
  bool ReleaseEmbeddedObject(CPrimitive* element);
  int InsertImageFile(const std::string& path, const std::string& name);
  int InsertMovieFile(const std::string& path, const std::string& name);
  void ApplyMovieInvertAlpha(const RtfMedia& media);
  int CollectDataSourceNames(std::list<std::string>& names);
  bool DynamicTemplateUpdate();
  void ClearFieldThreadData();
  void CommitFieldThreadData();
  // Record versions 5 to 12 (read only), and 13 on.
  void SerializeBackgroundsOld(Archive& ar);
  void SerializeBackgrounds(Archive& ar);
  // The table record, then each listed object's element record in the table's order.
  void SerializeEmbeddedObjects(Archive& ar);
  // Deletes every embedded object and empties the table (the text that showed them is gone).
  void ClearEmbeddedObjects();
  // Objects inserted while the scene played; streamed text segments take and release only these.
  bool IsStreamedObject(const CPrimitive* object) const { return m_StreamedObjects.count(object) > 0; }
  // Whether the table holds a movie or flipbook in use: those change from frame to frame.
  bool HoldsPlayingMedia() const;
  // A window showing a movie or flipbook is never static; it still lets its scene end at its last frame.
  bool AnimatesItself() const override { return CPrimitive::AnimatesItself() || HoldsPlayingMedia(); }
  bool IsAnimatingItself() const override { return CPrimitive::AnimatesItself(); }
  CTemplateFieldFeed& FieldFeed() { return m_FieldFeed; }
  HANDLE TemplateEvent() const { return m_TemplateEvent.Get(); }
  CObjectTable m_ObjectTable;
  std::set<const CPrimitive*> m_StreamedObjects;
  // Backgrounds read from records; the engine's window and regions point at them.
  std::vector<std::unique_ptr<CPrimitive>> m_OwnedBackgrounds;
  CTemplateFieldFeed m_FieldFeed;
  CWindowEvent m_TemplateEvent;

  // ---- the message-file record (Window2DRecord.cpp) ----
  static constexpr int32_t kRecordVersion = 19;
  void Serialize(Archive& ar) override;
  static void SetRecordHost(ITextRecordHost* host);
  static ITextRecordHost& RecordHost();
  // The fonts the window uses, by their mapped names, each followed by a tab ("_2D Font Names").
  std::string CollectFontNames();
  int m_nReservedPair[2] = {0, 0};  // kept as read, written back
  int m_nReservedWord = 0;

  // ---- measuring, texture filters, property maps, keyboard layouts, row swaps, key shifts and the
  //      extra canvas draw (Window2DExtras.cpp) ----
  static void SetExtrasHost(ITextWindowExtrasHost* host);
  static ITextWindowExtrasHost& ExtrasHost();
  // Scene units of one pixel in x and y around the screen point of (0, 0, depth) (column-major
  // matrices); false when the matrices cannot be inverted or the point does not project.
  static bool MeasureUnitsPerPixel(const double modelview[16], const double projection[16], const int viewport[4],
                                   double depth, double out[2]);
  // Measures with the device's matrices and the stored viewport into m_UnitsPerPixel.
  bool MeasureUnitsPerPixel(CGL* device);
  bool NeedsUnitsMeasure() const;
  void CollectFileNames(std::vector<std::string>* names) override;
  void SetTextureFilter(int32_t value) override;
  int32_t GetTextureFilter() override { return CPrimitive::GetTextureFilter(); }
  void ApplyTextureFilter(int32_t unit) override;
  // The filter ApplyTextureFilter puts on a unit: the stored one, or a mipmapped upgrade of it.
  int32_t EffectiveTextureFilter(int32_t unit);
  void ReapplyTextureFilter();
  void ApplyTextureFilterSettings() override { ReapplyTextureFilter(); }
  // The "Use Scene Camera" switch.
  void SetUseSceneCamera(bool on);
  CMyMapStringToOb* GetPropertyBags(int32_t scope) override { return GetPropertyMap(scope); }
  CMyMapStringToOb* GetPropertyMap(int32_t scope);
  // A composite is named by its region; element stays null for it.
  CMyMapStringToOb* GetElementPropertyMap(const CMyElementObj* element, CLegacyRowBased* region = nullptr);
  int StoreKeyboardLayout(const CMyElementObj* element, CLegacyRowBased* region = nullptr);
  unsigned RestoreKeyboardLayout(const CMyElementObj* element, bool activate, CLegacyRowBased* region = nullptr);
  // rows > 0 swaps the caret's row with the one above, rows < 0 with the one below.
  bool SwapRows(int rows);
  bool ShiftPositionKeysInDepth();
  // After a load (or when the view mode has just turned off) the canvas draws the window once more.
  void ExtraCanvasDraw(const FrameValues* values);
  // Morvent text draws at its own pixel aspect; the raster's own comes back at the end of the draw.
  class MorventAspectScope {
  public:
    explicit MorventAspectScope(CWindow2D& window);
    ~MorventAspectScope();
    MorventAspectScope(const MorventAspectScope&) = delete;
    MorventAspectScope& operator=(const MorventAspectScope&) = delete;

  private:
    CWindow2D& m_window;
    bool m_set = false;
    int m_num = 1, m_den = 1;
  };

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
  bool m_bCurrentFrame = false;  // the canvas edits this window (its label says so)
  int m_bFresh = 1;
  uint8_t m_bFade = 0;
  uint8_t m_bRandomTypeOn = 0;
  int m_nTypeOnSeed = -1;
  uint8_t m_b3DTransform = 0;
  // Normal space (CG editing) or modified space (XYZ manipulation); the switch flag marks a modified
  // space taken only for the moment, which typing into the window leaves again.
  uint8_t m_bNormalSpace = 1;
  uint8_t m_nSpaceSwitch = 0;
  uint8_t m_bAnimatedElements = 0;
  uint8_t m_bHasElementNodes = 0;
  int m_nTemplateLock = 0;
  // The Morvent block, present only for text from Morvent messages. The font object is the record
  // host's (an IMvtFontObject).
  void* m_pMvtFont = nullptr;
  int m_bMvtBlock = 0;
  std::array<std::string, 16> m_MvtFontNames;
  std::array<int32_t, 256> m_MvtTable{};
  // Frame number to playback event; RTF adds on the user-interface thread, playback fires them.
  mutable std::mutex m_FrameEventLock;
  std::multimap<int, int> m_FrameEvents;
  // The timed events attached at elements of the text; an element that goes takes its events along.
  struct ElementEvents {
    std::weak_ptr<CMyElementObj> element;
    std::vector<std::unique_ptr<RtfEvent>> events;
  };
  std::vector<ElementEvents> m_ElementEvents;
  CMyElementObj* ElementForEvent(const RtfEvent& event);
  double m_LastScale[3] = {0, 1, 1};
  double m_UnitsPerPixel[2] = {0, 0};
  uint8_t m_bIdentityMeasure = 1;
  int m_nTypeOnLimit = -1, m_nTypeOnBlocks = -1, m_nLastDrawnBlock = -1;
  std::atomic<int> m_nLastPauseFrame{-1};  // written by the drawing thread as well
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
  std::map<uint32_t, EffectAssignment> m_Effects;  // keys: EffectKey (ElementNodes.h)

  // ---- element nodes and text-effect assignments (Window2DNodes.cpp) ----
  using EffectBytes = std::array<uint8_t, 152>;
  // Assigns an in and out pair under the key the in record's scope names; false when nothing was
  // assigned. With both valid and of different scopes each goes alone (out first with outFirst).
  bool SetTextEffects(const EffectBytes* in, const EffectBytes* out, bool outFirst);
  void SetTextEffectIn(const EffectBytes& record);
  void SetTextEffectOut(const EffectBytes& record);
  // The pair that applies to an element (none: the caret row and the active field).
  bool GetTextEffects(const EffectBytes** in, const EffectBytes** out, const CMyElementObj* element,
                      bool* wholeWindow);
  bool GetTextEffectsCopy(uint8_t* in, uint8_t* out, const CMyElementObj* element, bool* wholeWindow);
  // Removes the entries of the template fields with a row at `row` of the free text; gives how many.
  int RemoveFieldTextEffects(int row);
  void PruneTextEffects();
  // The row (0-based, in the free text) and template field number (-1 none) of an element.
  bool LocateElement(const CMyElementObj* element, int& row, int& field);
  // The nodes of the animated elements: glyph node and blur copy's node, held by reference.
  struct ElementNodeState {
    CNode* node = nullptr;
    CNode* blurNode = nullptr;
    bool animated = false;
    bool deleted = false;
    bool hidden = false;        // kept out of the build unless hidden elements are asked for
    ElementPtr blurElement;     // the blurred copy the blur node draws, held while the node lives
  };
  // Releases the nodes it still holds when the window goes.
  struct ElementNodeMap : std::map<const CMyElementObj*, ElementNodeState> {
    ElementNodeMap() = default;
    ElementNodeMap(const ElementNodeMap&) = delete;
    ElementNodeMap& operator=(const ElementNodeMap&) = delete;
    ~ElementNodeMap();
  };
  // Per template field: the composite element standing for the whole field (its node is the anchor's
  // element node) and whether the field's text changed since its nodes were built. Declared before the
  // node map so the anchors outlive the nodes that point at them.
  struct RegionNodeState {
    ElementPtr anchor;
    bool changed = false;
    std::vector<const CMyElementObj*> glyphs;  // whose nodes the field's last build made
  };
  std::map<const CLegacyRowBased*, RegionNodeState> m_RegionNodes;
  ElementNodeMap m_ElementNodes;
  CNode* m_pEditNode = nullptr;
  CNode* GetEditNode() const { return m_bAnimatedElements ? m_pEditNode : nullptr; }
  void SetEditNode(CNode* node) { m_pEditNode = node; }
  void ReleaseElementNodes();
  void SerializeElementNodes(Archive& ar, int32_t recordVersion);
  // Builds the nodes of the window's glyphs and images into `list` (mode 0 off, 1 on, 2 on and keyed by
  // the effects); the window keeps the references, the list only points.
  void BuildElementNodes(int mode, std::vector<CNode*>& list);
  // Makes (or takes back into animation) the node of one element; none for spaces and missing elements.
  CNode* CreateElementNode(CMyElementObj* element, bool& front, bool includeHidden);
  bool IsElementHidden(const CMyElementObj& element) const;
  void SetElementHidden(CMyElementObj& element, bool hidden);
  void SetRegionChanged(const CLegacyRowBased& region, bool changed) { m_RegionNodes[&region].changed = changed; }
  bool IsRegionChanged(const CLegacyRowBased& region) const;
  // The composite element of a field (made on first use) and its node, if it has one.
  CMyElementObj* RegionAnchor(CLegacyRowBased& region);
  CNode* RegionNode(const CLegacyRowBased& region) const;
  // Builds the nodes of a field's glyphs into `list`; `front` tells whether any went to the front.
  void BuildRegionElementNodes(CLegacyRowBased& region, std::vector<CNode*>& list, int mode, class CAdvncdTextFX* tool,
                               bool newRow, bool& front);
  void RebuildChangedRegionNodes(std::vector<CNode*>& list);
  void RebuildRegionNodes(CLegacyRowBased& region, std::vector<CNode*>& list);
  // The 2D character elements' window (I2DCharWindow).
  CNode* GetWindowNode() const override { return GetNode(); }
  bool IsInAnimatedList(const CMyElementObj& element) const override;
  bool IsElementAnimated(const CMyElementObj& element) const override;
  void SetElementAnimated(CMyElementObj& element, bool animated) override;
  bool IsElementDeleted(const CMyElementObj& element) const override;
  void SetElementDeleted(CMyElementObj& element, bool deleted) override;
  void UpdateElementTexture(CMyElementObj& element) override;
  bool GetCharTextureRect(CMyElementObj& element, GlyphRect& rect) override;
  int32_t GetFontCacheId(const CMyElementObj& element) const override;
  unsigned LoadGlyphTexture(CMyElementObj& element) override;
  double GetRowScaling(const CMyElementObj& element) const override;
  bool GetRowSpan(const CMyElementObj& element, double& top, double& bottom) const override;
  bool UsesMorventFont() const override { return m_bMvtBlock != 0; }
  bool PrepareProjection() override;
  bool ProjectPoint(double x, double y, double& sceneX, double& sceneY) override;
  C2DObjectPrimitive* FindEmbeddedImage(uint32_t id) override;
  bool GetBlockLayout(CMyElementObj& element, BlockLayout& layout) override;
  bool GetBlockStyle(const CMyElementObj& element, LOGFONTA& font, EFFPAR& eff) const override;
  std::string GetBlockName(const CMyElementObj& element) const override;
  void SetupMaterial(int32_t flags, const FrameValues* values) override { SetupMaterial(flags, values, nullptr); }
  // ---- end of element nodes ----

private:
  // Gives back the glyph page textures of the window's cache when this window is its last holder.
  void ReleaseGlyphPages();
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
  CWindowMediaHost m_MediaHost{*this};
  // The Morvent fonts behind the window's Morvent glyphs: the window's table, the fonts' data.
  class MorventGlyphSource : public IMorventGlyphSource {
  public:
    explicit MorventGlyphSource(const CWindow2D& window) : m_window(window) {}
    const int32_t* Table() const override { return m_window.m_MvtTable.data(); }
    const void* FontData(int fontIndex) const override;
    uint8_t FlagByte(int fontIndex, char16_t code) const override;

  private:
    const CWindow2D& m_window;
  };
  MorventGlyphSource m_MorventSource{*this};
  bool m_bActiveShown = true;
};

// Registers the text window with the element factory (type id 11).
bool RegisterTextWindowElement();

}  // namespace kesto
