#include "app/ui/ProgramZltHost.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QStatusBar>

#include "app/KestoApp.h"
#include "app/ui/MainWindow.h"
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

}  // namespace

ProgramZltHost::ProgramZltHost(MainWindow* window) : m_window(window) {
  CZltCmdProcess& endpoint = GetZltCmdProcess();
  GetZltLink();  // the endpoint's replies go through the process's link
  endpoint.SetHost(this);
  SetZeltrinEndpoint(&m_automation);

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
  if (CMainFrame* frame = Frame())
    frame->Services().resetMessagePath = [&endpoint](const std::string&) { endpoint.ResetMessagePath(false); };
}

ProgramZltHost::~ProgramZltHost() {
  SetZeltrinEndpoint(nullptr);
  GetZltLink().Close();
  if (CMainFrame* frame = Frame()) frame->Services().resetMessagePath = nullptr;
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
