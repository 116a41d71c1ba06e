#include "app/ui/ProgramZltHost.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QStatusBar>

#include <chrono>
#include <thread>

#include "app/KestoApp.h"
#include "app/ui/MainWindow.h"
#include "app/CanvasLink.h"
#include "control/ZltCommands.h"
#include "control/ZltLink.h"
#include "control/Zlt_Config.h"
#include "control/ui/ZltConfigDialog.h"
#include "playout/ChannelHooks.h"

namespace kesto {
namespace {

CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

constexpr UINT kRunOnHub = 1;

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
  InstallZltPlayCommands(endpoint);
  if (MessageHub* hub = GetMessageHub()) {
    m_receiver = hub->AddReceiver("ZltHost");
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
  window->menuBar()->insertMenu(menus.isEmpty() ? nullptr : menus.back(), options);
  m_pane = new QLabel(window);
  m_pane->setObjectName("ZltStatusPane");
  m_pane->setProperty("paneId", kZltStatusPane);
  window->statusBar()->addPermanentWidget(m_pane);
  UpdatePane();

  if (CKestoApp* app = GetKestoApp()) {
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
    frame->Messages().resolveRemotePath = [&endpoint](const std::string& text) {
      std::string path = text;
      return endpoint.MakeMessagePath(path) ? path : std::string();
    };
    // With "Transmit X On Read" the read was posted: its result line goes out when it has finished.
    frame->Messages().reportRemoteRead = [&endpoint](const ZltReadRequest& request, bool read) {
      if (!endpoint.IsTransmitXOnRead()) return;
      endpoint.ReportPlayResult(request.subCommand, read ? 0 : zlt::kMessageFileNotFound, request.replyThread);
    };
  }
}

ProgramZltHost::~ProgramZltHost() {
  SetZeltrinEndpoint(nullptr);
  GetZltLink().Close();
  for (char letter : {'V', 'Y'}) GetZltCmdProcess().SetHandler(letter, {});
  if (MessageHub* hub = GetMessageHub(); hub != nullptr && m_receiver != 0) hub->RemoveReceiver(m_receiver);
  if (CMainFrame* frame = Frame()) {
    frame->Services().resetMessagePath = nullptr;
    frame->Messages().resolveRemotePath = nullptr;
    frame->Messages().reportRemoteRead = nullptr;
  }
  if (CKestoApp* app = GetKestoApp()) {
    app->Services().startZeltrin = nullptr;
    app->Services().stopZeltrin = nullptr;
  }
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

void ProgramZltHost::ShowStatusText(const std::string& text) { m_window->SetStatusText(text); }

std::string ProgramZltHost::GetMessagesDirectory() {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetMessagesDirectory() : std::string();
}

void ProgramZltHost::LinkStatusChanged() {
  QMetaObject::invokeMethod(this, [this] { UpdatePane(); }, Qt::QueuedConnection);
}

void ProgramZltHost::OnHub(const std::function<void()>& work) {
  MessageHub* hub = GetMessageHub();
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

std::optional<IZltHost::Channel> ProgramZltHost::GetChannel(int32_t number) {
  std::optional<Channel> found;
  OnHub([&] {
    IReadDocument* document = Document();
    if (document == nullptr || !document->HasChannelManager() || number < 0) return;
    IReadChannel* channel = document->GetChannel(number);
    if (channel == nullptr || (number != 0 && channel->Number() != number)) return;
    Channel state;
    state.boardDriven = !channel->HasOutputManager() && channel->HasBoard();
    state.busy = channel->IsBoardCueRunning();
    state.animating = channel->IsPlaying();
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
    if (document != nullptr && document->HasChannelManager()) highest = document->GetChannelCount() - 1;
  });
  return highest;
}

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
    if (hub != nullptr && hub->IsHubThread()) hub->PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
}

void ProgramZltHost::UpdatePane() {
  CZltCmdProcess& endpoint = GetZltCmdProcess();
  m_pane->setText(QString::fromStdString(endpoint.GetLinkStatusText()));
  m_pane->setEnabled(endpoint.IsConnected());
}

void ProgramZltHost::OnZltSettings() {
  kesto::OnZltSettings(GetZltCmdProcess(), GetZltLink(),
                       [this](CZlt_Config& dialog) { return ZltConfigDialog::Run(dialog, m_window); });
  UpdatePane();
}

}  // namespace kesto
