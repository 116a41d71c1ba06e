/*
 * Connects the squeezeback managers, the panel and the quick keys to the running program. Small
 * host objects, kept for the life of the process, answer what these ask: the current frame,
 * message reads, GPI assignments, the designer. InstallProgramSqueezeBack gives the main frame its
 * functions for loading a squeezeback message, making the quick keys and playing effect codes. The
 * Zirn panel is looked up afresh through the application and its main frame, so a call made before
 * it exists does nothing or reports failure. StartProgramBoards applies the board configuration
 * and then shows the quick keys if the hardware is there.
 */
#include "app/ui/ProgramSqueezeBack.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "canvas/ui/CanvasWidget.h"
#include "app/ui/MainWindow.h"
#include "app/ui/TimeWindowGlue.h"
#include "animation/GpiPin.h"
#include "control/DialogSabrGpioMgr.h"
#include "devices/squeezeback/ui/DialogSabrFSQKwikTool.h"
#include "devices/squeezeback/ui/DialogSabrSqueezeBack.h"
#include "devices/squeezeback/ui/SqueezeBackWidgets.h"
#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/SqueezeBackSettings.h"
#include "boards/zirn/ZirnPanel.h"
#include "canvas/MfcglView.h"
#include "devices/squeezeback/SqueezeBackMgr.h"
#include "document/TimelineDoc.h"
#include "platform/Prompt.h"
#include "playout/FrameBufferMgr.h"

#include <cstdio>
#include <filesystem>

namespace kesto {
namespace {

// The managers' reach into the program: the active canvas view and the operator.
class ProgramSqueezeView : public ISqueezeBackView {
public:
  // Asked from play threads too: the canvas is looked at while its document holds it.
  bool CurrentFrame(int32_t* frame) const override {
    // The frame is written inside the callback alone, so the caller must look at the result before
    // using the number.
    return InspectActiveCanvasView([&](const CMfcglView& canvas) { *frame = canvas.GetCurrentFrame(); });
  }
  bool IsEditingOnOutput() const override {
    // Stays false when no canvas could be looked at, which reads as not editing on the output.
    bool editing = false;
    InspectActiveCanvasView([&](const CMfcglView& canvas) { editing = canvas.IsEditingOnOutput(); });
    return editing;
  }
  // A play thread never waits on a box: the user-interface thread asks the operator later.
  void ReportSendError(const std::string& text) override {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
      AskUser(text, "", MB_OK | MB_ICONERROR);
      return;
    }
    // The text is captured by copy because the queued call runs after this method has returned and
    // the caller's string may be gone.
    QMetaObject::invokeMethod(app, [text] { AskUser(text, "", MB_OK | MB_ICONERROR); }, Qt::QueuedConnection);
  }
};

ProgramSqueezeView g_view;

// One channel on a squeeze board is enough. Channels of other classes fail the cast and are passed
// over, and without an active scene document or a channel manager the answer is false.
bool HasSqueezeBoardChannel() {
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  CFrameBufferMgr* manager = doc ? doc->GetChannelManager() : nullptr;
  if (manager == nullptr) return false;
  for (const auto& channel : manager->GetChannels(false))
    if (const auto* tarq = dynamic_cast<const CFrameBufferTarq*>(channel.get()); tarq && tarq->IsSqueezeBackBoard())
      return true;
  return false;
}

CMainFrame* Frame() {
  CKestoApp* app = GetKestoApp();
  return app != nullptr ? app->GetMainFrame() : nullptr;
}

CZirnPanel* Zirn() {
  CMainFrame* frame = Frame();
  return frame != nullptr ? frame->GetZirnPanel() : nullptr;
}

MainWindow* ProgramMainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = dynamic_cast<MainWindow*>(widget)) return window;
  return nullptr;
}

// The panel's reach into the program: the GPI manager, the message reads and saves, the designer.
class PanelHost : public ISqueezePanelHost {
public:
  bool HasGpiManager() override { return GpiManager() != nullptr; }
  bool AssignSqueezeGpi(int gpi) override {
    CDialogSabrGpioMgr* manager = GpiManager();
    return manager != nullptr && manager->AssignGPI(kGpiSqueezeback, gpi, nullptr, false);
  }
  // A name takes precedence: it is read with -1 as its number, and the number and slot are
  // ignored. Without a name the numbered message is read into the active scene document and
  // transferred, on the slot's channel if one is given.
  void ReadMessage(const std::string& name, int number, int slot) override {
    CMainFrame* frame = Frame();
    if (frame == nullptr) return;
    if (!name.empty()) {
      frame->OnReadMessage(-1, std::make_unique<std::string>(name));
      return;
    }
    CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
    if (doc == nullptr) return;
    doc->SetMessageNumber(number);
    const int32_t previous = doc->GetCurrentChannelNumber();
    // Slots count from 0 and channels from 1: slot 2 means channel 3. A negative slot, or one
    // whose channel is already active, causes no switch and so nothing to put back.
    const bool switched = slot >= 0 && previous != slot + 1;
    if (switched) doc->SetActiveChannel(slot + 1, 1);
    frame->OnReadMessage(number, nullptr);
    if (CMfcglView* canvas = GetActiveCanvasView()) canvas->OnCmdMsg(CMfcglView::kCmdTransfer, CN_COMMAND, nullptr);
    // Put back only after the transfer command, which has to run while the slot's channel is the
    // active one.
    if (switched) doc->SetActiveChannel(previous, 1);
  }
  // Number 42 gives 00000042.kst in the messages folder. A negative number or a missing folder
  // gives an empty path.
  std::string NumberedMessagePath(int number) override {
    CMainFrame* frame = Frame();
    if (frame == nullptr || number < 0) return {};
    std::string folder = frame->GetMessagesDirectory();
    if (folder.empty()) return {};
    char name[16];
    // The width is a minimum: a ten-digit number with its ending and the terminator takes 15 of
    // the 16 bytes.
    std::snprintf(name, sizeof name, "%08d.kst", number);
    return (std::filesystem::path(folder) / name).string();
  }
  bool ConfirmSaveTarget(const std::string& path) override {
    std::error_code error;
    // The overload with an error code is used so that a file-system error does not throw out of
    // the panel.
    if (!std::filesystem::exists(path, error)) return true;
    return AskUser(path + " already exists.\nDo you want to replace it?", "", MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
  void SaveFsqSettings(bool background, bool graphicPlane, bool graphicOnTop) override {
    CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
    CFrameBufferMgr* manager = doc != nullptr ? doc->GetChannelManager() : nullptr;
    if (manager == nullptr) return;
    const auto channel = manager->FindChannelByBoard(manager->NextChannelNumberForBoard(-1));
    const FsqBoardSettings settings{background, graphicPlane, graphicOnTop};
    // The settings are handed over by address and live just for this call. A channel that is
    // missing or on another kind of board fails the cast and nothing is saved.
    if (auto* tarq = dynamic_cast<CFrameBufferTarq*>(channel.get())) tarq->SerializeFsqSettings(true, &settings);
  }
  bool RunDesigner(CDialogSabrSqueezeBackDesigner& designer) override {
    // The modal box open at this moment becomes the parent, so that the designer comes up over the
    // panel and not behind it.
    return RunSqueezeBackDesigner(designer, QApplication::activeModalWidget());
  }

private:
  // Null when there is no main frame or when its GPI manager is of another class; HasGpiManager
  // and AssignSqueezeGpi then both answer false.
  static CDialogSabrGpioMgr* GpiManager() {
    CMainFrame* frame = Frame();
    return frame != nullptr ? dynamic_cast<CDialogSabrGpioMgr*>(frame->GetGpiManager()) : nullptr;
  }
};

class KwikHost : public ISqueezeKwikHost {
public:
  void FocusCanvasView() override {
    MainWindow* window = ProgramMainWindow();
    if (window != nullptr && window->CanvasWindow() != nullptr) window->CanvasWindow()->setFocus();
  }
  // As the main window's menu command, posted so the tool's click returns first.
  void OpenSqueezeBackPanel() override {
    MainWindow* window = ProgramMainWindow();
    if (window == nullptr) return;
    // The action is found by the command number stored as its data, so a changed or translated
    // menu title does not matter.
    for (QAction* action : window->actions())
      if (action->data().toUInt() == CMfcglView::kCmdSqueezeBackPanel) {
        QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
        return;
      }
  }
};

constexpr const char* kQuickKeysPlace = "Squeeze Quick Keys";
PanelHost g_panelHost;
KwikHost g_kwikHost;

}  // namespace

bool HasProgramSqueezeBackPanel() { return Zirn() != nullptr; }

ISqueezePanelHost& ProgramSqueezePanelHost() { return g_panelHost; }

void RunProgramSqueezeBackPanel() {
  CZirnPanel* zirn = Zirn();
  if (zirn == nullptr) return;
  // The panel object lives on this stack frame and has to last as long as the modal run that uses
  // it.
  CDialogSabrSqueezeBack panel(zirn, &g_panelHost);
  RunSqueezeBackPanel(panel, QApplication::activeWindow());
}

// An open panel takes the trigger alone, with both message parameters. The quick keys get it only
// when no panel is open, and they receive just the GPI number.
void TriggerProgramSqueezeBackGpi(int gpi, WPARAM wParam, LPARAM lParam) {
  CZirnPanel* zirn = Zirn();
  if (zirn == nullptr) return;
  if (ISqueezeBackPanel* panel = zirn->SqueezeBackPanel()) {
    panel->OnGPITrigger(gpi, wParam, lParam);
    return;
  }
  if (ISqueezeQuickKeys* keys = zirn->SqueezeQuickKeys()) keys->OnGpiTriggered(gpi);
}

// The effect code function calls through Zirn() and the quick keys without testing them again, so
// this answer must go on covering both pointers.
bool HasProgramSqueezeBackPlayer() {
  CZirnPanel* zirn = Zirn();
  return zirn != nullptr && MainSqueezer() != nullptr && zirn->SqueezeQuickKeys() != nullptr;
}

std::unique_ptr<ISqueezeBackMgr> MakeProgramSqueezeBackMgr() {
  // The view is a file-wide object, so the pointer stays good however long a document keeps its
  // manager.
  return std::make_unique<CSqueezeBackMgr>(nullptr, nullptr, &g_view, MainSqueezer());
}

// No Zirn panel gives NoWriter, which is kept apart from Failed: there the panel exists, but
// collecting the settings or writing the file did not succeed.
RecordOutcome RecordSqueezeBackSettings(CMainFrame* frame, const std::string& path) {
  CZirnPanel* panel = frame != nullptr ? frame->GetZirnPanel() : nullptr;
  if (panel == nullptr) return RecordOutcome::NoWriter;
  SqueezeBackSettingsSet set;
  if (!panel->CollectSqueezeSettings(set)) return RecordOutcome::Failed;
  return WriteSqueezeBackMessage(path, set) ? RecordOutcome::Written : RecordOutcome::Failed;
}

void InstallProgramSqueezeBack(CMainFrame& frame) {
  // The loader keeps this pointer after the function returns, so the main frame must outlive the
  // function stored in its message services.
  CMainFrame* f = &frame;
  frame.Messages().loadSqueezebackFile = [f](const std::string& path) {
    CZirnPanel* panel = f->GetZirnPanel();
    if (panel == nullptr) return -1;
    // Through a panel without a window: the settings stored, the quick keys reloaded and shown.
    CDialogSabrSqueezeBack holder(panel, &g_panelHost);
    return holder.LoadSqueezeMessage(path) == 0 ? 0 : -1;
  };
  // The quick keys, placed where the main frame keeps "Squeeze Quick Keys".
  frame.Messages().makeSqueezeQuickKeys = [](CZirnPanel& zirn) {
    SqueezeToolPlacement placement{[](QWidget& window) { RestoreWindowPlacement(kQuickKeysPlace, window); },
                                   [](const QWidget& window) { SaveWindowPlacement(kQuickKeysPlace, window); }};
    return MakeSqueezeKwikTool(zirn, &g_kwikHost, std::move(placement));
  };
  // Effect codes 11 to 30 of a play request go to the quick keys when the squeezer is there.
  frame.Messages().playSqueezebackEffect = [](int32_t code) -> std::optional<bool> {
    // An empty result says that there is no player for the code; true or false is the quick keys'
    // own answer.
    if (!HasProgramSqueezeBackPlayer()) return std::nullopt;
    return Zirn()->SqueezeQuickKeys()->RunEffectCode(code);
  };
  // Quick keys are tried at once as well. If the squeezer or a squeeze board channel is not there
  // yet, nothing is shown and StartProgramBoards tries again.
  StartProgramSqueezeQuickKeys();
}

void StartProgramSqueezeQuickKeys() {
  CZirnPanel* panel = Zirn();
  // Quick keys that exist already are left alone, which lets this be called from both the
  // installation and the start-up.
  if (panel == nullptr || panel->SqueezeQuickKeys() != nullptr) return;
  if (MainSqueezer() != nullptr && HasSqueezeBoardChannel()) panel->ShowSqueezeQuickKeys(true);
}

void StartProgramBoards() {
  // The stored board configuration reaches the boards of the first document's channels.
  if (CZirnPanel* panel = Zirn()) panel->InitializeSabrBoards();
  StartProgramSqueezeQuickKeys();
}

}  // namespace kesto
