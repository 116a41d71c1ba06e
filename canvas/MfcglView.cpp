/*
 * Brings the canvas view up and takes it down again. The constructor makes what needs no window
 * (macro links, the named timer and event), OnCreate adds what needs the window and its GL context
 * (tool dialogs, drop target, glyph lists, message handlers), and OnInitialUpdate adds what needs
 * a document and a layout. Teardown has two stages: OnDestroy frees what hangs on the window or
 * the context, and the destructor lets go of channels, fonts, macro objects and the document. The
 * application is reached through canvas::ViewHost(), which falls back to a default host and so
 * needs no null check.
 */
#include "canvas/MfcglView.h"

#include <GL/gl.h>

#include <cstring>

#include "canvas/CanvasAccessors.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "platform/GlyphOutline.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"
#include "text_geometry/FontData.h"

namespace kesto {

namespace {

// The glyph fonts' creation values that WinTypes does not name.
constexpr BYTE kOutTrueTypePrecision = 4;
constexpr BYTE kClipDefaultPrecision = 0;
constexpr BYTE kAntialiasedQuality = 4;
constexpr UINT kMsgPlayFinishedNotice = 1611;

CGL* WindowDevice() { return GL(kWindowDevice); }

// GDI reads a negative height as the character height and a positive one as the cell height, so
// the two callers, with -12 and 2, ask for different measures.
LOGFONTA GlyphFont(LONG height) {
  LOGFONTA font{};
  font.lfHeight = height;
  font.lfWeight = FW_BOLD;
  font.lfCharSet = ANSI_CHARSET;
  font.lfOutPrecision = kOutTrueTypePrecision;
  font.lfClipPrecision = kClipDefaultPrecision;
  font.lfQuality = kAntialiasedQuality;
  // The record starts zeroed and one byte is held back, so the name stays terminated even when it
  // fills the field.
  std::strncpy(font.lfFaceName, CMfcglView::kGlyphFace, sizeof(font.lfFaceName) - 1);
  return font;
}

}  // namespace

// ---- construction ----

std::unique_ptr<CMfcglView> CMfcglView::CreateObject() { return std::make_unique<CMfcglView>(); }

CMfcglView::CMfcglView() {
  InstallCommandTable();
  ICanvasViewHost& host = canvas::ViewHost();
  ICanvasMacros* macros = host.GetMacros();
  // With macros off, m_pDispatch and m_pSelection are not created here, so later users test them
  // for null.
  if (macros && macros->GetMacrosEnabled()) {
    m_pDispatch = macros->EnableAutomation(this);
    m_pSelection = macros->CreateSelection();
    if (m_pSelection) macros->RegisterRecordingLink(m_pSelection->GetLink());
    macros->RegisterRecordingLink(this);
    macros->BindCanvasProxies(this);
  }
  m_WaitableTimers = canvas::LookUpWaitableTimers();
  // If an entry point is missing, an event takes the timer's place. Both are created with FALSE
  // for manual reset, so either way one wait consumes the signal.
  m_bWaitableTimers = m_WaitableTimers.AllFound();
  // The channels' transport signals this handle once per frame; its users see one handle either way.
  m_hRenderTimer = m_bWaitableTimers ? m_WaitableTimers.create(nullptr, FALSE, kRenderTimerName)
                                     : CreateEventA(nullptr, FALSE, FALSE, kRenderTimerName);
  // Manual reset and signalled from the start: waiters pass freely until SetPlayingEvent(false)
  // resets it, and it then stays closed until the next SetPlayingEvent(true).
  m_hPlayingEvent = CreateEventA(nullptr, TRUE, TRUE, kPlayingEventName);
  host.ClearPickBuffer();
}

CMfcglView::~CMfcglView() {
  ICanvasViewHost& host = canvas::ViewHost();
  if (m_pCaptureFBO) {
    // Its GL names are deleted only with the view's own context current: in whatever other context is
    // current they could name another's objects. Without the context they went with its share group.
    if (MakeCurrent()) {
      // After OnDestroy the window context is gone and MakeCurrent returns false, so this branch
      // serves a view whose context is still alive.
      m_pCaptureFBO.reset();
      ReleaseCurrent(false);
    } else {
      (void)m_pCaptureFBO.release();
    }
  }
  if (CFrameBuffer* channel = GetCurrentFrameBuffer(); channel && channel->IsBusy()) {
    // The abort flag is raised before the stop, so playback already sees it while StopPlayback
    // runs.
    channel->SetAbort(true);
    StopPlayback(false);
  }
  if (m_hRenderTimer) CloseHandle(m_hRenderTimer);
  m_hRenderTimer = nullptr;
  if (CFrameBufferMgr* manager = GetFrameBufferMgr()) {
    manager->DetachAllViews();
    // The manager closes the output views only; no channel may keep the canvas once it is gone.
    // A channel that draws through this view stops its play threads first: they may be inside a frame.
    for (const CFrameBufferMgr::ChannelPtr& channel : manager->GetChannels(false)) {
      // Channels that show another view, or none, are left running and attached.
      if (channel->GetView() != this) continue;
      channel->StopPlayThreads();
      channel->AttachView(nullptr);
    }
  }
  // The host's current font could be one of those in m_FontData, so its reference is dropped
  // before the view frees the fonts it owns.
  host.ClearCurrentFontData();
  m_FontData.clear();
  // DestroyWindow here only clears flags, so it does no harm on dialogs that were not created.
  for (CCanvasToolDialog* dialog : {&m_TemplateBar, &m_SqueezeDlg, &m_2DObjectDlg, &m_3DObjectDlg, &m_3DTemplateBar})
    dialog->DestroyWindow();
  ReleasePendingEditObjects();
  if (m_hPlayingEvent) CloseHandle(m_hPlayingEvent);
  m_hPlayingEvent = nullptr;
  ICanvasMacros* macros = host.GetMacros();
  if (m_pSelection) {
    // The link is withdrawn while the selection object still exists; only then is its dispatch
    // released and the object deleted.
    if (macros) macros->UnregisterRecordingLink(m_pSelection->GetLink());
    m_pSelection->ReleaseDispatch();
    m_pSelection.reset();
  }
  if (macros) {
    // Asked for whenever there is a macros object, although the constructor registers only with
    // macros enabled; an implementation must accept a link it does not know.
    macros->UnregisterRecordingLink(this);
    macros->BindCanvasProxies(nullptr);
  }
  if (m_pDispatch) m_pDispatch->Release();
  m_pDispatch = nullptr;
  m_pPendingKeyframeUndo.reset();
  // The document keeps plain pointers to its views: none may outlive its view.
  if (CTimelineDoc* document = GetDocument()) document->RemoveView(this);
}

// ---- window creation ----

int CMfcglView::OnCreate(IViewWindow* window) {
  // The base call makes the window context. If it fails, none of the canvas parts below are
  // created.
  if (CFBView::OnCreate(window) != 0) return -1;
  ICanvasViewHost& host = canvas::ViewHost();
  // A plain pointer to the context that m_pContext owns; OnDestroy clears it before the owner lets
  // go.
  m_pGLContext = GetWindowContext();
  // Board discovery starts with no GL context current. The switch bypasses the view's own
  // MakeCurrent, so the thread's remembered context has to be dropped by hand.
  WindowDevice()->MakeCurrent(nullptr, nullptr);
  render::ForgetThreadContext();
  if (CFrameBufferMgr* manager = GetFrameBufferMgr()) manager->DiscoverBoards();
  if (host.IsSplashUp()) host.ShowSplashStatus(kInitializingText);
  CreateToolDialogs();
  m_DropTarget.Register({kDropKinds.begin(), kDropKinds.end()}, this);
  m_pClockTimerDialog = host.GetClockTimerDialog();
  m_pImeDialog = host.CreateImeWindow(this);
  m_hImeWnd = m_pImeDialog ? host.PrepareImeEdit(m_pImeDialog) : nullptr;
  // Only a failed outline font leads to the message; a missing context counts as success in
  // BuildGlyphLists.
  if (!BuildGlyphLists()) host.ShowMessage(kOutlineFontFailedText);
  ApplyPreviewCloneChoice(host.GetPreviewCloneChoice());
  if (MessageHub* hub = GetMessageHub()) {
    // The handlers below capture `this`, so the receiver must be removed before the view dies;
    // OnDestroy does that with the id kept here.
    m_receiver = hub->AddReceiver("Canvas");
    hub->SetHandler(m_receiver, kMsgPlayFinishedNotice,
                    [this](Message& message) { return OnPlayFinishedNotice(message.wParam, message.lParam); });
    hub->SetHandler(m_receiver, kMsgPlayEnded,
                    [this](Message& message) { return OnPlayEnded(message.wParam, message.lParam); });
    hub->SetHandler(m_receiver, kMsgFrameChange,
                    [this](Message& message) { return OnFrameChange(message.wParam, message.lParam); });
    hub->SetHandler(m_receiver, kMsgRecordMessage,
                    [this](Message& message) { return OnRecordMessage(message.wParam, message.lParam); });
    hub->SetHandler(m_receiver, kMsgTimer, [this](Message& message) {
      OnTimer(UINT(message.wParam));
      return LRESULT(0);
    });
    InstallRowMessages();
    InstallElementMessages();
    InstallTemplateMessages();
    InstallBackgroundMessages();
    InstallMorventMessages();
    InstallSceneMessages();
    InstallCaretMessages();
  }
  return 0;
}

void CMfcglView::CreateToolDialogs() {
  CTimelineDoc* document = GetDocument();
  m_TemplateBar.Create(true);
  m_3DTemplateBar.Create(false);
  m_2DObjectDlg.Create(true);
  m_3DObjectDlg.Create(true);
  m_SqueezeDlg.Create(true);
  m_TemplateBar.SetDocument(document);
  m_TemplateBar.SetCanvas(this);
  m_2DObjectDlg.SetDocument(document);
  m_2DObjectDlg.SetCanvas(this);
  m_3DObjectDlg.SetCanvas(this);
}

bool CMfcglView::BuildOutlineLists(void* dc, uint32_t listBase) {
  // Outlines start at character 0, so 'A' (65) is list base + 65. Zero deviation asks for the
  // closest fit to the curves and zero extrusion for flat glyphs. One metrics record is written
  // per glyph, so m_OutlineMetrics must hold kOutlineGlyphLists of them.
  return WindowDevice()->UseFontOutlines(dc, 0, kOutlineGlyphLists, listBase, 0.0f, 0.0f, WGL_FONT_POLYGONS,
                                         m_OutlineMetrics.data());
}

bool CMfcglView::BuildGlyphLists() {
  // Returns true because false means a failed outline build, which OnCreate reports to the user.
  if (!m_pGLContext || !MakeCurrent()) return true;
  CGL* gl = WindowDevice();
  const LOGFONTA bitmapFace = GlyphFont(-12);
  const LOGFONTA outlineFace = GlyphFont(2);
  HFONT bitmapFont = CreateFontIndirectA(&bitmapFace);
  HFONT outlineFont = CreateFontIndirectA(&outlineFace);
  HDC dc = CreateCompatibleDC(nullptr);
  // The device context's first font is kept so it can be put back; GDI does not delete a font that
  // is still selected.
  HGDIOBJ old = SelectObject(dc, bitmapFont);
  m_nBitmapFontLists = gl->GenLists(kBitmapGlyphLists);
  // Bitmap lists start at character 32, unlike the outline lists: 'A' (65) is list base + 33.
  gl->UseFontBitmaps(dc, 32, kBitmapGlyphLists, m_nBitmapFontLists);
  SelectObject(dc, outlineFont);
  m_nOutlineFontLists = gl->GenLists(kOutlineGlyphLists);
  const bool outlines = outlineFont && BuildOutlineLists(dc, m_nOutlineFontLists);
  if (!outlines && m_nOutlineFontLists) {
    // A failed build leaves no half-filled lists behind.
    gl->DeleteLists(m_nOutlineFontLists, kOutlineGlyphLists);
    m_nOutlineFontLists = 0;
    m_OutlineMetrics = {};
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  if (bitmapFont) DeleteObject(bitmapFont);
  if (outlineFont) DeleteObject(outlineFont);
  // Called with false regardless of the earlier state, so the view's context is not current after
  // this.
  ReleaseCurrent(false);
  return outlines;
}

// The caller must have the view's context current. A zero base means no lists were made, and
// zeroing both bases makes a second call harmless.
void CMfcglView::DeleteGlyphLists() {
  CGL* gl = WindowDevice();
  if (m_nBitmapFontLists) gl->DeleteLists(m_nBitmapFontLists, kBitmapGlyphLists);
  if (m_nOutlineFontLists) gl->DeleteLists(m_nOutlineFontLists, kOutlineGlyphLists);
  m_nBitmapFontLists = 0;
  m_nOutlineFontLists = 0;
}

// ---- first update ----

void CMfcglView::OnInitialUpdate() {
  ICanvasViewHost& host = canvas::ViewHost();
  CTimelineDoc* document = GetDocument();
  if (document) m_LogFont = document->GetStyleFont();
  m_bInitialised = true;
  // The ranges come before the positions, because SetScrollPos clamps to the range in force.
  SetScrollRange(false, -m_ScrollUnits, m_ScrollUnits);
  SetScrollRange(true, -m_ScrollUnits, m_ScrollUnits);
  SetScrollPos(false, 0);
  SetScrollPos(true, 0);
  // May resize the frame, so it comes before the client rectangle is read for the viewport.
  Relayout(0, 0);
  host.RegisterTimeWindow(this);
  if (MakeCurrent()) {
    const RECT client = ClientRect();
    WindowDevice()->Viewport(0, 0, client.right - client.left, client.bottom - client.top);
    // Sets m_bSceneCameraApplied when a camera is found. Without it, the text-entry branch below
    // is not taken.
    ApplySceneCamera();
    StoreViewportMatrices();
    // A freshly loaded document gets its nodes prepared once and does not go into text entry in
    // this pass. If the context cannot be made current, the flag stays set.
    if (document && document->IsJustLoaded()) {
      PrepareSceneNodes();
      document->ClearJustLoaded();
    } else if (m_bStartTextEdit && m_bSceneCameraApplied) {
      // Text entry from the start: the canvas fills its frame and takes the keys with the caret showing.
      OnCmdMsg(kCmdMakeFullScreen, CN_COMMAND, nullptr);
      host.SetCanvasFocus();
      StartTextEntry();
    }
    ReleaseCurrent(false);
  }
  m_bTextEntryActive = host.GetFullScreen2Mode();
  host.CheckToolbarButton(kCmdDefaultBackground, m_bDefaultBackground);
  host.SetTextCursorType(host.GetCursorShape());
  LoadCursors();
  ResetView();
  RegisterCommandNames();
  ChooseInitialChannel();
}

void CMfcglView::ApplySceneCamera() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  CSceneGraph* graph = GetActiveSceneGraph();
  CNode* camera = graph ? graph->GetCameraNode() : nullptr;
  CPrimitive* element = graph ? graph->GetCameraElement() : nullptr;
  if (!channel || !camera || !element) return;
  // The camera is taken as it stands at the channel's current frame, not at the start of the
  // animation. Any missing link in the chain leaves the flag unset.
  FrameValuesRef values = camera->GetFrameValues(channel->GetCurrentFrame(), 0, false);
  if (!values) return;
  element->SetFrameValues(values.get());
  m_bSceneCameraApplied = true;
}

void CMfcglView::StoreViewportMatrices() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (!channel) return;
  CGL* gl = WindowDevice();
  ViewRegion& region = channel->GetViewport(0);
  gl->MatrixMode(GL_PROJECTION);
  // The two reads name their matrix, so they do not depend on the matrix mode, which goes back to
  // GL_MODELVIEW at the end.
  gl->GetDoublev(GL_MODELVIEW_MATRIX, region.modelView.data());
  gl->GetDoublev(GL_PROJECTION_MATRIX, region.projection.data());
  // Comes after the region's matrices are filled; the caret then starts at the mouse position.
  MapMousePoint(false);
  m_CaretX = m_MouseX;
  m_CaretY = m_MouseY;
  gl->MatrixMode(GL_MODELVIEW);
}

void CMfcglView::StartTextEntry() {
  m_bCaretShown = true;
  if (CWindow2D* window = GetCurrentTextWindow()) window->Engine().m_bEdited = true;
  // The request is used up, so text entry is not started a second time from it.
  m_bStartTextEdit = false;
}

void CMfcglView::LoadCursors() {
  ICanvasViewHost& host = canvas::ViewHost();
  for (int32_t i = 0; i < kCanvasCursorCount; ++i) m_Cursors[size_t(i)] = host.LoadCursor(CanvasCursor(i));
}

HCURSOR CMfcglView::GetCursor(int32_t index) const {
  // An index outside the table gives null instead of reading past the array.
  return index >= 0 && index < kCanvasCursorCount ? m_Cursors[size_t(index)] : nullptr;
}

void CMfcglView::ResetView() { ResetView(nullptr); }

void CMfcglView::RegisterCommandNames() {
  // Without macros there is no selection object, and m_bCommandNamesRegistered stays as it was.
  if (!m_pSelection) return;
  m_pSelection->SetTarget(this);
  for (const CanvasCommandName& entry : CommandNames()) m_pSelection->RegisterCommandName(entry.id, entry.name);
  m_bCommandNamesRegistered = true;
}

const std::vector<CanvasCommandName>& CMfcglView::CommandNames() {
  // Built on the first call and shared by later ones, so the returned reference stays valid. The
  // ids are paired with the names registered on the selection object; changing a name changes what
  // that object is told.
  static const std::vector<CanvasCommandName> names = {
      {32964, "Make FullScreen"},
      {32794, "Select All Text"},
      {33084, "Insert Row"},
      {33085, "Delete Row"},
      {32895, "Insert Template"},
      {33268, "Delete to End of Row"},
      {32913, "Next KeyFrame"},
      {32914, "Prev KeyFrame"},
      {32905, "Play Animation"},
      {32909, "Stop Animation"},
      {32910, "Goto Start of Animation"},
      {32908, "Goto End of Animation"},
      {33113, "Pickup Color/Font"},
      {33114, "Apply Color/Font"},
      {33124, "Reverse Animation"},
      {33193, "Animate Elements"},
      {33513, "Advanced Text Effects"},
      {41136, "Play From Current Frame"},
      {32981, "SuperShiftRowRight"},
      {32982, "SuperShiftRowUp"},
      {32984, "SuperShiftRowLeft"},
      {32983, "SuperShiftRowDown"},
      {33048, "ShiftPageDown"},
      {33049, "ShiftPageLeft"},
      {33050, "ShiftPageRight"},
      {33047, "ShiftPageUp"},
      {33052, "SuperShiftPageDown"},
      {33053, "SuperShiftPageLeft"},
      {33054, "SuperShiftPageRight"},
      {33051, "SuperShiftPageUp"},
      {32976, "ShiftRowRight"},
      {32979, "ShiftRowDown"},
      {32977, "ShiftRowLeft"},
      {32978, "ShiftRowUp"},
      {33112, "CtrlTab"},
      {33512, "Mask Character"},
      {33209, "RowShiftLock"},
      {33122, "Quon Channel Next"},
      {33127, "Quon Transfer OtherChannel"},
      {41016, "Quon Shift Transfer"},
      {41133, "Quon FB Next"},
      {3400, "Quon Channel 1"},
      {3401, "Quon Channel 2"},
      {3402, "Quon Channel 3"},
      {3403, "Quon Channel 4"},
      {1543, "Quon Transfer"},
      {1659, "Quon Swap"},
      {1544, "Quon Render"},
      {616, "Delete Object(s)"},
      {33208, "Renumber Templates"},
      {33245, "Keyframe All"},
      {33246, "Keyframe Selected"},
      {33503, "Delete Templates/Leave Text"},
      {33021, "Delete Background"},
      {33253, "Disable Interface Fields"},
      {33514, "Disable DBLink Fields"},
      {33515, "Update DBLink Fields"},
      {41018, "Toggle Word Wrap"},
      {33240, "Copy Animation State"},
      {33241, "Paste Animation State"},
      {32911, "FastReverse"},
      {32907, "FastForward"},
      {32912, "FrameReverse"},
      {32906, "FrameForward"},
      {1390, "Toggle Global Keyframes"},
      {33206, "NextRowTab"},
      {33207, "PrevRowTab"},
      {33202, "SelectRowTab"},
      {33200, "InsertRowTab"},
      {33119, "DeleteMessage"},
      {33212, "Toggle Default Background"},
      {33230, "Toggle Window Frames"},
      {33502, "Select Next Object"},
      {33057, "Select Next Window"},
      {33058, "Select Prev Window"},
      {33324, "Toggle Bounding Box"},
      {1169, "NextWord"},
      {1170, "PrevWord"},
      {33227, "ExpandRow"},
      {33223, "ExpandWord"},
      {33225, "SqueezeRow"},
      {33221, "SqueezeWord"},
      {33116, "CenterJustify"},
      {32847, "LeftJustify"},
      {32849, "RightJustify"},
      {33117, "CenterPage"},
      {32972, "AlignLeft"},
      {32973, "AlignRight"},
      {32974, "AlignTop"},
      {32975, "AlignBottom"},
      {32980, "Make Same Width"},
      {32896, "SpellCheck"},
      {41017, "Use Scene Camera"},
      {33105, "Show Effect Progress"},
      {32961, "Normal Space"},
      {32962, "Modified Space"},
      {57634, "Copy"},
      {57635, "Cut"},
      {32853, "Paste"},
      {41138, "Select Next Scene"},
      {41139, "Select Prev Scene"},
      {41140, "Toggle Scene Manager"},
  };
  return names;
}

// ---- document updates ----

void CMfcglView::SendCommand(uint32_t id) {
  switch (id) {
    // Both transfer commands do the same here. Ids without a case are ignored.
    case kCmdTransfer:
    case kCmdShiftTransfer:
      TransferSceneToOutput();
      break;
    case kCmdLiveRendering:
      ToggleLiveRendering();
      break;
    default:
      break;
  }
}

bool CMfcglView::IsContextCurrent() const { return m_pGLContext && m_pGLContext->IsCurrent(); }

void CMfcglView::SetPlayingEvent(bool signalled) {
  if (!m_hPlayingEvent) return;
  if (signalled) {
    SetEvent(m_hPlayingEvent);
  } else {
    ResetEvent(m_hPlayingEvent);
  }
}

// ---- destruction ----

void CMfcglView::StopChannelForDestroy() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  if (channel && channel->IsCueWorkerRunning()) StopPlayback(false);
  // Fetched again because the stop above could have changed the current channel; the busy test
  // must apply to the one that is current now.
  channel = GetCurrentFrameBuffer();
  if (channel && channel->IsBusy()) {
    channel->SetAbort(true);
    StopPlayback(false);
  }
}

void CMfcglView::OnDestroy() {
  ICanvasViewHost& host = canvas::ViewHost();
  // Playback is stopped before the glyph lists, the capture buffer and the context it could be
  // using are taken away.
  StopChannelForDestroy();
  // If the context cannot be made current, the lists and the capture buffer are not touched here.
  // The destructor then finds no context and drops the buffer without GL calls.
  const bool made = MakeCurrent();
  if (made) {
    DeleteGlyphLists();
    m_pCaptureFBO.reset();
  }
  ReleasePendingEditObjects();
  SetPreviewClone(nullptr);
  m_PreviewPixels.clear();
  // Clearing alone keeps the capacity; this asks for the memory itself to be returned.
  m_PreviewPixels.shrink_to_fit();
  if (made) ReleaseCurrent(false);
  m_pClockTimerDialog = nullptr;
  if (m_pBoardContext) {
    // The window context is unbound, then the board's context is made current just long enough for
    // Finish to wait until its queued GL commands are done.
    WindowDevice()->MakeCurrent(nullptr, nullptr);
    if (m_pBoardContext->MakeCurrent(true)) {
      GL(kQuonDevice)->Finish();
      m_pBoardContext->MakeCurrent(false);
    }
    render::ForgetThreadContext();
  }
  host.ClearStyleObjectPanel();
  // The plain pointer goes first, so it does not outlive the context deleted on the next line.
  m_pGLContext = nullptr;
  m_pContext.reset();
  m_pContext2.reset();
  if (m_pImeDialog) host.DestroyImeWindow(m_pImeDialog);
  m_pImeDialog = m_hImeWnd = nullptr;
  host.UnregisterTimeWindow(this);
  // Ends the message handlers that captured this view; an id of zero means none were installed.
  if (MessageHub* hub = GetMessageHub(); hub && m_receiver) hub->RemoveReceiver(m_receiver);
  m_receiver = 0;
  // Clears m_pWindow, so steps above that need the window must stay above. Its own context reset
  // finds the pointer already empty.
  CFBView::OnDestroy();
  // The selection object lives on until the destructor but must no longer lead to a view without a
  // window.
  if (m_pSelection) m_pSelection->SetTarget(nullptr);
  m_DropTarget.Revoke();
  host.ReleaseZirnPanelMemory();
}

// ---- small members ----

void CMfcglView::SetScrollRange(bool vertical, int32_t min, int32_t max) {
  CanvasScrollBar& bar = vertical ? m_VertBar : m_HorzBar;
  bar.min = min;
  bar.max = max;
  // A narrower range pulls the position in: 80 with a new range of -50 to 50 becomes 50. `min`
  // must not exceed `max`, or std::clamp is undefined.
  bar.pos = std::clamp(bar.pos, min, max);
  if (IViewWindow* window = GetWindow()) window->ShowScrollPosition(vertical, bar.min, bar.max, bar.pos);
}

void CMfcglView::SetScrollPos(bool vertical, int32_t pos) {
  CanvasScrollBar& bar = vertical ? m_VertBar : m_HorzBar;
  bar.pos = std::clamp(pos, bar.min, bar.max);
  if (IViewWindow* window = GetWindow()) window->ShowScrollPosition(vertical, bar.min, bar.max, bar.pos);
}

void CMfcglView::KeepFontData(std::unique_ptr<CFontData> font) {
  // The view owns the font from here until its destructor. Growing the vector moves only the
  // owning pointers, so addresses of kept fonts stay valid.
  if (font) m_FontData.push_back(std::move(font));
}

// ---- the view's global accessor ----

CMfcglView* GetActiveCanvasView() {
  CTimelineDoc* document = canvas::ViewHost().GetActiveSceneDoc();
  if (!document) return nullptr;
  // Null when the document has no canvas view or one of another type, so callers must test the
  // result.
  return dynamic_cast<CMfcglView*>(document->GetCanvasView());
}

// ---- the embedded helpers ----

bool CCanvasToolDialog::Create(bool withParent) {
  // Only the state is recorded, so creation cannot fail here.
  m_created = true;
  m_withParent = withParent;
  return true;
}

void CCanvasToolDialog::DestroyWindow() {
  m_created = false;
  m_withParent = false;
}

void CGLViewBitmapDropTarget::Register(const std::vector<int32_t>& kinds, CMfcglView* view) {
  m_kinds = kinds;
  m_view = view;
}

void CGLViewBitmapDropTarget::Revoke() {
  m_kinds.clear();
  m_view = nullptr;
}

namespace canvas {

namespace {
// Stands in while no host is set; SetViewHost(nullptr) brings it back.
ICanvasViewHost g_noHost;
std::atomic<ICanvasViewHost*> g_host{nullptr};
std::mutex g_lookupLock;
WaitableTimerLookup g_lookup;
}  // namespace

void SetViewHost(ICanvasViewHost* host) { g_host.store(host); }

ICanvasViewHost& ViewHost() {
  // Loaded once, so the test and the use see the same pointer even if another thread changes the
  // host. The host is not owned and must outlive the references handed out.
  ICanvasViewHost* host = g_host.load();
  return host ? *host : g_noHost;
}

void SetWaitableTimerLookup(WaitableTimerLookup lookup) {
  std::lock_guard lock(g_lookupLock);
  g_lookup = std::move(lookup);
}

WaitableTimerEntries LookUpWaitableTimers() {
  {
    std::lock_guard lock(g_lookupLock);
    // Runs with the lock held, and std::mutex is not recursive: a lookup must not call
    // SetWaitableTimerLookup or LookUpWaitableTimers itself.
    if (g_lookup) return g_lookup();
  }
  // The platform layer always offers waitable timers.
  WaitableTimerEntries entries;
  entries.create = &CreateWaitableTimerA;
  entries.set = &SetWaitableTimer;
  entries.cancel = &CancelWaitableTimer;
  return entries;
}

}  // namespace canvas

}  // namespace kesto
