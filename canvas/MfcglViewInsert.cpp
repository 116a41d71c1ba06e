// Inserting objects on the canvas: text windows of every kind (text, crawl, roll, type-on, clock,
// timers, spline window) placed in the middle of the view or the safe-title band, template fields in
// the selected text window, 3D templates made of the selected 3D characters, and the scratch text window
// automation measures with. Every insert is one undo step of the document.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "canvas/CanvasInsertHost.h"
#include "canvas/MfcglView.h"
#include "canvas/MfcglViewHost.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "document/undo/UndoAddNode.h"
#include "elements/3DTemplate.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "outside/velmar2dcg/Velmar2dCGWnd.h"
#include "playout/ChannelHooks.h"
#include "playout/FrameBuffer.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

ICanvasInsertHost g_neutralInsertHost;
ICanvasInsertHost* g_insertHost = nullptr;

bool InsertMacroRecording() {
  ICanvasMacros* macros = canvas::ViewHost().GetMacros();
  return macros && macros->IsMacroRecording();
}

void InsertRecordLine(const std::string& line) {
  if (ICanvasMacros* macros = canvas::ViewHost().GetMacros(); macros && macros->IsMacroRecording())
    macros->RecordMacroLine(line);
}

bool IsInsertTimerKind(int32_t kind) { return kind == CWindow2D::kTimerUp || kind == CWindow2D::kTimerDown; }

// The first key frames of a new object at a frame.
void SetInsertKeys(CNode* node, int32_t frame, double x, double y, double z, double cx, double cy, double cz) {
  const double keys[12] = {x, y, z, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, cx, cy, cz};
  for (int32_t p = 0; p < 12; ++p) node->SetKey(p, frame, keys[p], ModeDefault, true);
}

}  // namespace

namespace canvas {
void SetInsertHost(ICanvasInsertHost* host) { g_insertHost = host; }
ICanvasInsertHost& InsertHost() { return g_insertHost ? *g_insertHost : g_neutralInsertHost; }

IFlipbookPictureDialog& FlipbookPictureDialog() {
  // Asks the insert host installed at the time of each call.
  class Pictures : public IFlipbookPictureDialog {
  public:
    bool IsFileDialogOpen() const override { return InsertHost().IsFileDialogOpen(); }
    bool ChoosePicture(const std::string& title, const std::string& folder, const std::string& filter,
                       const std::string& startName, std::string* path) override {
      CanvasFileChoice choice;
      choice.filter = filter;
      choice.startName = startName;
      if (!InsertHost().RunGraphicFileDialog(CanvasFileType::Graphics, title, folder, &choice) || choice.path.empty())
        return false;
      *path = choice.path;
      return true;
    }
  };
  static Pictures pictures;
  return pictures;
}
}  // namespace canvas

std::string ICanvasInsertHost::GetAssetFolder(const std::string& kind) const {
  IChannelMainFrame* frame = ChannelServices::ApplicationMainFrame();
  return frame ? frame->GetAssetDirectory(kind) : std::string();
}

const char* CMfcglView::InsertNodeName(int32_t kind) {
  switch (kind) {
    case 0: return "2D Text";
    case 1: return "2D Crawl";
    case 2: return "2D Roll";
    case 3: return "Clock";
    case 4:
    case 5: return "Timer";
    case 6: return "2D TypeOn";
    case 7: return "Spline Window";
    default: return "";
  }
}

int32_t CMfcglView::InsertWindowWidth(int32_t W, double m) {
  if (W <= 0) return kMinInsertWidth;
  if (2.0 * m * W >= double(W - kMinInsertWidth)) m = double(W - kMinInsertWidth) / (2.0 * W);
  return int32_t(double(W) * (1.0 - 2.0 * m));
}

void CMfcglView::InstallInsertCommands() {
  struct Entry {
    UINT id;
    int32_t kind;
    const char* macro;  // none: not recorded
    bool clockPage;
  };
  static const Entry entries[] = {
      {kCmdInsertText, 0, "otText", false},     {kCmdInsertCrawl, 1, "otCrawl", false},
      {kCmdInsertRoll, 2, "otRoll", false},     {kCmdInsertClock, 3, "otClock", true},
      {kCmdInsertTimer, 4, "otTimer", true},    {kCmdInsertTypeOn, 6, "otTypeOn", false},
      {kCmdInsertSpline, 7, nullptr, false},
  };
  for (const Entry& entry : entries) {
    CCmdTarget::OnCommand(entry.id, [this, entry](UINT) {
      if (entry.macro) InsertRecordLine(std::string("ActiveCanvas.Scene.InsertObject(") + entry.macro + ")\r\n");
      ICanvasInsertHost& host = canvas::InsertHost();
      if (entry.clockPage) {
        m_pClockTimerDialog = host.GetClockTimerPage(true);
        if (m_pClockTimerDialog) host.ActivateClockTimerPage(m_pClockTimerDialog);
      }
      InsertObject(entry.kind);
      if (entry.clockPage) canvas::ViewHost().SetCanvasFocus();
    });
  }
  CCmdTarget::OnCommand(kCmdInsertTemplate, [this](UINT) { OnInsertTemplate(); });
}

CWindow2D* CMfcglView::CreateInsertWindow(int32_t kind, int32_t canvasWidth) {
  ICanvasInsertHost& host = canvas::InsertHost();
  switch (kind) {
    case CWindow2D::kClock:
    case CWindow2D::kTimerUp:
    case CWindow2D::kTimerDown: return host.CreateClockTimer(kind, m_pClockTimerDialog);
    case CWindow2D::kSpline: return host.CreateSplineWindow(canvasWidth);
    default: return new CWindow2D(kind);
  }
}

CNode* CMfcglView::InsertObject(int32_t kind) {
  if (kind < 0 || kind > 7) return nullptr;
  CSceneGraph* graph = GetActiveSceneGraph();
  CTimelineDoc* document = GetDocument();
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!graph || !document || !channel) return nullptr;
  if (graph->IsPlaying() || graph->IsOutputLive()) return nullptr;
  ICanvasViewHost& viewHost = canvas::ViewHost();
  ICanvasInsertHost& host = canvas::InsertHost();
  const IOutputHost& output = OutputHost();

  // Timers are limited per scene, active or not; clocks never are.
  if (IsInsertTimerKind(kind)) {
    int32_t timers = 0;
    for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n)) {
      auto* window = dynamic_cast<CWindow2D*>(n->GetPrimitive());
      if (window && IsInsertTimerKind(window->GetWindowKind())) ++timers;
    }
    if (timers >= kMaxTimers) {
      viewHost.ShowMessage(kTimerLimitText);
      return nullptr;
    }
  }

  const int32_t number = document->NextObjectCounter(kind);
  char name[64];
  std::snprintf(name, sizeof name, "%s %d", InsertNodeName(kind), number);
  viewHost.CheckToolbarButton(kCmdCharacterGeneratorMode, true);
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return nullptr;

  const SceneRaster raster = channel->GetSceneRaster();
  const int32_t canvasWidth = host.GetCanvasWidth() > 0 ? host.GetCanvasWidth() : raster.width;
  CWindow2D* window = CreateInsertWindow(kind, canvasWidth);
  if (!window) {
    ReleaseCurrent(wasCurrent);
    return nullptr;
  }

  // The window's size: the margins leave it at least 200 pixels wide, half the height high. A window
  // draws its text in the pixels of the context's raster (one text pixel is one output pixel on air),
  // which the view shows scaled down by its zoom: the window is sized in those, not in view pixels.
  const RECT client = ClientRect();
  int32_t W = client.right - client.left, H = client.bottom - client.top;
  int32_t drawnW = 0, drawnH = 0;
  if (m_pGLContext) {
    const auto drawn = m_pGLContext->GetResolution();
    drawnW = drawn.width;
    drawnH = drawn.height;
  }
  if (drawnW > 1 && drawnH > 1) {
    W = drawnW;
    H = drawnH;
  }
  CanvasSafeTitle safe;
  const bool safeTitle = output.GetPreference("DISPLAYSAFETITLE", 0) != 0 && host.GetSafeTitle(&safe);
  const double margin = safeTitle ? (100.0 - safe.widthPercent) * 0.005 : 0.1;
  // A crawl runs across the whole picture: its window spans the raster's width.
  const int32_t ww = kind == CWindow2D::kCrawl ? std::max(W, kMinInsertWidth) : InsertWindowWidth(W, margin);
  const int32_t wh = H / 2;
  window->m_rcWindow = RECT{0, 0, ww, wh};
  window->m_nWidth = ww;
  window->m_nHeight = wh;

  // The document's style, its font unless that is one of the Morvent translator's.
  LOGFONTA font = document->GetStyleFont();
  EFFPAR style = document->GetStyleEffects();
  if (host.IsMorventFont(font)) font = window->WindowFont();
  window->SetStyle(font, style);
  CVelmar2dCGWnd::SetGlobalTabSpacing(output.GetPreference("GLOBALTABSPACING", 100));

  const int32_t frame = channel->GetCurrentFrame();
  auto* node = new CNode(window, graph, true);
  node->SetInFrame(frame, false);
  node->SetName(name);
  m_pCurrentNode = node;
  if (window->IsAnimatedTextKind()) {
    node->SetKey(EffectPct, node->GetInFrame(), 0.0, ModeDefault, true);
    node->SetKey(EffectPct, node->GetOutFrame(), 100.0, ModeDefault, true);
  }
  auto event = std::make_unique<CUndoAddNode>(node);

  // The placement is made in the front view.
  const int32_t savedRegion = channel->GetCurrentViewRegion();
  const bool savedMulti = channel->IsChannelMultiView();
  const bool idle = !channel->IsBusy() && !channel->IsPlaying() && !channel->IsCueing() && !channel->IsHeld();
  const bool switched = idle && (savedRegion != 0 || savedMulti);
  if (switched) {
    channel->SetMultiView(false);
    channel->SetCurrentViewRegion(0);
    LayoutViewports();
  }

  // The window's top-left corner in the raster's pixels: centred, or at the safe-title left edge and
  // centred in the height of the safe-title band; a crawl from the raster's left edge. The window hangs
  // down from that corner, its origin. The point is taken to the view by the scale at which the
  // current viewport shows the raster.
  const double z = m_Scale > 0.0f ? double(m_Scale) : 1.0;
  const ViewRegion& shown = channel->GetCurrentViewport();
  const double vw = shown.Width() > 0 ? double(shown.Width()) : W / z;
  const double vh = shown.Height() > 0 ? double(shown.Height()) : H / z;
  double left = (W - ww) / 2.0, top = (H - wh) / 2.0;
  if (safeTitle) {
    double sx = safe.x, sy = safe.y, sh = safe.height;
    if (raster.width > 0 && raster.height > 0 && (raster.width != W || raster.height != H)) {
      sy *= double(H) / double(raster.height);
      sh *= double(H) / double(raster.height);
      sx *= double(W) / double(raster.width);
    }
    left = sx;
    top = sy + sh / 2.0 - wh / 2.0;
  }
  if (kind == CWindow2D::kCrawl) left = 0.0;
  m_MouseX = left * vw / W;
  m_MouseY = top * vh / H;
  double x = 0.0, y = 0.0, depth = -2.0;
  if (!ScenePointUnder(m_MouseX, m_MouseY, &x, &y, &depth)) {
    x = m_MouseSceneX;
    y = m_MouseSceneY;
  }
  m_MouseSceneX = x;
  m_MouseSceneY = y;
  // The centre, in scene units, from the window's size as the view shows it.
  double ppuX = 1.0, ppuY = 1.0;
  GetPixelScale(-2.0, &ppuX, &ppuY);
  const double sceneW = ppuX > 0.0 ? ww * vw / W / ppuX : double(ww);
  const double sceneH = ppuY > 0.0 ? wh * vh / H / ppuY : double(wh);
  SetInsertKeys(node, frame, x, y, -2.0, sceneW / 2.0, sceneH / 2.0, 0.0);

  if (event->Do()) {
    if (CUndoList* undo = document->GetUndoList()) undo->Push(event.release());
  } else {
    graph->AddNode(node, nullptr, -1, true);
  }
  if (channel->IsPreviewPlaying()) StopPlayback(false);
  UpdateAnimationLength(nullptr);
  UpdatePlayButton(node);

  // The engine window is asked for in canvas pixels; it takes them back to the raster's by its factors.
  if (!window->Engine().IsCreated()) {
    const SIZE shown = window->CanvasSizeOf(ww, wh);
    window->CreateEngineWindow(this, int(shown.cx), int(shown.cy));
  }
  window->UpdateAfterResize();
  SnapNodeToGrid(node);
  document->SetModifiedFlag(true);
  document->SetCurrentNode(node, nullptr);
  document->NotifyViews(nullptr, kHintNodeAdded, node);

  if (switched) {
    channel->SetCurrentViewRegion(savedRegion);
    channel->SetMultiView(savedMulti);
    LayoutViewports();
  }
  ReleaseCurrent(wasCurrent);
  Invalidate();
  return node;
}

void CMfcglView::OnInsertTemplate() {
  CWindow2D* window = m_bImeGuard ? nullptr : GetCurrentTextWindow();
  if (!window) {
    Insert3DTemplate();
    return;
  }
  CTimelineDoc* document = GetDocument();
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!document || !graph) return;
  // The fields of all text windows number the new one.
  int32_t fields = 0;
  for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n)) {
    auto* other = dynamic_cast<CWindow2D*>(n->GetPrimitive());
    if (!other) continue;
    fields += std::max(0, other->Engine().DLObject().TemplateCount());
  }
  m_nTemplateFieldCount = fields;
  LOGFONTA font = document->GetStyleFont();
  EFFPAR style = document->GetStyleEffects();
  CVelmar2dCGDLObject& engine = window->Engine().DLObject();
  // Right-to-left keyboards justify the field from the right while the word manager is on.
  if (engine.AddTemplate(RECT{}, m_nTemplateFieldCount) <= 0) return;
  if (CLegacyRowBased* field = engine.ActiveTemplate()) field->SetCurrentStyle(CTextStyle::Make(font, style));
  m_nTemplateFieldIndex = m_nTemplateFieldCount;
  ++m_nTemplateFieldCount;
  BeginTextEditUndo(window);
  canvas::ViewHost().UpdateTemplateBarStyle(font, &style);
  LoadTemplateBar(window);
  if (InsertMacroRecording()) (void)RecordMacroCommand(int32_t(kCmdInsertTemplate), 0, 0);
  Invalidate();
}

CNode* CMfcglView::Insert3DTemplate() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  CTimelineDoc* document = GetDocument();
  CSceneGraph* graph = GetActiveSceneGraph();
  if (!channel || !document || !graph) return nullptr;
  if (channel->IsPreviewPlaying()) StopPlayback(false);

  // The name: the selected 3D characters' names, in selection order, up to the first other element.
  std::string name = k3DTemplateName;
  bool anyCharacter = false;
  for (CNode* n = graph->GetNextSelected(nullptr); n; n = graph->GetNextSelected(n)) {
    CPrimitive* element = n->GetPrimitive();
    if (!element || element->GetTypeId() != TypeCharacter3D) break;
    name += n->GetName();
    anyCharacter = true;
  }

  auto* templ = new C3DTemplate();
  auto* node = new CNode(templ, graph, true);
  const int32_t frame = channel->GetCurrentFrame();
  node->SetInFrame(frame, false);
  node->SetName(name);
  m_pCurrentNode = node;
  auto event = std::make_unique<CUndoAddNode>(node);

  // The template starts at the 3D caret.
  m_MouseX = m_CaretX;
  m_MouseY = m_CaretY;
  double x = 0.0, y = 0.0, z = -2.0;
  if (!ScenePointUnder(m_CaretX, m_CaretY, &x, &y, &z)) {
    x = m_MouseSceneX;
    y = m_MouseSceneY;
  }
  m_MouseSceneX = x;
  m_MouseSceneY = y;
  x += m_DragDeltaX;
  y += m_DragDeltaY;
  z += m_DragDeltaZ;
  m_DragDeltaX = m_DragDeltaY = m_DragDeltaZ = 0.0;
  // The characters are child nodes placed at the caret in scene units, and a child is drawn in its
  // parent's space: the template stands at the origin, its anchor (the centre, which rotation and
  // scale turn about) at the caret. Moving the template moves its characters with it.
  SetInsertKeys(node, frame, 0.0, 0.0, 0.0, x, y, z);
  templ->SetCaret(x, y, z);

  // Face and edge colours of the document's style.
  const EFFPAR& style = document->GetStyleEffects();
  templ->SetIntValue(10, 1, int32_t(style.m_FaceColor), 0);
  templ->SetIntValue(10, 3, int32_t(style.m_EdgeColor[0]), 0);
  // The view's 3D font is chosen at start-up and found on first use: a template inserted before any
  // character was typed takes it too, so text set from outside has a font to be built in.
  if (!anyCharacter) EnsureCurrentFont();
  if (!anyCharacter && m_nCurrentFontIndex >= 0) {
    if (CFontData* font = GetFontDataAt(size_t(m_nCurrentFontIndex))) templ->SetFont(font);
  }

  if (event->Do()) {
    if (CUndoList* undo = document->GetUndoList()) undo->Push(event.release());
  } else {
    graph->AddNode(node, nullptr, -1, true);
  }
  InsertRecordLine("ActiveCanvas.Scene.InsertObject(ot3DTemplate)\r\n");
  UpdateAnimationLength(nullptr);
  UpdatePlayButton(node);
  channel->SelectSceneInTree(graph->GetRecord());
  document->SetModifiedFlag(true);
  document->SetCurrentNode(node, nullptr);
  document->NotifyViews(nullptr, kHintNodeAdded, node);
  Invalidate();
  return node;
}

CWindow2D* CMfcglView::CreateTemporaryTextWindow(const EFFPAR& style, const LOGFONTA& font) {
  canvas::ViewHost().CheckToolbarButton(kCmdCharacterGeneratorMode, true);
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  CSceneGraph* graph = GetActiveSceneGraph();
  if (channel && channel->IsPreviewPlaying()) StopPlayback(false);
  const bool wasCurrent = IsContextCurrent();
  if (!wasCurrent && !MakeCurrent()) return nullptr;
  auto* window = new CWindow2D(CWindow2D::kText);
  const SIZE drawing = m_pGLContext ? m_pGLContext->DrawingSize() : SIZE{0, 0};
  const RECT client = ClientRect();
  const int32_t cw = drawing.cx > 0 ? drawing.cx : client.right - client.left;
  const int32_t ch = drawing.cy > 0 ? drawing.cy : client.bottom - client.top;
  const int32_t ww = int32_t(cw * 0.8), wh = ch / 2;
  window->m_rcWindow = RECT{0, 0, ww, wh};
  window->m_nWidth = ww;
  window->m_nHeight = wh;
  LOGFONTA f = font;
  EFFPAR e = style;
  window->SetStyle(f, e);
  CVelmar2dCGWnd::SetGlobalTabSpacing(OutputHost().GetPreference("GLOBALTABSPACING", 100));
  auto* node = new CNode(window, graph, true);
  const int32_t frame = channel ? channel->GetCurrentFrame() : 0;
  node->SetInFrame(frame, false);
  node->SetName(kTemporaryWindowName);

  const double z = m_Scale > 0.0f ? double(m_Scale) : 1.0;
  m_MouseX = (cw / 2.0 - ww / 2.0) / z;
  m_MouseY = (client.bottom - client.top) / 2.0 + wh / (4.0 * z);
  double x = 0.0, y = 0.0, depth = -2.0;
  if (!ScenePointUnder(m_MouseX, m_MouseY, &x, &y, &depth)) {
    x = m_MouseSceneX;
    y = m_MouseSceneY;
  }
  double ppuX = 1.0, ppuY = 1.0;
  GetPixelScale(-2.0, &ppuX, &ppuY);
  SetInsertKeys(node, frame, x, y, -2.0, (ppuX > 0 ? ww / ppuX : ww) / 2.0, (ppuY > 0 ? wh / ppuY : wh) / 2.0, 0.0);
  UpdateAnimationLength(nullptr);
  UpdatePlayButton(nullptr);
  if (!window->Engine().IsCreated()) window->CreateEngineWindow(this, ww, wh);
  ReleaseCurrent(wasCurrent);
  return window;
}

}  // namespace kesto
