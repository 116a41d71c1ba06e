// The clock/timer page in the running program: the one shared page of the properties sheet over the
// active scene document, its canvas channel and the channel's clock list.

#include <QCoreApplication>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "animation/ClockTimer.h"
#include "animation/ClockTimerDlg.h"
#include "animation/ClockTimerMgr.h"
#include "animation/ui/ClockTimerPageWidget.h"
#include "app/ui/SceneReadSteps.h"
#include "app/ui/ProgramEventsPage.h"
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "properties/StylePage.h"
#include "scene/SceneRecord.h"
#include "properties/StylePageModel.h"
#include "properties/ui/StyleViewWidget.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// Asks for the active scene document at every use, so the page follows whichever scene is active.
// Without a document the queries give null or false and the commands do nothing.
class ProgramClockHost : public IClockTimerPageHost {
public:
  static CTimelineDoc* Doc() { return CTimelineDoc::GetActiveSceneDoc(); }
  CSceneGraph* CanvasScene() const override { return Doc() != nullptr ? Doc()->GetSceneGraph() : nullptr; }
  // Prefers the scene of the document's current channel and falls back to the canvas scene when
  // there is no channel or it holds none.
  CSceneGraph* ChannelScene() const override {
    CFrameBuffer* channel = Doc() != nullptr ? Doc()->GetCurrentChannel() : nullptr;
    CSceneGraph* scene = channel != nullptr ? channel->GetSceneGraph() : nullptr;
    return scene != nullptr ? scene : CanvasScene();
  }
  // The scene argument is ignored: the clocks go to the list of the document's current channel.
  // The shared pointer keeps that list alive while the new node list is published.
  void PublishClocks(CSceneGraph*, std::vector<CNode*> clocks) override {
    CFrameBuffer* channel = Doc() != nullptr ? Doc()->GetCurrentChannel() : nullptr;
    if (channel == nullptr) return;
    if (std::shared_ptr<CClockTimerList> list = ClockTimerListOf(channel))
      list->Publish(std::make_unique<ClockNodeList>(std::move(clocks)));
  }
  CNode* CurrentNode() const override { return Doc() != nullptr ? Doc()->GetCurrentNode() : nullptr; }
  bool IsLive(CSceneGraph* scene) const override { return scene != nullptr && scene->IsOutputLive(); }
  void MakeCurrent(CNode* node) override {
    if (Doc() != nullptr) Doc()->SetCurrentNode(node, nullptr);
  }
  void SelectNode(CNode* node) override {
    if (Doc() == nullptr) return;
    Doc()->SelectNode(node, true, false, false, nullptr);
    Doc()->NotifyViews(nullptr, kHintSelectNode, node);
  }
  // The canvas inserts the clock at its caret, as its insert commands do; its clocks take the page's
  // bindings as their defaults.
  CNode* InsertClock(int kind) override {
    // The cast covers both a document without a canvas view and a view of another kind; either way
    // no clock is inserted and null is returned.
    CMfcglView* canvas = Doc() != nullptr ? dynamic_cast<CMfcglView*>(Doc()->FindCanvasView()) : nullptr;
    return canvas != nullptr ? canvas->InsertObject(kind) : nullptr;
  }
  // Works through the document's selection, as that is what gets deleted. The two flags swap after
  // the first node, so the first starts a new selection and the rest join it. An empty list must
  // return early, or whatever is selected already would be deleted.
  void DeleteNodes(const std::vector<CNode*>& nodes) override {
    if (Doc() == nullptr || nodes.empty()) return;
    bool first = true;
    for (CNode* node : nodes) {
      Doc()->SelectNode(node, first, !first, false, nullptr);
      first = false;
    }
    Doc()->DeleteSelectedNodes(false);
  }
  void RedrawCanvas() override {
    if (Doc() != nullptr) Doc()->NotifyViews(nullptr, kHintContent, CurrentNode());
  }
  // On false the font and effects passed in are left untouched.
  bool CurrentStyle(LOGFONTA& font, EFFPAR& effects) const override {
    if (Doc() == nullptr) return false;
    font = Doc()->GetStyleFont();
    effects = Doc()->GetStyleEffects();
    return true;
  }
};

// The sheet's shared clock page: the page model with its program host.
class ProgramClockTimerPage : public CStylePageModel {
public:
  // The model receives the host's address, so the host must stay declared before it: members are
  // built in that order and destroyed in reverse, which keeps the host alive for the model's whole
  // life.
  ProgramClockTimerPage() : CStylePageModel(StylePage::ClockTimer, nullptr), model(&host) {}
  ProgramClockHost host;
  CClockTimerDlg model;
};

// A shared page of another type fails the cast and reads as no page, so callers have just null to
// test.
ProgramClockTimerPage* SharedPage(bool create) {
  return dynamic_cast<ProgramClockTimerPage*>(GetSharedClockTimerDialog(create));
}

// Owns nothing: the shared page outlives the sheet's widgets (the properties window deletes its frame
// before it frees the page).
class ClockPageHolder : public QWidget {
public:
  // The layout makes the new widget a child of this holder, which deletes it. The widget works on
  // the page's model by reference, so the page must outlive the holder.
  explicit ClockPageHolder(ProgramClockTimerPage& page) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ClockTimerPageWidget(page.model));
  }
};

// While the page exists a read holds the current channel's clock renderer (its thread stays off the
// half-read nodes), and the page's list is refreshed as the hold goes. The page's bindings travel with
// the message files (TellProgramClockPage).
class ClockSceneHooks : public ISceneReadHooks {
public:
  // Without a page the hold is not even tried, and false is returned.
  bool HoldClockRenderer() override { return SharedPage(false) != nullptr && HoldCurrentClockRenderer(); }
  // The list is refilled before the renderer is let go; the other way round it could run on the
  // list from before the read.
  void ReleaseClockRenderer() override {
    UpdateProgramClockList(true);
    ReleaseCurrentClockRenderer();
  }
  void SetUpCamera(CSceneGraph& scene) override { SetUpReadCamera(scene); }
  void CheckVideoInput(CSceneGraph& scene) override { CheckReadVideoInput(scene); }
};
// Static, because SetSceneReadHooks is given its bare address and the hooks must remain valid
// until they are taken out.
ClockSceneHooks g_sceneHooks;
std::function<bool(IStylePage& page)> g_activator;

}  // namespace

// Switching off removes the read hooks and the page maker; the dialog views and the widget maker
// are not reset here.
void InstallProgramClockPage(bool on) {
  if (!on) {
    SetSceneReadHooks(nullptr);
    SetClockTimerDialogMaker({});
    return;
  }
  SetSceneReadHooks(&g_sceneHooks);
  SetClockTimerDialogMaker([]() -> std::unique_ptr<IStylePage> { return std::make_unique<ProgramClockTimerPage>(); });
  InstallClockPageDialogViews();
}

// A page that was not made by this program's maker gets no widget.
void InstallClockPageWidget() {
  SetStylePageWidgetMaker(StylePage::ClockTimer, [](IStylePage& page) -> QWidget* {
    auto* model = dynamic_cast<ProgramClockTimerPage*>(&page);
    return model != nullptr ? new ClockPageHolder(*model) : nullptr;
  });
}

// Creates the page if need be, since the file is read into its model. Hot keys are installed only
// after a successful read.
bool ReadClockTimerFileWithPage(const std::string& path) {
  ProgramClockTimerPage* page = SharedPage(true);
  if (page == nullptr) return false;
  const bool read = page->model.RecallClocks(path);
  if (read) page->model.InstallHotKeys();
  return read;
}

void UpdateProgramClockList(bool refill) {
  if (ProgramClockTimerPage* page = SharedPage(false)) page->model.UpdateClockTimerList(refill);
}

// Points into the shared page's model, so it must not be kept beyond the life of the page.
ClockBindings* ProgramClockBindings() {
  ProgramClockTimerPage* page = SharedPage(true);
  return page != nullptr ? &page->model.Bindings() : nullptr;
}

void TellProgramClockPage(CSceneGraph& scene, bool saving) {
  // The page belongs to the interface thread; scenes read elsewhere leave it alone.
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread()) return;
  ProgramClockTimerPage* page = SharedPage(false);
  if (page == nullptr) return;
  page->model.SaveBindings(scene, saving);
  // Only reading a scene that holds a clock element installs the hot keys; saving never does.
  if (!saving && scene.HasClockElement()) page->model.InstallHotKeys();
}

// The untyped pointer is the page's CClockTimerDlg model, not the page itself, so it must be cast
// back to exactly that type.
void* ProgramClockPage(bool create) {
  ProgramClockTimerPage* page = SharedPage(create);
  return page != nullptr ? &page->model : nullptr;
}

void ApplyStyleToProgramClock() {
  if (ProgramClockTimerPage* page = SharedPage(false)) page->model.ApplyStyleToClock(true);
}

bool ApplyProgramClockStyle() {
  ProgramClockTimerPage* page = SharedPage(true);
  if (page == nullptr) return false;
  // A style already applied is not applied again. Otherwise the page is activated first; the
  // result of that is ignored, so the style is applied and true returned even when no activator is
  // set.
  if (!page->model.StyleApplied()) {
    ActivateProgramClockPage();
    page->model.ApplyStyleToClock(true);
  }
  return true;
}

// With no element given and more than one entry on the page, the action goes to all clocks through
// the model. An action for a given element, or with one entry or none, goes to CClockTimer
// directly.
void RunProgramClockAction(int action, void* element) {
  ProgramClockTimerPage* page = element == nullptr ? SharedPage(false) : nullptr;
  if (page != nullptr && page->model.Entries().size() > 1) {
    page->model.ExecuteAction(action, CClockTimerDlg::kAllMarker);
    return;
  }
  CClockTimer::RunAction(action, element);
}

// Returns how many actions were started: if two of the page's bindings match the input and the
// board's own clocks report one more, the result is 3.
int RunProgramBoardGpiActions(int gpi) {
  int run = 0;
  if (ProgramClockTimerPage* page = SharedPage(false)) {
    for (int action = 0; action < kClockActionCount; ++action) {
      const auto& binding = page->model.Bindings()[size_t(action)];
      // Passes over actions that are unbound, bound to another input or without an event.
      if (!binding || binding->m_gpi != gpi || binding->m_gpiEvent == nullptr) continue;
      RunProgramClockAction(action, nullptr);
      ++run;
    }
  }
  return run + CClockTimer::RunBoardGpiActions(gpi);
}

// An empty function takes the activator out again; ActivateProgramClockPage then returns false.
void SetClockPageActivator(std::function<bool(IStylePage& page)> activate) { g_activator = std::move(activate); }

bool ActivateProgramClockPage() {
  ProgramClockTimerPage* page = SharedPage(false);
  return page != nullptr && g_activator && g_activator(*page);
}

}  // namespace kesto
