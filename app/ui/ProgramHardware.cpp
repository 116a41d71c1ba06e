/*
 * Runs the five-page hardware configuration sheet and hooks it, with the related panels, into the
 * main frame's commands. RunHardwareConfiguration gathers the active document's channel manager,
 * the canvas and the Quon device, then runs the sheet modally over the caller's config. The page
 * models are initialised before their widgets, and accept or reject closes them once. While the
 * sheet is open the frame feeds it timecode text through a callback. InstallProgramHardware sets
 * up the hooks, and UninstallProgramHardware takes back the Leitch dialog and the spline host's
 * panel.
 */
#include "app/ui/ProgramHardware.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "animation/ui/SplineWindowHost.h"
#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramSqueezeBack.h"
#include "boards/leitch/ui/LeitchConfigDialog.h"
#include "canvas/MfcglView.h"
#include "boards/zirn/ZirnPanel.h"
#include "boards/zirn/ui/SabrConfigPageWidgets.h"
#include "devices/clip/ClipDevices.h"
#include "devices/clip/QuonHardware.h"
#include "devices/clip/ui/QuonConfigPageWidgets.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBufferMgr.h"
#include "render_device/GL.h"

namespace kesto {
namespace {

// Holds the page maker in a function-local static, which is built on first use and stays empty
// until SetGpiPageMaker fills it.
GpiPageMaker& GpiMaker() {
  static GpiPageMaker maker;
  return maker;
}

CFrameBufferMgr* ActiveChannelManager() {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  return doc ? doc->GetChannelManager() : nullptr;
}

// The channels on F32, F64 and F64A boards (their board flags are set), for the GPI page.
int ZirnBoardChannels(CFrameBufferMgr* manager) {
  // Without a channel manager the count stays 0, so the sheet can open with no document.
  int count = 0;
  if (manager)
    for (const auto& channel : manager->GetChannels(false))
      if (channel->GetBoardCapabilities() != 0) ++count;
  return count;
}

// Owned here; SetLeitchSettingsDialog receives only the raw pointer, which has to be withdrawn
// before this is reset.
std::unique_ptr<LeitchAdvancedSettings> g_leitchDialog;

}  // namespace

void SetGpiPageMaker(GpiPageMaker maker) { GpiMaker() = std::move(maker); }

CQuonSabrConfiguration::CQuonSabrConfiguration(const QString& caption, SabrBoardConfig& config, ISabrBoardSlots& boardSlots,
                                               CQuonHardware* quon, IQuonTimeCodeHost* timecode, QWidget* parent,
                                               int startPage)
    : QDialog(parent),
      m_quon(quon),
      m_boards(&config.setup, &boardSlots),
      m_settings(&config.settings, &boardSlots),
      m_timecode(timecode) {
  setWindowTitle(caption);
  setObjectName("CQuonSabrConfiguration");
  // Taken before the pages are built, so the snapshot shows the device as it was before any edit
  // in the sheet. The device pointer may be null, on a system without Quon hardware.
  if (m_quon) m_quon->TakeSnapshot();
  m_device = std::make_unique<CQuonDevice>(m_quon);
  // The models are initialised first because the page widgets below are constructed over them.
  m_boards.OnInitDialog();
  m_settings.OnInitDialog();
  auto* layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  m_tabs->setUsesScrollButtons(false);  // all five tabs in sight
  auto* boards = new CQuonSabrBoardsPageWidget(m_boards, m_tabs);
  m_settingWidget = new CQuonSabrSettingPageWidget(m_settings, m_tabs);
  auto* device = new CQuonDeviceWidget(*m_device, m_tabs);
  QWidget* gpi = GpiMaker() ? GpiMaker()(m_tabs, config.gpiTable, ZirnBoardChannels(ActiveChannelManager())) : nullptr;
  // An empty page fills the place when no maker is set or it returns null. Without it the timecode
  // tab would move from index 4 to 3 and the index checks below would miss it.
  if (!gpi) gpi = new QWidget(m_tabs);
  m_timecodeWidget = new CQuonTimeCodeWidget(m_timecode, m_tabs);
  // The order of these calls fixes the tab numbers used below: 2 is the device page and 4 the
  // timecode page.
  m_tabs->addTab(boards, boards->windowTitle());
  m_tabs->addTab(m_settingWidget, m_settingWidget->windowTitle());
  m_tabs->addTab(device, device->windowTitle());
  m_tabs->addTab(gpi, gpi->windowTitle().isEmpty() ? QString("GPI") : gpi->windowTitle());
  m_tabs->addTab(m_timecodeWidget, m_timecodeWidget->windowTitle());
  layout->addWidget(m_tabs);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // The device page's shared port goes in and out as it is entered and left.
  connect(m_tabs, &QTabWidget::currentChanged, this, [this, device, last = -1](int index) mutable {
    if (last == 2) m_device->OnKillActive();
    if (index == 2) {
      m_device->OnSetActive();
      device->Refresh();
    }
    if (index == 4) m_timecode.OnSetActive();
    last = index;
  });
  // A start page outside the tabs, such as -1 or 5, opens the first one.
  m_tabs->setCurrentIndex(startPage >= 0 && startPage < m_tabs->count() ? startPage : 0);
  if (m_tabs->currentIndex() == 2) m_device->OnSetActive();
}

CQuonSabrConfiguration::~CQuonSabrConfiguration() {
  // Runs however the sheet was closed, after accept or reject has finished with the device model.
  if (m_quon) m_quon->SaveRegistry();
}

void CQuonSabrConfiguration::accept() {
  // The flag is shared with reject, so the page models are closed only once even if a second close
  // request arrives.
  if (!m_closed) {
    m_closed = true;
    m_settings.OnClose();
    m_boards.OnOK();
    // Needed only while the device page is showing; if the user had left it, the tab handler has
    // already done this.
    if (m_tabs->currentIndex() == 2) m_device->OnKillActive();
    m_device->OnOK();
  }
  QDialog::accept();
}

// Closes the settings page as accept does, but skips the boards page's OnOK and cancels the device
// page instead.
void CQuonSabrConfiguration::reject() {
  if (!m_closed) {
    m_closed = true;
    m_settings.OnClose();
    m_device->OnCancel();
  }
  QDialog::reject();
}

// Text that arrives while another page is showing is dropped, not kept for later.
void CQuonSabrConfiguration::OnTimecode(const std::string& text) {
  if (m_tabs->currentWidget() != m_timecodeWidget) return;
  m_timecode.SetSystemText(text);
  m_timecodeWidget->Refresh();
}

int MainFrameTimecodeSettings::GetTimecodeSource() const { return m_frame.GetTimecodeSource(); }
void MainFrameTimecodeSettings::SetTimecodeSource(int source) { m_frame.SetTimecodeSource(source); }
bool MainFrameTimecodeSettings::GetDropFrame() const { return m_frame.GetDropFrame(); }
void MainFrameTimecodeSettings::SetDropFrame(bool on) { m_frame.SetDropFrame(on); }
// Either source is enough: a timecode board on the frame, or a current board context in the active
// document's channel manager.
bool MainFrameTimecodeSettings::ExternalPossible() const {
  if (m_frame.GetTimecodeBoard() != nullptr) return true;
  CFrameBufferMgr* manager = ActiveChannelManager();
  return manager && manager->GetCurrentBoardContext() != nullptr;
}
void MainFrameTimecodeSettings::SyncTimecode() {
  if (CGL* quon = GL(1)) quon->VideoIOTimecodeSync();
}

bool RunHardwareConfiguration(QWidget* parent, CMainFrame& frame, SabrBoardConfig& config, int startPage) {
  CFrameBufferMgr* manager = ActiveChannelManager();
  CMfcglView* canvas = GetActiveCanvasView();
  CFrameBufferMgrSlots boardSlots(manager, [canvas] { return canvas && canvas->IsEditingOnOutput(); });
  MainFrameTimecodeSettings timecode(frame);
  auto* quon = dynamic_cast<CQuonHardware*>(GetQuonDevice());
  CQuonSabrConfiguration sheet("Hardware Configuration", config, boardSlots, quon, &timecode, parent, startPage);
  // The callback refers to the sheet on this stack frame, so it must be cleared after exec and
  // before the sheet is destroyed.
  frame.SetBoardConfigSheet([&sheet](const std::string& text) { sheet.OnTimecode(text); });
  const bool ok = sheet.exec() == QDialog::Accepted;
  frame.SetBoardConfigSheet({});
  return ok;
}

void InstallProgramHardware(MainWindow& window) {
  CMainFrame* frame = window.Model();
  if (frame == nullptr) return;
  MainWindow* w = &window;
  frame->Commands().runHardwareConfiguration = [w, frame](SabrBoardConfig& config, int startPage) {
    return RunHardwareConfiguration(w, *frame, config, startPage);
  };
  frame->Commands().boardPanelExists = [frame] { return frame->GetZirnPanel() != nullptr; };
  InstallProgramSqueezeBack(*frame);
  // The frame keeps this setting as an integer while the dialog works with a bool: any nonzero
  // value reads as on, and 1 or 0 is written back.
  g_leitchDialog = std::make_unique<LeitchAdvancedSettings>([frame] { return frame->GetReverseEfx() != 0; },
                                                          [frame](bool on) { frame->SetReverseEfx(on ? 1 : 0); });
  SetLeitchSettingsDialog(g_leitchDialog.get());
  // Tested once, at installation: the spline host is told of the panel only if the frame already
  // has it by then.
  if (CProgramSplineHost* spline = ProgramSplineHost(); spline && frame->GetZirnPanel())
    spline->SetZirnPanel({true, false, false, false});
}

void UninstallProgramHardware() {
  // The registered pointer is withdrawn before the dialog is freed, so nobody can fetch a deleted
  // one.
  SetLeitchSettingsDialog(nullptr);
  g_leitchDialog.reset();
  if (CProgramSplineHost* spline = ProgramSplineHost()) spline->ClearZirnPanel();
}

}  // namespace kesto
