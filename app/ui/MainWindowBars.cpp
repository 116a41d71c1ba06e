// The main window's bars and boxes: the owner-drawn status bar over the frame's CKestoStatusBar, the
// seven toolbars, the warning box of message 1182 and the modeless "Message Reading Error" box.

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QThread>

#include "app/KestoApp.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramFontBar.h"
#include "properties/FontDlgBar.h"
#include "properties/ui/FontDlgBarWidget.h"
#include "app/ui/ShellBars.h"
#include "app/ui/ShellBoxes.h"
#include "app/ui/SceneSession.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/ChildFrameWidget.h"
#include "scripting/PluginEvents.h"

namespace kesto {

void MainWindow::BuildStatusBar() {
  m_ownStatusBar = std::make_unique<CKestoStatusBar>();
  MainStatusPanes(*m_ownStatusBar).Setup(true);
  m_statusBar = new KestoStatusBarWidget(*m_ownStatusBar, this);
  setStatusBar(m_statusBar);
}

QToolBar* MainWindow::Toolbar(UINT id) const { return m_toolbars ? m_toolbars->Bar(id) : nullptr; }

void MainWindow::BuildToolbars() {
  CKestoApp* app = GetKestoApp();
  const bool serverMode = app != nullptr && app->IsServerMode();
  m_toolbars = std::make_unique<MainToolbarSet>(BuildMainToolbars(this, serverMode, [this](const ToolButton& button) {
    if (QAction* existing = CommandAction(button.command)) return existing;
    const bool checkable = button.style == TBSTYLE_CHECK || button.style == TBSTYLE_CHECKGROUP;
    return AddCommand(nullptr, QString::fromStdString(button.tooltip), button.command, {}, checkable);
  }));
  m_standardTools = Toolbar(kStandardToolsId);
  m_velmarTools = Toolbar(kVelmarToolsId);
  if (m_palettes && !m_fontBar) m_fontBar = std::make_unique<ProgramFontBar>(*this);
  if (m_fontBar) m_toolbars->bars[kFontDlgBarId] = m_fontBar->Widget();
  if (m_fontBar) {
    // A translated palette changes the CAL colours the bar's swatches show.
    CMfcglView::s_onMorventSwatch = [bar = m_fontBar.get()](int which, int slot) {
      bar->Model().UpdatePaletteCombos(which, slot + 1, true, false);
    };
  }
}

void MainWindow::SaveBars() {
  if (!m_toolbars) return;
  SaveToolbarLayout(*m_toolbars, this);
  if (m_canvasFrame != nullptr) m_canvasFrame->SaveBarState(CChildFrame::kBarStateName);
  if (m_model == nullptr) return;
  auto* html = qobject_cast<CHTMLToolBar*>(Toolbar(kHtmlBrowseToolsId));
  if (html != nullptr && html->Combo() != nullptr) m_model->SetBrowseUrls(html->Urls());
}

// The frame's model takes the bar and the warnings over.
void MainWindow::LinkBars() {
  if (m_statusBar != nullptr) m_statusBar->SetModel(m_model != nullptr ? m_model->GetStatusBar() : *m_ownStatusBar);
  // A box keeps the canvas's context usable: current again afterwards when it was before (the canvas
  // lives on this window's thread, so only boxes of that thread look at it).
  MessageBoxServices& boxes = GetMessageBoxPath().Services();
  boxes.canvasContextCurrent = [this] {
    CMfcglView* view = QThread::currentThread() == thread() && m_session ? m_session->Canvas() : nullptr;
    return view != nullptr && view->IsContextCurrent();
  };
  boxes.makeCanvasContextCurrent = [this] {
    CMfcglView* view = QThread::currentThread() == thread() && m_session ? m_session->Canvas() : nullptr;
    if (view != nullptr) view->MakeContextCurrent(true);
  };
  if (m_model == nullptr) return;
  CMainFrame* frame = m_model;
  frame->statusBarVisible = [this] { return m_statusBar != nullptr && !m_statusBar->isHidden(); };
  frame->runWarningBox = [this, frame](CWarningAllDialog& box) {
    return WarningAllDialogView::Run(box, this, GetModalSuppressor().GetModalSuppressorState() != 0,
                                     [frame](const std::string& text, COLORREF colour) {
                                       frame->SetStatusPaneText(0, text, int(colour));
                                     });
  };
  MessageWarning::Hooks hooks;
  hooks.announce = [](int kind, const std::string& text) { FireKestoStatus(kind, text); };
  if (CKestoApp* app = GetKestoApp()) hooks.logger = &app->GetLogger();
  hooks.create = [this, frame](const std::string& text) {
    // Over the canvas's frame unless it is minimised, else over the main window.
    QWidget* parent = this;
    if (m_canvasFrame != nullptr && !m_canvasFrame->isMinimized()) parent = m_canvasFrame;
    auto* dialog = new MsgWarningDialogView(QString::fromStdString(text), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, frame, dialog] {
      if (m_messageWarning == dialog) {
        m_messageWarning = nullptr;
        frame->Warnings().Closed();
      }
    });
    m_messageWarning = dialog;
    dialog->adjustSize();
    dialog->move(parent->mapToGlobal(parent->rect().center()) - dialog->rect().center());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->setFocus();
    return true;
  };
  hooks.destroy = [this] {
    MsgWarningDialogView* dialog = m_messageWarning;
    m_messageWarning = nullptr;
    if (dialog != nullptr) dialog->close();
  };
  frame->Warnings() = MessageWarning(std::move(hooks));
}

}  // namespace kesto
