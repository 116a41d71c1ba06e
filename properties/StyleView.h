#pragma once
// The properties view: owns the "Properties" sheet and its pages, lays the sheet out for the active
// page, scrolls the page inside the window, reacts to the scene document's hints and to its window
// messages, and switches the playout mode. The window itself is a thin Qt view over this model; the
// loading of the pages from the selection and the page-edit dispatch plug in as IStylePageLoader.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "document/TimelineDocHost.h"
#include "properties/StyleDoc.h"
#include "properties/StylePage.h"
#include "properties/StylePropSheet.h"
#include "platform/WinTypes.h"

namespace kesto {

class CNode;
class CPrimitive;
class CSceneElements;
class CStyleView;
class CUndoEvent;

inline constexpr uint32_t kFaceNameMessage = 0x8067;        // WM_APP + 103, lParam a face name
inline constexpr uint32_t kReloadEffectsStyleMessage = 0x8068;  // WM_APP + 104
inline constexpr uint32_t kStyleFrameChangeMessage = 0x806B;    // WM_APP + 107, lParam the frame
inline constexpr uint32_t kApplyStyleMessage = 0x8064;      // WM_APP + 100, to the main frame
inline constexpr uint32_t kRestorePlacementMessage = 1198;  // 0x4AE
inline constexpr const char* kPropertySheetSection = "Property Sheet";
inline constexpr uint32_t kCutCommand = 57635;
inline constexpr uint32_t kCopyCommand = 57634;
inline constexpr uint32_t kPasteCommand = 32853;
inline constexpr int kScrollStep = 5;

// Scroll-bar codes, with Windows' values.
enum ScrollCode : int32_t {
  SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8,
};
enum class ScrollBar { Horizontal = 0, Vertical = 1 };

// What the view asks of the program around it.
class IStyleViewHost {
public:
  virtual ~IStyleViewHost() = default;
  // Registration for time updates; answers the current frame.
  virtual int32_t RegisterTimeWindow(CStyleView& view) {
    (void)view;
    return 0;
  }
  virtual void UnregisterTimeWindow(CStyleView& view) { (void)view; }
  virtual CTimelineDoc* GetActiveSceneDoc() { return nullptr; }
  virtual bool IsPlayoutMode() const { return false; }
  virtual bool IsServerMode() const { return false; }
  // Server mode with its second start-up flag: only some tabs may be enabled.
  virtual bool IsServerRestricted() const { return false; }
  // The frame's placement from the "Property Sheet" section; false when there is none.
  virtual bool RestorePlacement(RECT& frame) {
    (void)frame;
    return false;
  }
  // The parent frame's window rectangle (what a measure falls back on).
  virtual RECT GetFrameRect() const { return RECT{0, 0, 0, 0}; }
  // Message 0x8064 to the main frame with the style.
  virtual void SendStyleToMainFrame(const LOGFONTA& font, const EFFPAR& effects) {
    (void)font;
    (void)effects;
  }
  // The palette dialog, when visible with a preview target, lets go of the target and hides.
  virtual void ClosePalettePreview() {}
  // Redraws the sheet with its frame and children.
  virtual void RedrawSheet() {}
  // Whether the left mouse button is held (a drag on a page is still going on).
  virtual bool IsLeftButtonDown() const { return false; }
  // Moves the program's time display to a frame (the loop page's edits bring it into the loop).
  virtual void MoveTimeDisplay(int32_t frame) { (void)frame; }
  // The asset browser shows the style's font: by its face name, or by its style GUID.
  virtual void ShowStyleFontInBrowser(const LOGFONTA& font, const EFFPAR& effects, bool byName) {
    (void)font;
    (void)effects;
    (void)byName;
  }
};

// Loading the pages from the selection and carrying page edits to the scene.
class IStylePageLoader {
public:
  virtual ~IStylePageLoader() = default;
  virtual void ReloadPages(CStyleView& view, bool tabReset, CSceneElements* scene) = 0;
  virtual void ReloadLoopPage(CStyleView& view) { (void)view; }
  virtual void LoadLights(CStyleView& view) { (void)view; }
  virtual void LoadLight(CStyleView& view, int32_t light) {
    (void)view;
    (void)light;
  }
  virtual void ClearLight(CStyleView& view, CNode* light) {
    (void)view;
    (void)light;
  }
  virtual void ReloadCameraControls(CStyleView& view) { (void)view; }
  virtual void ReloadFontPages(CStyleView& view, CPrimitive* element) {
    (void)view;
    (void)element;
  }
  virtual void ReloadEffectsStyleControls(CStyleView& view) { (void)view; }
  // The font and effects-style pages are given the document and loaded from it.
  virtual void LoadFontPages(CStyleView& view) { (void)view; }
  // The font page selects the face and runs its face-change handling.
  virtual void ApplyFaceName(CStyleView& view, const std::string& face) {
    (void)view;
    (void)face;
  }
  // The font and effects pages are copied into the style.
  virtual void CommitPagesToStyle(CStyleView& view) { (void)view; }
  // Message 1128 from a page (on the hub: wParam the page's tab, lParam the edit code).
  virtual LRESULT OnPageEdit(CStyleView& view, IStylePage* page, LPARAM code) {
    (void)view;
    (void)page;
    (void)code;
    return 0;
  }
  // The pause ease of the "Modify Pause" dialog: the timing (ease length `a`, interpolation mode `b`)
  // of the pause key at the current frame of the "Events" node, set on every node of the scene, or
  // reset.
  virtual bool GetPauseKeyTiming(CStyleView& view, int32_t& a, int32_t& b) {
    (void)view, (void)a, (void)b;
    return false;
  }
  virtual bool SetPauseKeyTiming(CStyleView& view, int32_t a, int32_t b) {
    (void)view, (void)a, (void)b;
    return false;
  }
  virtual bool ResetPauseKeyTiming(CStyleView& view) {
    (void)view;
    return false;
  }
};

// What the selection says about the tabs (outside playout mode).
struct SelectionFacts {
  bool bound = false;          // a scene document is bound
  bool hasElement = false;     // the current node has an element
  int32_t kind = 0;            // its kind mask
  int32_t surfaceCount = 0;    // its surfaces
};
bool IsTabEnabledFor(StylePage page, const SelectionFacts& facts);
// The surfaces an element shows on the surface page.
int32_t CountSurfaces(const CPrimitive* element);

// The loader in use until the page loading plugs in its own: tab enabling from the selection.
class CSelectionTabLoader : public IStylePageLoader {
public:
  void ReloadPages(CStyleView& view, bool tabReset, CSceneElements* scene) override;
};

// Sizes the UI measures.
struct StyleViewMetrics {
  int32_t scrollBarWidth = 16;
  int32_t sizingFrameWidth = 4;
  int32_t tabStripHeight = 24;  // the rectangle of tab 0; 0 without a tab control
  int32_t captionHeight = 20;
};

struct ScrollState {
  std::array<int32_t, 2> position{0, 0};
  std::array<int32_t, 2> range{0, 0};
};

class CStyleView : public ITimelineView, public IStyleDocView {
public:
  CStyleView(CStyleDoc& document, IStyleViewHost* host = nullptr);
  ~CStyleView() override;
  CStyleView(const CStyleView&) = delete;
  CStyleView& operator=(const CStyleView&) = delete;

  CStyleDoc& GetDocument() const { return m_doc; }
  IStyleViewHost& Host() const { return *m_host; }
  void SetLoader(IStylePageLoader* loader) { m_loader = loader ? loader : &m_defaultLoader; }
  void SetMetrics(const StyleViewMetrics& metrics) { m_metrics = metrics; }
  const StyleViewMetrics& GetMetrics() const { return m_metrics; }

  // ---- building ----
  // Builds the sheet and its pages, binds the document to the active scene and answers the frame's
  // rectangle: the saved placement, or beside the canvas frame at the right of the MDI client.
  // `canvasFrame` null: no canvas frame.
  RECT OnInitialUpdate(const RECT& mdiClient, const RECT* canvasFrame);
  bool IsBuilt() const { return m_sheet != nullptr; }
  // The frame's size from the measured page size, the MDI client and the canvas frame.
  static SIZE ComputeFrameSize(SIZE measured, const RECT& mdiClient, const RECT* canvasFrame,
                               const StyleViewMetrics& metrics);

  // ---- pages and sheet ----
  CStylePropSheet* GetSheet() const { return m_sheet.get(); }
  IStylePage* GetPage(StylePage page) const;
  RECT GetSheetRect() const { return m_sheetRect; }
  int32_t GetCurrentFrame() const { return m_currentFrame; }
  void SetPendingKeyframeUndo(std::unique_ptr<CUndoEvent> undo);
  CUndoEvent* GetPendingKeyframeUndo() const { return m_pendingUndo.get(); }
  std::unique_ptr<CUndoEvent> TakePendingKeyframeUndo();

  // ---- layout and scrolling ----
  void OnSize(int32_t width, int32_t height);
  SIZE GetViewSize() const { return m_viewSize; }
  SIZE GetSheetSize() const { return m_sheetSize; }
  SIZE GetTabCtrlSize() const { return m_tabSize; }
  SIZE GetPageWindowSize() const { return m_pageSize; }
  // The active page lies at minus the scroll positions.
  POINT GetPageOffset() const { return POINT{-m_scroll.position[0], -m_scroll.position[1]}; }
  const ScrollState& GetScroll() const { return m_scroll; }
  int32_t ScrollLimit(ScrollBar bar) const;
  void LayoutForActivePage();
  void OnScroll(ScrollBar bar, int32_t code, int32_t thumb);
  void OnMouseWheel(int32_t delta);
  void ScrollActivePageToOrigin();

  // ---- window messages and commands ----
  void OnFaceNameMessage(const std::string& face);
  void OnReloadEffectsStyle();
  void OnFrameChange(WPARAM wParam, int32_t frame);
  LRESULT OnRestorePlacement(WPARAM wParam, LPARAM lParam);
  LRESULT OnPageEdit(IStylePage* page, LPARAM code);
  // What the loop page's "Modify Pause" dialog calls through the sheet.
  bool GetPauseKeyTiming(int32_t& a, int32_t& b) { return m_loader->GetPauseKeyTiming(*this, a, b); }
  bool SetPauseKeyTiming(int32_t a, int32_t b) { return m_loader->SetPauseKeyTiming(*this, a, b); }
  bool ResetPauseKeyTiming() { return m_loader->ResetPauseKeyTiming(*this); }
  bool OnEditCommand(uint32_t id);
  bool IsEditCommandEnabled(uint32_t id) const;
  void OnActivateView();
  // The frame is shown or hidden: the shared clock and timer page hears of it.
  void OnActivateFrame(bool shown);

  // ---- modes ----
  bool SetPlayoutMode(bool on);
  void SelectLastPage();
  void EnableObjectTabs(bool enable);

  // ---- ITimelineView ----
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::Other; }
  void OnUpdate(ITimelineView* sender, uint32_t hint, void* object) override;
  // ---- IStyleDocView ----
  void OnStyleUpdate(ITimelineView* sender, uint32_t hint, void* object) override { OnUpdate(sender, hint, object); }
  ITimelineView* AsTimelineView() override { return this; }
  void RedrawNow() override { m_host->RedrawSheet(); }

  // Destruction order of the owned pages (the clock and timer page is shared and stays).
  static const std::array<StylePage, kStylePageCount - 1>& DestructionOrder();

private:
  // The transition and playout pages hear scene changes made outside them.
  void PassSceneChange(uint32_t code);
  void PassRampChange(int32_t kind, void* object);
  void CreatePages();
  void SetScrollPosition(ScrollBar bar, int32_t position);
  SIZE MeasurePage(const IStylePage& page) const;
  void LoadFontPagesHoldingBitmapFont();

  CStyleDoc& m_doc;
  IStyleViewHost m_noHost;
  IStyleViewHost* m_host;
  CSelectionTabLoader m_defaultLoader;
  IStylePageLoader* m_loader = &m_defaultLoader;
  StyleViewMetrics m_metrics;

  std::unique_ptr<CStylePropSheet> m_sheet;
  std::array<std::unique_ptr<IStylePage>, kStylePageCount> m_pages;  // the clock slot stays empty
  RECT m_sheetRect{0, 0, 0, 0};
  int32_t m_currentFrame = 0;
  std::unique_ptr<CUndoEvent> m_pendingUndo;
  bool m_registered = false;

  SIZE m_viewSize{0, 0};
  SIZE m_sheetSize{0, 0};
  SIZE m_tabSize{0, 0};
  SIZE m_pageSize{0, 0};
  ScrollState m_scroll;
};

}  // namespace kesto
