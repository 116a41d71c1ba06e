// The text window's content operations: RTF text in, clears, style exchange, caret and selection
// queries, picking, text bounds and the display pixel aspect.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/SceneServices.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Stands in whenever no host has been installed, so code that asks for the content host gets an
// object to call and needs no null check.
ITextContentHost g_nullContentHost;
std::atomic<ITextContentHost*> g_contentHost{&g_nullContentHost};

namespace fs = std::filesystem;

// True when `path` (already canonical) lies inside `folder` (made canonical here).
bool IsInside(const fs::path& path, const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return false;
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p)
    if (p == path.end() || *p != *r) return false;
  return p != path.end();  // the folder itself is not a file inside it
}

// Reads a text file for SetRtfText. Text files come from outside the program (automation, remote
// control), so only regular files inside the configured folders are read, and only up to the size cap.
bool ReadRtfFile(const char* path, std::string& out, std::string& why) {
  const ITextContentHost& host = CWindow2D::ContentHost();
  std::error_code ec;
  // Resolving links and ".." first matters because IsInside compares components literally; an
  // unresolved path could start with a permitted folder and still lead out of it.
  const fs::path file = fs::canonical(path, ec);
  if (ec) {
    why = "cannot be opened";
    return false;
  }
  if (!fs::is_regular_file(file, ec)) {
    why = "is not a regular file";
    return false;
  }
  const std::vector<std::string> folders = host.RtfFileFolders();
  if (std::none_of(folders.begin(), folders.end(), [&](const std::string& f) { return IsInside(file, f); })) {
    why = "is outside the message, image and movie folders";
    return false;
  }
  const uintmax_t size = fs::file_size(file, ec);
  // The size is checked before the buffer is allocated, so the host's cap also bounds the memory
  // used here. A failed size query takes the same exit.
  if (ec || size > host.MaxRtfFileSize()) {
    why = "is larger than the text file limit";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    why = "cannot be opened";
    return false;
  }
  out.assign(size_t(size), '\0');
  in.read(out.data(), std::streamsize(size));
  out.resize(size_t(in.gcount()));  // the file may have shrunk since it was measured
  return true;
}

// Keeps the entries of a region for which keep() holds; the region lays itself out again.
template <class Keep>
void FilterRegion(CLegacyRowBased& region, Keep keep) {
  CLegacyRowBased::Snapshot s = region.TakeSnapshot();
  for (Paragraph& p : s.paras)
    std::erase_if(p.entries, [&](const CLegacyRowEntry& e) { return e.m_Element && !keep(*e.m_Element); });
  region.Restore(s);
}

// Code 0 counts as blank along with white space, so GetTextBounds lets neither stretch the text's
// extent.
bool IsBlank(char16_t code) { return code == 0 || std::iswspace(wint_t(code)); }

}  // namespace

// Null brings back the built-in host, which keeps the dereference in ContentHost() valid. The
// pointer is stored as it is, without taking ownership, so a host must outlive its use or be
// replaced first.
void CWindow2D::SetContentHost(ITextContentHost* host) { g_contentHost.store(host ? host : &g_nullContentHost); }
ITextContentHost& CWindow2D::ContentHost() { return *g_contentHost.load(); }

// A window without a node, or whose node has no scene, counts as not playing. SetRtfText then
// works directly on the current data and also deletes embedded objects.
bool CWindow2D::IsScenePlaying() const {
  const CNode* n = GetNode();
  INodeScene* scene = n ? n->GetScene() : nullptr;
  return scene && scene->IsPlaying();
}

bool CWindow2D::IsContinuousUpdateActive() const {
  return m_bContinuousUpdate && m_pTextManager && !m_pTextManager->IsIdle();
}

// ---- RTF text ---------------------------------------------------------------------------------------

HRESULT CWindow2D::SetRtfText(int field, int source, int mode, const char* data) {
  if (source != 1 && source != 2) return E_INVALIDARG;
  if (!data) return E_POINTER;
  // Declared outside the branch below because `text` may point into its buffer until ReadRtf has
  // finished.
  std::string fileText;
  const char* text = data;
  if (source == 2) {
    std::string why;
    if (!ReadRtfFile(data, fileText, why)) {
      ContentHost().Report("Text file \"" + std::string(data) + "\" was not read: it " + why + ".");
      return E_INVALIDARG;
    }
    text = fileText.c_str();
  }
  CVelmar2dCGDLObject& dl = m_Engine.DLObject();
  dl.CtrlHomeCursor();

  const bool playing = IsScenePlaying();
  if (playing && mode == 2 && !m_bContinuousUpdate) return E_INVALIDARG;
  // While the scene plays, the text is read into a block of this thread's own, so the render thread
  // never draws a half-read text.
  CDioTlsData* fresh = playing ? CMyDisplayData::NewTlsData(7) : nullptr;
  CDioTlsData* previous = fresh ? CMyDisplayData::SetTlsData(fresh) : nullptr;
  // Each exit after the swap has to call this, or the thread would keep working on the temporary
  // block. The previous block is reinstated before the temporary one is released, so the thread's
  // current block is not one it has already given up. Without a swap it does nothing.
  auto putBack = [&] {
    if (!fresh) return;
    CMyDisplayData::SetTlsData(previous);
    fresh->Release();
  };

  // Mode 1 removes images even while the scene plays, but embedded objects go only when it is not
  // playing.
  if (mode == 1 || !playing) DeleteImages(!playing);
  CMyElementOL& ol = dl.Elements();
  // Region 0 is cleared by DeleteTextElements, which spares non-character elements, and the
  // numbered fields by ClearRegionText, which erases everything in them. Region 0 then becomes the
  // active one to receive the new text.
  if (field == -1) {
    ++m_wTextVersion;
    DeleteTextElements();
    for (int i = 1; i < ol.GetNumberOfTextRegions(); ++i) ClearRegionText(i);
    dl.SetActiveTemplate(0);
  } else if (field > 0) {
    if (field >= ol.GetNumberOfTextRegions()) {
      putBack();
      return mode;
    }
    ClearRegionText(field);
    dl.SetActiveTemplate(field);
    ol.GetTextRegionPtr(field)->MoveTextStart(false);
  } else {
    DeleteTextElements();
    dl.SetActiveTemplate(0);
  }

  // The flag is raised just for the read and the hand-over to the text manager, and it is lowered
  // again whatever ReadRtf returns.
  m_bReadingOnAir = playing;
  const HRESULT result = ReadRtf(text);
  // Runs before putBack, so the text manager is called while the freshly read block is still this
  // thread's current one.
  if (m_pTextManager) m_pTextManager->AddRegionText(field, mode, m_PendingEvents);
  m_bReadingOnAir = false;
  m_PendingEvents.clear();  // events the text manager did not take
  putBack();
  return result;
}

// ---- clearing ---------------------------------------------------------------------------------------

void CWindow2D::ClearAllText() {
  ++m_wTextVersion;
  DeleteTextElements();
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  for (int i = 1; i < ol.GetNumberOfTextRegions(); ++i) ClearRegionText(i);
}

// Region 0 and out-of-range numbers are ignored, so region 0 has to be cleared through
// DeleteTextElements.
void CWindow2D::ClearRegionText(int region) {
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  if (region < 1 || region >= ol.GetNumberOfTextRegions()) return;
  CLegacyRowBased& r = *ol.GetTextRegionPtr(region);
  // The selection is dropped before the rows are erased, so it cannot refer to entries that are
  // gone.
  r.ClearSelection();
  r.Restore(CLegacyRowBased::Snapshot{});  // every row erased; the field keeps its styles
}

void CWindow2D::DeleteTextElements() {
  FilterRegion(*m_Engine.DLObject().Elements().GetTextRegionPtr(0),
               [](const CMyElementObj& e) { return e.GetKind() != CMyElementObj::kCharacter; });
}

// Filters images out of every region, including region 0. The last-inserted pointer is reset as
// well, since it could refer to an element just removed.
void CWindow2D::DeleteImages(bool alsoEmbedded) {
  if (alsoEmbedded) ContentHost().DeleteEmbedded(*this);
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  for (int i = 0; i < ol.GetNumberOfTextRegions(); ++i)
    FilterRegion(*ol.GetTextRegionPtr(i), [](const CMyElementObj& e) { return !e.IsImage(); });
  m_pLastInserted = nullptr;
}

// ---- style ------------------------------------------------------------------------------------------

void CWindow2D::SetStyle(LOGFONTA& font, EFFPAR& eff) {
  CVelmar2dCGDLObject& dl = m_Engine.DLObject();
  if (CLegacyRowBased* region = dl.ActiveTemplate()) {
    // A non-zero lock leaves the region's style unchanged, but the caller still gets that style
    // back.
    if (m_nTemplateLock == 0) {
      LOGFONTA current = dl.GetFont();
      if (!current.lfFaceName[0] && !font.lfFaceName[0]) current = m_Engine.m_DefaultFont;
      region->SetColorFontProperties(m_Eff.m_FaceColor, &current);
    }
    font = region->CurrentStyle()->m_Font;
    eff = region->CurrentStyle()->m_Eff;
    return;
  }
  if (font.lfFaceName[0]) {
    m_Font = font;
    m_Eff = eff;
    dl.SetFont(font);
    dl.SetEff(eff);
    return;
  }
  // No face given: the font follows the window's defaults.
  m_Font = m_Engine.m_DefaultFont;
  dl.SetFont(m_Font);
  font = m_Font;
}

// ---- caret and selection ----------------------------------------------------------------------------

ElementPtr CWindow2D::GetElementAtCaret() {
  CLegacyRowBased& region = m_Engine.DLObject().Active();
  ElementPtr current = region.CurrentElement();
  if (!current) return nullptr;
  // At the end of its row the caret stands on nothing.
  const CLegacyRowBased::Pos caret = region.Caret();
  const auto& paras = region.Paragraphs();
  // An index equal to the entry count means the caret is behind the last entry: with 5 entries,
  // index 5 yields null and index 4 yields the element. Index 0 is exempt, so an empty paragraph
  // falls through to the region's current element.
  if (caret.para < int(paras.size()) && caret.index >= int(paras[caret.para].entries.size()) && caret.index > 0)
    return nullptr;
  return current;
}

ElementPtr CWindow2D::GetSelectedCharOrImage() {
  ElementPtr e = GetElementAtCaret();
  if (!e) return nullptr;
  return e->GetKind() == CMyElementObj::kCharacter || e->IsImage() ? e : nullptr;
}

// Returns whether the element could be toggled, not its new state. Characters qualify directly; an
// image qualifies only when it is a CLegacy2DElement that holds an object.
bool CWindow2D::ToggleCharacterSelection(CMyElementObj* element) {
  if (!element) return false;
  if (element->GetKind() == CMyElementObj::kCharacter) {
    element->m_bSelected = !element->m_bSelected;
    return true;
  }
  if (!element->IsImage()) return false;
  auto* picture = dynamic_cast<CLegacy2DElement*>(element);
  if (!picture || !picture->GetObject()) return false;
  element->m_bSelected = !element->m_bSelected;  // the embedded object's selection follows its element
  return true;
}

// Differs from IsElementSelected for pictures: holding an object is enough here and m_bSelected is
// not consulted, while for characters both read the flag.
bool CWindow2D::IsElementMarked(const CMyElementObj* element) const {
  if (!element) return false;
  if (element->GetKind() == CMyElementObj::kCharacter) return element->m_bSelected;
  const auto* picture = dynamic_cast<const CLegacy2DElement*>(element);
  return picture && picture->GetObject();
}

bool CWindow2D::IsElementSelected(const CMyElementObj* element) const {
  return element && (element->GetKind() == CMyElementObj::kCharacter || element->IsImage()) && element->m_bSelected;
}

// Undoes the scaling applied by CanvasSizeOf: with a horizontal factor of 0.9, canvas x 90 becomes
// text x 100. A factor that is zero or negative is treated as 1, which avoids dividing by zero.
POINT CWindow2D::CanvasToTextPoint(int x, int y) const {
  const double fx = m_PixelFactor[0] > 0.0 ? m_PixelFactor[0] : 1.0;
  const double fy = m_PixelFactor[1] > 0.0 ? m_PixelFactor[1] : 1.0;
  return POINT{LONG(std::lround(double(x) / fx)), LONG(std::lround(double(y) / fy))};
}

// First step of a caret drag, continued by DragCaretTo and ended by ReleaseCaretDrag. All three
// convert the point the same way, so press, move and release agree on the text position.
void CWindow2D::PlaceCaretAt(int x, int y, bool extend) {
  const POINT p = CanvasToTextPoint(x, y);
  m_Engine.DLObject().MouseDown(int(p.x), int(p.y), extend);
  m_Engine.m_bEdited = true;
  m_Engine.m_bRedrawRequest = true;
}

void CWindow2D::DragCaretTo(int x, int y) {
  const POINT p = CanvasToTextPoint(x, y);
  m_Engine.DLObject().MouseMove(int(p.x), int(p.y));
  m_Engine.m_bRedrawRequest = true;
}

void CWindow2D::ReleaseCaretDrag(int x, int y) {
  const POINT p = CanvasToTextPoint(x, y);
  m_Engine.DLObject().MouseUp(int(p.x), int(p.y));
}

bool CWindow2D::SelectWordAt(int x, int y) {
  const POINT p = CanvasToTextPoint(x, y);
  const bool selected = m_Engine.DLObject().OnLButtonDblClk(int(p.x), int(p.y));
  m_Engine.m_bRedrawRequest = true;
  return selected;
}

// Earlier row, handle and template flags are reset first, so a pick name that matches nothing
// leaves them cleared.
void CWindow2D::SelectByPickId(int pickName, int /*x*/, int /*y*/) {
  m_Engine.m_nSelectedRow = -1;
  m_nSelectedRowHandle = -1;
  m_bHandleSelected = false;
  m_bTemplateSelected = false;
  const int rows = m_Engine.DLObject().RowCount();
  // Row picks start at 310: with 3 rows, names 310 to 312 select rows 0 to 2, and 313 falls
  // through to the later tests. The engine and the window keep the same row number.
  if (pickName >= 310 && pickName < 310 + rows) {
    m_nSelectedRowHandle = m_Engine.m_nSelectedRow = pickName - 310;
    return;
  }
  if (pickName == 309) {
    m_bHandleSelected = true;
    return;
  }
  if (m_nTemplatePickCount > 0 && pickName >= m_nFirstTemplatePick &&
      pickName < m_nFirstTemplatePick + m_nTemplatePickCount) {
    // Template numbers start at 1, because region 0 is the window's own text. If the first
    // template pick is 400, name 401 selects template 2.
    m_Engine.DLObject().SelectTemplate(pickName - m_nFirstTemplatePick + 1, true);
    m_bTemplateSelected = true;
  }
}

// Applies to crawls and rolls alone, using x extents for a crawl and y extents for a roll. Nothing
// moves if the current element already lies fully within the visible span.
void CWindow2D::ScrollToCurrentElement() {
  if (m_nKind != kCrawl && m_nKind != kRoll) return;
  ElementPtr e = m_Engine.DLObject().Active().CurrentElement();
  if (!e) return;
  const bool crawl = m_nKind == kCrawl;
  const int lo = int(std::floor(crawl ? e->GetX0() : e->GetY0()));
  const int hi = int(std::ceil(crawl ? e->GetX0() + e->GetWidth() : e->GetY0() + e->GetHeight()));
  const int textSize = crawl ? m_rcText.right - m_rcText.left : m_rcText.bottom - m_rcText.top;
  // Falls back to the window's own size when the text rectangle has no extent in the scroll
  // direction.
  const int client = textSize > 0 ? textSize : (crawl ? m_nWidth : m_nHeight);
  const CGDIScroll* bar = crawl ? HorizontalBar() : VerticalBar();
  const int pos = bar ? bar->GetScrollPos() : (crawl ? m_Engine.m_nHScrollPos : m_Engine.m_nVScrollPos);
  if (lo >= pos && hi <= pos + client) return;
  // Puts the middle of the element in the middle of the view. For an element from 1000 to 1040 and
  // a view of 400, the position is 1000 + (40 - 400) / 2 = 820, so the view spans 820 to 1220
  // around 1020.
  const int centred = lo + (hi - lo - client) / 2;
  if (crawl) HorizontalScroll(4 /*SB_THUMBPOSITION*/, centred);
  else VerticalScroll(4 /*SB_THUMBPOSITION*/, centred);
}

// ---- bounds -----------------------------------------------------------------------------------------

RECT CWindow2D::GetTextBounds(int row, RECT* extreme) {
  // Starts inside out so that the first element sets all four edges. If nothing widens it, the
  // inverted rectangle is returned, and callers must expect right to be less than left.
  RECT out{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  // Starting from the window's rectangle means the result for the whole text is at least as large
  // as the window.
  if (row == -1) out = RECT{0, 0, m_nWidth, m_nHeight};
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  auto widen = [&](const CMyElementObj& e) {
    if (e.GetKind() == CMyElementObj::kCharacter && IsBlank(e.GetCode())) return;
    // Rounds outwards so fractional edges stay covered: an element from 10.4 to 19.2 gives 10 to
    // 20.
    const RECT r{LONG(std::floor(e.GetX0())), LONG(std::floor(e.GetY0())),
                 LONG(std::ceil(e.GetX0() + e.GetWidth())), LONG(std::ceil(e.GetY0() + e.GetHeight()))};
    const bool rightGrows = r.right > out.right, bottomGrows = r.bottom > out.bottom;
    out.left = std::min(out.left, r.left);
    out.top = std::min(out.top, r.top);
    out.right = std::max(out.right, r.right);
    out.bottom = std::max(out.bottom, r.bottom);
    // Ends up holding the last element that pushed the bottom edge outwards or, in a crawl, the
    // right edge. It is not written if no element does, so the caller should initialise it.
    if (extreme && ((m_nKind == kCrawl && rightGrows) || bottomGrows)) *extreme = r;
  };
  for (int i = 0; i < ol.GetNumberOfTextRegions(); ++i) {
    CLegacyRowBased& region = *ol.GetTextRegionPtr(i);
    // The layout is brought up to date before the generation and rows are read, since both are
    // used below to pick out the live entries.
    region.UpdateIfNeeded();
    const uint16_t generation = region.EraseGeneration();
    // A given row means a row of the text at the caret.
    if (row >= 0 && &region != &m_Engine.DLObject().Active()) continue;
    for (int r = 0; r < region.RowCount(); ++r) {
      if (row >= 0 && r != row) continue;
      for (const CLegacyRowEntry& e : region.GetRow(r)->Entries())
        if (e.m_Element && e.IsLive(generation)) widen(*e.m_Element);
    }
  }
  // The scroll ranges never fall below the full scroll bar range.
  const int width = out.right >= out.left ? out.right - out.left : 0;
  const int height = out.bottom >= out.top ? out.bottom - out.top : 0;
  m_nVScrollRange = std::max(height, kMaxScrollRange);
  m_nHScrollRange = std::max(width, kMaxScrollRange);
  return out;
}

// A null `row` means the row the caret is on; a pointer to -1 asks for the whole text.
RECT CWindow2D::GetVisibleTextRect(const int* row) {
  int caretRow = 0, column = 0;
  if (!row) m_Engine.DLObject().Active().GetCaret(caretRow, column);
  return ClipRectToViewport(GetTextBounds(row ? *row : caretRow));
}

RECT CWindow2D::GetWindowRect() {
  const RECT r{m_rcFrame.left, m_rcFrame.top, m_rcFrame.left + m_ClipBox[2], m_rcFrame.top + m_ClipBox[3]};
  return ClipRectToViewport(r);
}

// Shrinks the size but leaves left and top where they are. An empty or inverted rectangle, such as
// GetTextBounds returns for a blank row, passes through unchanged.
RECT CWindow2D::ClipRectToViewport(RECT rect) const {
  GLint vp[4] = {0, 0, 0, 0};
  // The live viewport can be queried only with a current GL context; otherwise the window's stored
  // one is used.
  if (CGL* device = GL(-1); device && device->GetCurrentContext()) device->GetIntegerv(GL_VIEWPORT, vp);
  else std::copy(m_Viewport, m_Viewport + 4, vp);
  const int x = std::max(0, int(vp[0])), y = std::max(0, int(vp[1]));
  if (rect.right > rect.left && rect.right - rect.left > vp[2] - x) rect.right = rect.left + (vp[2] - x);
  if (rect.bottom > rect.top && rect.bottom - rect.top > vp[3] - y) rect.bottom = rect.top + (vp[3] - y);
  return rect;
}

// ---- pixel aspect and factors -----------------------------------------------------------------------

void CWindow2D::SyncDisplayPixelAspect(INodeChannel* channel) {
  PixelAspectSource source;
  const ITextContentHost& host = ContentHost();
  // A null channel selects the main frame's settings. If the host cannot supply the aspect, the
  // shared display value stays as it was.
  if (channel ? !host.ChannelPixelAspect(channel, source) : !host.MainFramePixelAspect(source)) return;
  if (source.importAspectMode == 1) {
    CMyDisplayData::M_dPixelAspect = 1.0;
    return;
  }
  // Square rasters are drawn with the engine's customary narrowing.
  CMyDisplayData::M_dPixelAspect = source.pixelAspect == 1.0 ? 0.9 : source.pixelAspect;
}

void CWindow2D::RefreshPixelFactors() {
  UpdatePixelFactors();
  BuildFrameRegions();
}

// Refreshes the factors first, so the result does not depend on an earlier RefreshPixelFactors
// call. With a horizontal factor of 0.9, a width of 100 becomes 90.
SIZE CWindow2D::CanvasSizeOf(int width, int height) {
  UpdatePixelFactors();
  return SIZE{LONG(std::lround(width * m_PixelFactor[0])), LONG(std::lround(height * m_PixelFactor[1]))};
}

// Windows that are fresh or whose record version is 0 or above 8 get 1.0 whatever `on` says. For
// versions 1 to 8 an inverse scale of 1.2 gives -3.2 on square pixels and -0.7 otherwise.
double CWindow2D::LegacyOffsetAdjust(bool on) const {
  if (m_bFresh || m_nLoadedRecordVersion == 0 || m_nLoadedRecordVersion > 8) return 1.0;
  if (!on) return 0.0;
  SceneRaster raster;
  // An unavailable video format is treated as square pixels.
  const bool square = !GetVideoFormat(&raster) || raster.aspectNum == raster.aspectDen;
  const double s = m_dInverseScaleY;
  return square ? -3.0 - (s - 1.0) : -0.5 - (s - 1.0);
}

bool CWindow2D::IsFullRasterWindow(bool checkSize) const {
  if (!m_bFullRaster) return false;
  if (!checkSize) return true;
  SceneRaster raster;
  if (!GetVideoFormat(&raster)) return false;
  const double aspect = raster.aspectDen > 0 ? double(raster.aspectNum) / raster.aspectDen : 1.0;
  // The raster width is corrected by the pixel aspect and truncated, not rounded: 720 at 59:54 is
  // 786.67, so the window must be exactly 786 wide.
  return m_nWidth == int(aspect * raster.width) && m_nHeight == raster.height;
}

}  // namespace kesto
