/*
 * Runs a text window's characters along a path and keeps the path, text and options editable and
 * storable. The path description is the editable source, and RebuildMotionPath compiles the motion
 * path from it after an accepted edit or a load. For drawing, SetFrameValues hands that path the
 * frame rate, field timing and text extent, and DrawSplineCharacters then places the laid-out
 * characters on it one at a time. Blink countdowns are the state carried from one draw to the
 * next. The editor and the surrounding program are reached through two replaceable pointers.
 */
#include "animation/SplineWindow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "playout/FrameBuffer.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/ElementFactory.h"
#include "scene/Node.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

// Only the pointers are atomic. The objects behind them are not owned, so whoever installs one
// must keep it alive until it is replaced and no longer in use.
std::atomic<ISplineEditorRunner*> g_runner{nullptr};
std::atomic<ISplineWindowHost*> g_host{nullptr};

// Floats are stored as their bit pattern in a 32-bit word, so a load gives back exactly the stored
// value: 1.0f travels as 1065353216. BitsFloat is the inverse.
int32_t FloatBits(float v) {
  int32_t w = 0;
  std::memcpy(&w, &v, 4);
  return w;
}
float BitsFloat(int32_t w) {
  float v = 0;
  std::memcpy(&v, &w, 4);
  return v;
}
int32_t ReadWord(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

// The text's character cells in row order, as the engine laid them out.
template <class F>
void ForEachCell(CWindow2D& window, F&& visit) {
  CMyElementOL& elements = window.Engine().DLObject().Elements();
  CLegacyRowBased* text = elements.GetTextRegionPtr(0);
  if (!text) return;
  // Edited text may not be laid out yet, so the layout is brought up to date before the rows and
  // the erase generation are read.
  text->UpdateIfNeeded();
  const uint16_t generation = elements.m_wEraseGeneration;
  for (const CLegacyRow& row : text->Rows()) {
    for (const CLegacyRowEntry& e : row.Entries()) {
      if (!e.m_Element || !e.IsLive(generation)) continue;
      CMyElementObj& el = *e.m_Element;
      // Images, regions and tabs are passed over, so they neither widen the extent nor get placed
      // on the path.
      if (el.IsImage() || el.GetKind() == CMyElementObj::kRegion || el.GetKind() == CMyElementObj::kTab) continue;
      visit(el);
    }
  }
}

// Rounds outward so that a partly covered pixel belongs to the cell: x 10.3 with width 5.2 gives
// left 10 and right 16.
RECT CellRect(const CMyElementObj& el) {
  return RECT{LONG(std::floor(el.GetX0())), LONG(std::floor(el.GetY0())), LONG(std::ceil(el.GetX0() + el.GetWidth())),
              LONG(std::ceil(el.GetY0() + el.GetHeight()))};
}

}  // namespace

void CSplineWindow::SetEditorRunner(ISplineEditorRunner* runner) { g_runner.store(runner); }
ISplineEditorRunner* CSplineWindow::EditorRunner() { return g_runner.load(); }
void CSplineWindow::SetSplineHost(ISplineWindowHost* host) { g_host.store(host); }
ISplineWindowHost& CSplineWindow::SplineHost() {
  static ISplineWindowHost neutral;
  ISplineWindowHost* host = g_host.load();
  return host ? *host : neutral;
}

CSplineWindow* CSplineWindow::AsSplineWindow(CPrimitive* element) {
  return element && element->GetTypeId() == TypeSplineWindow ? dynamic_cast<CSplineWindow*>(element) : nullptr;
}

CSplineWindow::CSplineWindow() : CWindow2D(kSpline) {
  typeId = TypeSplineWindow;
  kind = KindTextWindow;
  // The engine lays a spline window's text out as one running line.
  Engine().m_nWindowKind = 1;
}

// Left to themselves the members would go in reverse order of declaration, the description first.
// The resets take the motion path down before the description it was compiled from.
CSplineWindow::~CSplineWindow() {
  m_motionPath.reset();
  m_description.reset();
}

// The editor's answer does not decide the result: after a cancel the window still exists, and as
// long as it has no motion path DrawSplineCharacters returns false.
bool CSplineWindow::CreateEngineWindow(void* view, int width, int height) {
  if (!CWindow2D::CreateEngineWindow(view, width, height)) return false;
  if (!m_loaded) ModifySpline();
  return true;
}

std::u16string CSplineWindow::CollectText() {
  std::u16string text = Engine().DLObject().GetWideText();
  text.erase(std::remove_if(text.begin(), text.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }), text.end());
  return text;
}

RECT CSplineWindow::TextExtent() {
  RECT extent{0, 0, 0, 0};
  bool any = false;
  ForEachCell(*this, [&](CMyElementObj& el) {
    const RECT r = CellRect(el);
    // The first cell sets the rectangle instead of being joined to it, since a union with the
    // initial zeros would pull the extent to the origin. Cells (10,5,20,15) and (20,5,32,18) give
    // (10,5,32,18).
    if (!any) {
      extent = r;
      any = true;
      return;
    }
    extent.left = std::min(extent.left, r.left);
    extent.top = std::min(extent.top, r.top);
    extent.right = std::max(extent.right, r.right);
    extent.bottom = std::max(extent.bottom, r.bottom);
  });
  return extent;
}

bool CSplineWindow::ModifySpline() {
  std::unique_ptr<CFxData> working;
  try {
    // The editor works on a copy, so a cancel or an exception drops the changes together with the
    // copy.
    working = m_description ? std::make_unique<CFxData>(*m_description) : std::make_unique<CFxData>();
    ISplineEditorRunner* runner = EditorRunner();
    CTypeOnCurveDlg dialog(working.get(), CPathEditor());
    // The engine's text, when it holds any (a new window starts from the default text).
    if (std::u16string collected = CollectText(); !collected.empty()) m_text = collected;
    dialog.m_text = m_text;
    dialog.m_baselineOffset = m_baselineOffset;
    dialog.m_fadeOut = m_fadeOut;
    dialog.m_fadeIn = m_fadeIn;
    dialog.m_option = m_animate == 1 ? 1 : 0;
    dialog.m_showAtFrame = std::max(0, m_showAtFrame);
    // The editor may leave another input language behind: the one from before comes back.
    const unsigned layout = Host().KeyboardLayout();
    const int answer = runner ? runner->Run(dialog) : IDCANCEL;
    if (Host().KeyboardLayout() != layout) ExtrasHost().ActivateKeyboardLayout(layout);
    if (answer != IDOK) return false;

    // Everything the window takes over is ready before any of it changes.
    const std::u16string text = dialog.m_text;
    // The move changes the owner but not the object's address, so the pointer given to the dialog
    // stays good.
    m_description = std::move(working);
    m_fadeOut = dialog.m_fadeOut;
    m_fadeIn = dialog.m_fadeIn;
    m_animate = dialog.m_option == 1 ? 1 : 0;
    m_baselineOffset = dialog.m_baselineOffset;
    // The frame is taken over only for text that stands still; an animated window keeps its
    // earlier value, which may be -1.
    if (dialog.m_option == 0) m_showAtFrame = dialog.m_showAtFrame;
    auto* channel = dynamic_cast<CFrameBuffer*>(GetFrameBuffer());
    // The channel's GL context is made active for the text change and the rebuild, and is given
    // back only if it was obtained. Without it both steps still run.
    const bool context = channel && channel->SetGLContextActive(true, false);
    Engine().DLObject().SetWideText(text.c_str());
    m_text = text;
    RebuildMotionPath();
    if (context) channel->SetGLContextActive(false, false);
    return true;
  } catch (...) {
    AskUser(kEditorErrorText, CTypeOnCurveDlg::kCaption, MB_OK | MB_ICONERROR);
    return false;
  }
}

// Makes a new path object each time, so a pointer from MotionPath() is stale afterwards. Without a
// description it returns 0 and leaves the existing path alone; otherwise the result is that of
// Compile.
int CSplineWindow::RebuildMotionPath() {
  if (!m_description) return 0;
  m_motionPath = std::make_unique<CMotionPath>(GetNode(), kDefaultDuration);
  m_motionPath->m_fadeOut = m_fadeOut;
  m_motionPath->m_fadeIn = m_fadeIn;
  m_motionPath->m_baselineOffset = m_baselineOffset;
  m_motionPath->m_animate = m_animate;
  return m_motionPath->Compile(*m_description);
}

void CSplineWindow::ApplyFontToAll() {
  CVelmar2dCGDLObject& text = Engine().DLObject();
  text.SelAll();
  text.ChangeFont();
  text.ClearSelection();
}

void CSplineWindow::SetFrameValues(const FrameValues* values) {
  CWindow2D::SetFrameValues(values);
  // Measuring comes before the test for a path, so the text layout is brought up to date even in a
  // window without one.
  const RECT rect = TextExtent();
  if (!m_motionPath) return;
  // The path got its node when it was built, and the window may sit in another node by now.
  m_motionPath->SetNode(GetNode());
  // Starts from the window's own field state, and the tests below can only switch field timing on.
  // On an interlaced device other than Quon, a playing channel with its fields off is enough.
  bool fieldTiming = m_fieldDrawing;
  CGL* device = GL(-1);
  if (INodeChannel* channel = GetFrameBuffer(); channel && device && device->Interlaced()) {
    if (device->IsQuon())
      fieldTiming |= channel->FieldsOn();
    else
      fieldTiming |= channel->IsPlaying() && !channel->FieldsOn();
  }
  const ISplineWindowHost::ZirnPanelFlags zirn = SplineHost().ZirnPanel();
  if (zirn.present && zirn.active && zirn.fields) fieldTiming = true;
  SceneRaster raster;
  GetVideoFormat(&raster);
  m_motionPath->Setup(raster.frameRate, fieldTiming, rect);
}

// Counts two units to a frame. Frame 10 gives 20 for pass 0, 21 for pass 2 and 22 for pass 1;
// without animation it is 20 for every pass.
int CSplineWindow::TimeValue(int frame, int pass) const {
  int time = 2 * frame;
  if (m_animate == 1 && pass != 0) time += pass == 2 ? 1 : pass == 1 ? 2 : pass;
  return time;
}

int32_t CSplineWindow::RenderAt(const FrameValues* values, int32_t frame, int32_t field) {
  // SetFrameValues and ShowsPathGuide read this flag, so it is set before the base draws. It keeps
  // its value until the next RenderAt or SetFieldDrawing.
  m_fieldDrawing = field != 0;
  return CWindow2D::RenderAt(values, frame, field);
}

void CSplineWindow::AdvanceBlink(CellBlink& cell) {
  if (cell.word == 0) return;
  // Tests the value from before the decrement. Word 3074 (3 << 10 | 2) starts shown with countdown
  // 3: the draws at 3, 2 and 1 show the character, the last of them turns the phase and loads 2,
  // and two hidden draws follow.
  const int was = cell.countdown--;
  // A countdown that was reloaded with a zero duration turns at the next draw rather than never.
  if (was > 1) return;
  cell.shown = !cell.shown;
  cell.countdown = int(cell.shown ? (cell.word >> 10) & kBlinkDurationMask : cell.word & kBlinkDurationMask);
}

CSplineWindow::CellBlink& CSplineWindow::BlinkState(bool boardLayout, const CMyElementObj& element) {
  // A new id gets a cell with word 0, which already fits a character that does not blink. The
  // reference survives later insertions into the map, but not the erasing of its cell.
  CellBlink& cell = m_blink[boardLayout ? 0 : 1][element.GetId()];
  if (cell.word != element.m_blinkWord) {
    cell.word = element.m_blinkWord;
    cell.shown = true;
    cell.countdown = int((cell.word >> 10) & kBlinkDurationMask);
  }
  return cell;
}

bool CSplineWindow::ShowsPathGuide(CGL* device) const {
  // Compared with the installed devices: asking GL(1) or GL(4) would make them the thread's device.
  const render::DeviceSet& devices = render::InstalledDevices();
  if (m_pathGuide != 1 || !device || device == devices.board || device == devices.pbuffer || m_fieldDrawing)
    return false;
  const ISplineWindowHost& host = SplineHost();
  const ISplineWindowHost::ZirnPanelFlags zirn = host.ZirnPanel();
  return host.ModeFlagsPermitPathGuide() && !(zirn.present && zirn.active);
}

bool CSplineWindow::DrawSplineCharacters(const FrameValues* values, CGL* device, int frame, int field) {
  if (!m_motionPath || !device) return false;
  CNode* node = GetNode();
  // Animated text counts from the node's in frame: frame 130 with in frame 100 uses 30. A still
  // window uses its fixed frame whatever is being drawn, unless that is negative, when it follows
  // the frames too.
  const int used = (m_animate == 1 || m_showAtFrame < 0) ? frame - (node ? node->GetInFrame() : 0) : m_showAtFrame;
  device->MatrixMode(GL_MODELVIEW);
  CGlyphTextures& glyphs = GlyphTextures();
  if (ShowsPathGuide(device)) {
    // Glyphs still in the batch go out before the guide is drawn, and the remembered binding is
    // dropped after it, because the guide's drawing bypasses the glyph cache.
    glyphs.EndBatch(device);
    m_motionPath->DrawPath(device);
    glyphs.ResetBinding();
  }
  const ISplineWindowHost::ZirnPanelFlags zirn = SplineHost().ZirnPanel();
  // Frame 30 in pass 1 gives 62 in an animated window, or 124 when the panel asks for the double
  // rate.
  const float time = float(TimeValue(used, field) * (zirn.present && zirn.active && zirn.doubleRate ? 2 : 1));
  bool drew = false;
  const bool boardLayout = device == render::InstalledDevices().board;
  std::unordered_map<uint32_t, CellBlink>& layout = m_blink[boardLayout ? 0 : 1];
  std::vector<uint32_t> met;
  ForEachCell(*this, [&](CMyElementObj& el) {
    const auto* glyph = dynamic_cast<const CMyCharObj*>(&el);
    if (!glyph || glyph->GetCode() == u' ') return;
    CCacheChar entry;
    // A character without a cached glyph leaves before it counts as met, so a blink cell it
    // already had is removed below and starts afresh later.
    if (!glyphs.GetCachedCharForElement(entry, *glyph, device)) return;
    CellBlink& blink = BlinkState(boardLayout, el);
    met.push_back(el.GetId());
    // Success leaves a matrix pushed, so the pop below must also run for a character whose blink
    // hides it. After a failure there is nothing to pop.
    if (m_motionPath->PlaceCharacter(device, time, CellRect(el))) {
      if (blink.shown) {
        drew |= DrawItem({&el, el.GetX0(), el.GetY0(), el.GetWidth(), el.GetHeight(), 1.0}, values, device);
        // The batch is ended while this character's matrix is in force; a later flush would draw
        // the glyph under another one.
        glyphs.EndBatch(device);
      }
      device->PopMatrix();
    }
    // Runs even when the character was hidden or not placed, so the countdown follows the draws
    // and not the visibility.
    AdvanceBlink(blink);
  });
  // Characters gone from the text take their countdowns with them.
  if (layout.size() > met.size()) {
    // The map holds every id just met, so a larger map means some ids are stale. Sorting is what
    // makes the binary search valid.
    std::sort(met.begin(), met.end());
    std::erase_if(layout, [&met](const auto& cell) { return !std::binary_search(met.begin(), met.end(), cell.first); });
  }
  device->Color4f(1, 1, 1, 1);
  return drew;
}

void CSplineWindow::Serialize(Archive& ar) {
  CWindow2D::Serialize(ar);
  Engine().m_nWindowKind = 1;
  if (ar.IsStoring()) {
    ar << LONG(kRecordVersion);
    const size_t count = m_description ? m_description->OpCount() : 0;
    ar << LONG(count);
    for (size_t i = 0; i < count; ++i) {
      const CFxOp* op = m_description->FxOpAt(i);
      if (!op) {
        // An empty slot is written as the single word -1, so the number of entries still agrees
        // with the count. A full entry takes ten words.
        ar << LONG(-1);
        continue;
      }
      ar << LONG(op->Kind()) << LONG(FloatBits(op->start)) << LONG(FloatBits(op->end)) << LONG(op->plane)
         << LONG(op->join);
      for (float p : op->p) ar << LONG(FloatBits(p));
    }
    ar << LONG(FloatBits(m_baselineOffset)) << LONG(m_animate);
    // The frame is in the record only when the animate word is 0. The reading side tests the same
    // condition, and both must change together.
    if (m_animate == 0) ar << LONG(m_showAtFrame);
    ar << LONG(m_motionPath ? m_motionPath->m_fadeOut : 0) << LONG(m_motionPath ? m_motionPath->m_fadeIn : 0);
    return;
  }

  const int32_t version = ReadWord(ar);
  if (version > kRecordVersion) throw ArchiveException(ArchiveException::badSchema, "spline window record");
  // The count is checked before the loop relies on it: with 40 bytes left, 10 entries pass and 11
  // are refused. The 64-bit product cannot overflow.
  const int32_t count = ReadWord(ar);
  // Each entry takes at least one word.
  if (count < 0 || uint64_t(count) * 4 > ar.Remaining())
    throw ArchiveException(ArchiveException::badFormat, "spline window operation count");
  auto description = std::make_unique<CFxData>();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t opKind = ReadWord(ar);
    if (opKind < 0) continue;
    const float start = BitsFloat(ReadWord(ar)), end = BitsFloat(ReadWord(ar));
    const int32_t plane = ReadWord(ar), join = ReadWord(ar);
    float p[5];
    // All five values are read whatever the kind, and an unknown kind is skipped only after that,
    // so the next entry starts at the right word.
    for (float& v : p) v = BitsFloat(ReadWord(ar));
    // The Add calls take no plane or join, so both go in through the description's defaults, set
    // beforehand. A value out of range leaves the default as it was.
    if (plane >= 0 && plane <= 2) description->m_defaultPlane = plane;
    if (join >= CFxOp::kJoinStraight && join <= CFxOp::kJoinCurved) description->m_defaultJoin = join;
    switch (opKind) {
      case CFxOp::kQuadratic: description->AddQuadraticOp(p[0], p[1], p[2], start, end); break;
      case CFxOp::kCubic: description->AddCubicOp(p[0], p[1], p[2], p[3], start, end); break;
      case CFxOp::kSine: description->AddSineOp(p[0], p[1], p[2], p[3], start, end); break;
      case CFxOp::kCosine: description->AddCosineOp(p[0], p[1], p[2], p[3], start, end); break;
      case CFxOp::kArc: description->AddArcOp(p[0], p[1], p[2], p[3], p[4], start, end); break;
      // A node's values are passed in another order than they are stored: p[1] goes last, and the
      // end value is not passed.
      case CFxOp::kNode: description->AddNodeOp(start, p[0], p[2], p[3], p[1]); break;
      default: break;
    }
  }
  m_baselineOffset = BitsFloat(ReadWord(ar));
  m_animate = ReadWord(ar);
  // Clamped to 0 because DrawSplineCharacters takes a negative frame to mean that the text follows
  // the frames.
  if (m_animate == 0) m_showAtFrame = std::max(0, ReadWord(ar));
  m_fadeOut = ReadWord(ar);
  m_fadeIn = ReadWord(ar);
  // The old path and description go only after the last word has been read, so an archive
  // exception leaves them in place.
  m_motionPath.reset();
  m_description.reset();
  if (count > 0) {
    m_description = std::move(description);
    RebuildMotionPath();
  }
  if (m_motionPath) {
    m_fadeOut = m_motionPath->m_fadeOut;
    m_fadeIn = m_motionPath->m_fadeIn;
  }
  if (std::u16string collected = CollectText(); !collected.empty()) m_text = collected;
  // Keeps CreateEngineWindow from opening the editor for a window that came from a record.
  m_loaded = 1;
}

bool RegisterSplineWindowElement() {
  return RegisterElementCreator(TypeSplineWindow, []() -> CPrimitive* { return new CSplineWindow(); });
}

}  // namespace kesto
