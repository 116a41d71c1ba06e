/*
 * Joins the Zeltrin endpoint to the running program. The constructor registers the host, its
 * commands, menu entry and status pane, and the callbacks that the application and the main frame
 * call; the destructor clears those callbacks. Questions about channels and scene nodes run
 * through OnHub, so other threads can ask them. Template data goes into the scene through
 * ApplyTemplateData, which may ask the Zeltrin line for empty fields and wait in a modal dialog;
 * OnExternalUpdate writes the reply into the fields and ends that wait.
 */
#include "app/ui/ProgramZltHost.h"
#include "boards/zirn/ZirnPanel.h"

#include <QAction>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QStatusBar>

#include <chrono>
#include <thread>

#include "app/KestoApp.h"
#include "app/WarningBox.h"
#include "app/ui/MainWindow.h"
#include "app/CanvasLink.h"
#include "app/ui/ProgramTemplateFields.h"
#include "app/ui/SceneSession.h"
#include "canvas/MfcglView.h"
#include "control/ZltCommands.h"
#include "control/RecallKeyPanel.h"
#include "control/ZltLink.h"
#include "control/ZltRequests.h"
#include "control/ZltTemplateData.h"
#include "control/ui/ZltWaitMsgView.h"
#include "platform/KeyboardLayout.h"
#include "platform/Prompt.h"
#include "platform/TextCodec.h"
#include "scene/Node.h"
#include "control/Zlt_Config.h"
#include "control/ui/ZltConfigDialog.h"
#include "playout/ChannelHooks.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "document/TimelineDoc.h"

namespace kesto {
namespace {

CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

constexpr UINT kRunOnHub = 1;

// Null when the frame, its canvas view or the document is absent, so callers test one pointer.
// Call it on the hub's thread, inside OnHub.
IReadDocument* Document() {
  CMainFrame* frame = Frame();
  ICanvasLink* canvas = frame != nullptr ? frame->GetCanvasView() : nullptr;
  return canvas != nullptr ? canvas->GetDocument() : nullptr;
}

}  // namespace

ProgramZltHost::ProgramZltHost(MainWindow* window) : m_window(window) {
  CZltCmdProcess& endpoint = GetZltCmdProcess();
  GetZltLink();  // the endpoint's replies go through the process's link
  endpoint.SetHost(this);
  SetZeltrinEndpoint(&m_automation);
  InstallZltCommands(endpoint);
  InstallRecallKeypad();  // a port named by "RecallKeysComPort" serves the recall keypad
  m_waitView = std::make_unique<ZltWaitMsgView>(window);
  m_waitDialog.SetEndpoint(&endpoint);
  m_waitDialog.SetView(m_waitView.get());
  if (MessageHub* hub = GetMessageHub()) {
    m_receiver = hub->AddReceiver("ZltHost");
    // The message carries the address of the sender's function object, not a copy. That holds only
    // because OnHub uses Send and stays in the call until the work is done; a posted message would
    // find the object gone.
    hub->SetHandler(m_receiver, kRunOnHub, [](Message& m) {
      (*reinterpret_cast<const std::function<void()>*>(m.lParam))();
      return LRESULT(1);
    });
  }

  QMenu* options = new QMenu("&Options", window);
  m_command = options->addAction("&Zeltrin", this, [this] { OnZltSettings(); });
  m_command->setData(kZltSettingsCommand);
  m_command->setStatusTip("Zeltrin Configuration");
  QList<QAction*> menus = window->menuBar()->actions();
  // The new menu goes before the last one: File, View, Help becomes File, View, Options, Help. On
  // an empty bar the null position appends it.
  window->menuBar()->insertMenu(menus.isEmpty() ? nullptr : menus.back(), options);
  m_pane = new QLabel(window);
  m_pane->setObjectName("ZltStatusPane");
  m_pane->setProperty("paneId", kZltStatusPane);
  window->statusBar()->addPermanentWidget(m_pane);
  UpdatePane();

  if (CKestoApp* app = GetKestoApp()) {
    // The path root and message path are set before the link starts, so the first command already
    // finds its folder. With an empty root the endpoint keeps the root it had.
    app->Services().startZeltrin = [&endpoint] {
      if (CMainFrame* frame = Frame(); frame != nullptr && !frame->GetPaths().Root().empty())
        endpoint.SetPathRoot(frame->GetPaths());
      endpoint.ResetMessagePath(false);
      GetZltLink().Start();
    };
    app->Services().stopZeltrin = [] { GetZltLink().Close(); };
  }
  if (CMainFrame* frame = Frame()) {
    frame->Services().resetMessagePath = [&endpoint](const std::string&) { endpoint.ResetMessagePath(false); };
    // The path is built in place on a copy, and an empty string tells the frame that it could not
    // be made.
    frame->Messages().resolveRemotePath = [&endpoint](const std::string& text) {
      std::string path = text;
      return endpoint.MakeMessagePath(path) ? path : std::string();
    };
    // With "Transmit X On Read" the read was posted: its result line goes out when it has finished.
    frame->Messages().reportRemoteRead = [&endpoint](const ZltReadRequest& request, bool read) {
      if (!endpoint.IsTransmitXOnRead()) return;
      endpoint.ReportPlayResult(request.subCommand, read ? 0 : zlt::kMessageFileNotFound, request.replyThread);
    };
    InstallFrameServices();
  }
}

// Needs a main frame: Frame() is not tested here, so call it only where the frame is known to
// exist. Three of these callbacks capture this, which is why the destructor must clear them.
void ProgramZltHost::InstallFrameServices() {
  MessageServices& messages = Frame()->Messages();
  messages.parseTemplateData = [](const std::string& path) -> std::optional<TemplateDataInfo> {
    TemplateDataInfo info;
    if (ReadTemplateDataHeader(path, &info.descriptionNumber, &info.basePath, &info.descriptionName) != 0)
      return std::nullopt;
    return info;
  };
  messages.flexibleTemplates = [] { return IsFlexibleTemplates(); };
  messages.applyTemplateData = [this] { return ApplyTemplateData(); };
  messages.applyFieldData = [this](const std::string& data) {
    ProgramTemplateFields fields(m_window->Session());
    fields.SetTexts(SplitFieldData(Utf8ToUtf16(data)), false);
    return true;
  };
  messages.externalUpdate = [this](ExternalUpdateText& update) { return OnExternalUpdate(update); };
}

// False means that there is no frame or the data could not be read. Once the texts are in the
// fields the result is true, even if the external request is cancelled.
bool ProgramZltHost::ApplyTemplateData() {
  CMainFrame* frame = Frame();
  if (frame == nullptr) return false;
  const std::string path = frame->GetTemplateDataPath();
  std::vector<std::u16string> texts;
  if (!ReadTemplateDataFields(path, &texts)) return false;
  ProgramTemplateFields fields(m_window->Session());
  // An empty field keeps the template's own text (and is the one asked for from outside).
  fields.SetTexts(texts, true);
  fields.Redraw();
  const ZltReadRequest* remote = frame->GetRemoteRead();
  CZltCmdProcess& endpoint = GetZltCmdProcess();
  // A read that did not come from the Zeltrin line, or one with Transmit X On Read off, ends here
  // with its empty fields left alone.
  if (remote == nullptr || !endpoint.IsTransmitXOnRead()) return true;
  std::vector<CNode*> nodes = fields.Fields();
  BeginExternalRequest(endpoint, frame->GetTemplateDescriptionName(), path);
  bool any = false;
  // Texts and fields pair up by position, and the shorter list ends the loop. With the texts "A",
  // "" and "C" on three fields, only field 1 is asked for.
  for (size_t i = 0; i < texts.size() && i < nodes.size(); ++i) {
    if (!texts[i].empty()) continue;
    AddExternalField(endpoint, int(i), nodes[i]->GetName());
    any = true;
  }
  if (!any) return true;
  m_waitDialog.SetLink(&GetZltLink());
  m_waitDialog.SetThread(remote->replyThread);
  // Blocks here until OnExternalUpdate or FinishZltWait calls Finish, or the dialog is closed in
  // another way. The link and the reply thread must be set before this.
  const int answer = m_waitDialog.DoModal();
  // The request text is emptied once it was sent: only then was there a wait to cancel.
  if (answer != IDOK && endpoint.GetXRequestText().empty()) frame->SetStatusText("Request for external update cancelled");
  return true;
}

// Checks the state, the user number and the field count in that order, and changes nothing until
// all have passed. A refused reply therefore leaves the request open for a correct one.
LRESULT ProgramZltHost::OnExternalUpdate(ExternalUpdateText& update) {
  CZltCmdProcess& endpoint = GetZltCmdProcess();
  if (endpoint.GetState() != CZltCmdProcess::kAwaitingUpdate) return zlt::kInvalidOperation;
  if (!update.hasFields) return 0;
  const std::u16string& text = update.text;
  size_t digits = 0;
  while (digits < text.size() && digits < 20 && text[digits] >= u'0' && text[digits] <= u'9') ++digits;
  // The reply starts with the number of the user who was asked; a text without leading digits is
  // refused like a wrong number.
  if (digits == 0 || std::stoll(Utf16ToUtf8(text.substr(0, digits))) != endpoint.GetRequestingUser())
    return zlt::kInvalidUser;
  size_t backslashes = 0;
  for (char16_t unit : text) backslashes += unit == u'\\';
  if (backslashes != update.fields.size() + 2) return zlt::kFieldCount;
  // Digits alone can never give -1, so a second copy of this reply cannot match until a new
  // request sets a user.
  endpoint.SetRequestingUser(-1);
  std::vector<std::u16string> texts = SplitFieldData(text.substr(digits));
  ProgramTemplateFields fields(m_window->Session());
  for (size_t i = 0; i < update.fields.size() && i < texts.size(); ++i) fields.SetText(update.fields[i], texts[i]);
  if (CMainFrame* frame = Frame()) frame->SetStatusText("External update completed.");
  // Releases the DoModal call in ApplyTemplateData, after the texts have been written.
  m_waitDialog.Finish();
  // The scene's text windows are brought up to date (their glyphs and element nodes, event 12).
  SceneSession* session = m_window->Session();
  if (CMfcglView* canvas = session != nullptr ? session->Canvas() : nullptr) canvas->ApplyToSceneNodes(nullptr);
  fields.Redraw();
  return 0;
}

// The result is a CNode pointer passed as void*, so cast it back to exactly that type. OnHub
// covers only the search: nothing here keeps the node alive afterwards.
void* ProgramZltHost::FindSceneNode(const std::string& scene, const std::string& node) {
  CNode* found = nullptr;
  OnHub([&] { found = ProgramTemplateFields(m_window->Session()).FindNode(scene, node); });
  return found;
}

namespace {

// The xkb layout of the input method's language.
std::string InputLayout() {
  const QInputMethod* method = QGuiApplication::inputMethod();
  // Only the language part of the locale counts: de_CH gives "de". Without an input method the
  // lookup gets an empty language.
  const QString language = method != nullptr ? method->locale().name().section('_', 0, 0) : QString();
  return LayoutForLanguage(language.toStdString());
}

}  // namespace

bool ProgramZltHost::IsKeyboardTranslationOn() {
  bool on = false;
  OnHub([&] {
    // The session and its canvas can both be absent; translation then counts as off.
    CMfcglView* canvas = m_window->Session() != nullptr ? m_window->Session()->Canvas() : nullptr;
    on = canvas != nullptr && (canvas->GetInputMode() & CMfcglView::kInputTranslate) != 0;
  });
  return on;
}

std::string ProgramZltHost::GetKeyboardLayoutName() {
  std::string layout;
  OnHub([&] { layout = InputLayout(); });
  return layout == "us" ? "00000409" : layout;
}

bool ProgramZltHost::CharToKeyStrokes(char16_t character, uint32_t* strokes) {
  int32_t typed = -1;
  OnHub([&] { typed = CharacterOnKey(InputLayout(), character); });
  // Zero and negative results both mean that no character was found, and the output is left
  // untouched.
  if (typed <= 0 || strokes == nullptr) return false;
  if (typed <= 0xFFFF) {
    *strokes = uint32_t(typed);
  } else {
    // Beyond the basic plane: the surrogate pair, low unit first.
    const uint32_t v = uint32_t(typed) - 0x10000u;
    *strokes = (0xD800u + (v >> 10)) | (0xDC00u + (v & 0x3FFu)) << 16;
  }
  return true;
}

// Closes the link while the commands and the hub receiver still exist, then removes those. The
// callbacks must go as well, because the frame and the application can outlive this object and
// would call into freed memory.
ProgramZltHost::~ProgramZltHost() {
  SetZeltrinEndpoint(nullptr);
  GetZltLink().Close();
  RemoveZltCommands(GetZltCmdProcess());
  if (MessageHub* hub = GetMessageHub(); hub != nullptr && m_receiver != 0) hub->RemoveReceiver(m_receiver);
  if (CMainFrame* frame = Frame()) {
    frame->Services().resetMessagePath = nullptr;
    frame->Messages().resolveRemotePath = nullptr;
    frame->Messages().reportRemoteRead = nullptr;
    frame->Messages().applyTemplateData = nullptr;
    frame->Messages().parseTemplateData = nullptr;
    frame->Messages().flexibleTemplates = nullptr;
    frame->Messages().applyFieldData = nullptr;
    frame->Messages().externalUpdate = nullptr;
  }
  if (CKestoApp* app = GetKestoApp()) {
    app->Services().startZeltrin = nullptr;
    app->Services().stopZeltrin = nullptr;
  }
  // A host that was registered after this one stays in place.
  if (GetZltCmdProcess().GetHost() == this) GetZltCmdProcess().SetHost(nullptr);
}

void ProgramZltHost::FireKestoStatus(int kind, const std::string& text) {
  if (IChannelEvents* events = ChannelServices::ChannelEvents()) events->FireKestoStatus(kind, text);
}

bool ProgramZltHost::IsLogging() const {
  CKestoApp* app = GetKestoApp();
  return app != nullptr && app->IsLogging();
}

void ProgramZltHost::WriteLog(const std::string& text, const char* category, int level) {
  if (CKestoApp* app = GetKestoApp(); app != nullptr && app->IsLogging()) app->GetLogger().WriteLog(text, category, level);
}

void ProgramZltHost::WriteWarning(const std::string& text, const char* category) {
  if (CKestoApp* app = GetKestoApp()) app->Warn(text, category);
}

void ProgramZltHost::ShowStatusText(const std::string& text) { m_window->SetStatusText(text); }

std::string ProgramZltHost::GetMessagesDirectory() {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetMessagesDirectory() : std::string();
}

void ProgramZltHost::LinkStatusChanged() {
  // Queued, so the label is touched on this object's own thread whichever thread reports the
  // change. The caller goes on before the pane is updated, and Qt drops the call if this object is
  // destroyed first.
  QMetaObject::invokeMethod(this, [this] { UpdatePane(); }, Qt::QueuedConnection);
}

void ProgramZltHost::OnHub(const std::function<void()>& work) {
  MessageHub* hub = GetMessageHub();
  // On the hub's own thread the work runs directly, as there is no other thread to hand it to. It
  // also runs directly without a hub or a registered receiver. In each case it has finished on
  // return, so callers can capture locals by reference and read them straight after.
  if (hub == nullptr || hub->IsHubThread() || m_receiver == 0) {
    work();
    return;
  }
  hub->Send(m_receiver, kRunOnHub, 0, reinterpret_cast<LPARAM>(&work));
}

ReceiverId ProgramZltHost::GetMainWindow() {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetReceiver() : 0;
}

// Set once at start-up, before any command arrives.
bool ProgramZltHost::IsZirnPanelChannel(int32_t number) {
  CMainFrame* frame = Frame();
  // The qualified name picks the free function; without it the method would call itself.
  return frame != nullptr && frame->GetZirnPanel() != nullptr && ::kesto::IsZirnPanelChannel(number);
}

bool ProgramZltHost::AnyBoardChannel() {
  bool any = false;
  OnHub([&] {
    CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
    CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
    // The search starts from -1 so that channel 0 can be found too.
    any = channels != nullptr && channels->NextChannelNumberForBoard(-1) >= 0;
  });
  return any;
}

void ProgramZltHost::SetSuppressWarnings(bool on) { kesto::SetSuppressWarnings(on); }

void ProgramZltHost::FireChannelEndTriggers(int32_t number) {
  OnHub([&] {
    CTimelineDoc* document = CTimelineDoc::GetActiveSceneDoc();
    CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
    // The shared pointer keeps the channel alive while its triggers run, even if the manager lets
    // go of it meanwhile.
    if (std::shared_ptr<CFrameBuffer> channel = channels != nullptr ? channels->GetChannel(number) : nullptr)
      channel->FireEndTriggers(2);
  });
}

bool ProgramZltHost::HasCanvasView() {
  bool has = false;
  OnHub([&] {
    CMainFrame* frame = Frame();
    has = frame != nullptr && frame->GetCanvasView() != nullptr;
  });
  return has;
}

bool ProgramZltHost::HasChannelManager() {
  bool has = false;
  OnHub([&] {
    IReadDocument* document = Document();
    has = document != nullptr && document->HasChannelManager();
  });
  return has;
}

// Copies the state out while on the hub's thread, so no channel pointer leaves it. The result is a
// snapshot and may be out of date as soon as it is returned.
std::optional<IZltHost::Channel> ProgramZltHost::GetChannel(int32_t number) {
  std::optional<Channel> found;
  OnHub([&] {
    IReadDocument* document = Document();
    if (document == nullptr || !document->HasChannelManager() || number < 0) return;
    IReadChannel* channel = document->GetChannel(number);
    // A channel with another number is not accepted: asking for 5 and getting channel 2 gives
    // nullopt. Only a request for 0 takes whatever channel the document returns.
    if (channel == nullptr || (number != 0 && channel->Number() != number)) return;
    Channel state;
    state.boardDriven = !channel->HasOutputManager() && channel->HasBoard();
    state.busy = channel->IsBoardCueRunning();
    state.animating = channel->IsPlaying();
    // Tests one bit, whatever the others are: kind 6 (binary 110) sets the flag, kind 3 (011) does
    // not.
    state.kindBit2 = (channel->BoardKind() & 0x4) != 0;
    found = state;
  });
  return found;
}

int32_t ProgramZltHost::GetCurrentChannel() {
  int32_t current = -1;
  OnHub([&] {
    IReadDocument* document = Document();
    if (document != nullptr && document->HasChannelManager()) current = document->GetCurrentChannelNumber();
  });
  return current;
}

int32_t ProgramZltHost::GetHighestChannel() {
  int32_t highest = -1;
  OnHub([&] {
    IReadDocument* document = Document();
    // Numbers start at 0, so three channels give 2. An empty manager gives -1, the same as no
    // manager.
    if (document != nullptr && document->HasChannelManager()) highest = document->GetChannelCount() - 1;
  });
  return highest;
}

// Has no time limit: it returns true once the channel stops playing and false if the channel does
// not exist or disappears during the wait. The channel is looked up afresh in each round, since it
// may be removed between two of them.
bool ProgramZltHost::WaitUntilPlayed(int32_t number) {
  MessageHub* hub = GetMessageHub();
  for (;;) {
    bool playing = false;
    bool exists = false;
    OnHub([&] {
      IReadDocument* document = Document();
      IReadChannel* channel = document != nullptr && document->HasChannelManager() ? document->GetChannel(number) : nullptr;
      exists = channel != nullptr;
      playing = exists && channel->IsPlaying();
    });
    if (!exists) return false;
    if (!playing) return true;
    // A caller on the hub's thread would otherwise hold up the very messages that can end the
    // playback, so it handles them itself.
    if (hub != nullptr && hub->IsHubThread()) hub->PumpMessages();
    // Sleeps outside OnHub, which leaves the hub's thread free between checks when the caller is
    // on another thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
}

// Touches widgets directly, so call it on the user-interface thread; elsewhere use
// LinkStatusChanged.
void ProgramZltHost::UpdatePane() {
  CZltCmdProcess& endpoint = GetZltCmdProcess();
  m_pane->setText(QString::fromStdString(endpoint.GetLinkStatusText()));
  m_pane->setEnabled(endpoint.IsConnected());
}

void ProgramZltHost::OnZltSettings() {
  kesto::OnZltSettings(GetZltCmdProcess(), GetZltLink(),
                       [this](CZlt_Config& dialog) { return ZltConfigDialog::Run(dialog, m_window); });
  // Runs whatever the dialog's outcome was, as its result is not looked at.
  UpdatePane();
}

}  // namespace kesto
