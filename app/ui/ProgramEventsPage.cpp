/*
 * Connects the animation dialogs and pages to the running program. The pause dialog's host looks
 * up the active scene document on each call, while the events and animation pages work on the
 * document behind their own properties sheet. For the loop slot, a holder widget owns a bridge
 * that copies fields both ways: the sheet's reload listener loads them into the page, and the
 * page's reports write them back before the edit is passed on. The install functions at the end
 * register all this with the dialogs, the timeline and the sheet.
 */
#include "app/ui/ProgramEventsPage.h"

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "animation/AnimationDlg.h"
#include "animation/EventsPage.h"
#include "animation/PauseDlg.h"
#include "animation/TransitionDialogs.h"
#include "animation/ui/AnimationPageWidget.h"
#include "animation/ui/EventDialogViews.h"
#include "animation/ui/EventsPageWidget.h"
#include "app/KestoApp.h"
#include "app/CanvasLink.h"
#include "app/MainFrame.h"
#include "document/TimelineDoc.h"
#include "document/TimelineFrame.h"
#include "platform/Prompt.h"
#include "properties/ObjectPages.h"
#include "properties/StyleDoc.h"
#include "properties/StylePageModel.h"
#include "properties/StyleView.h"
#include "properties/ui/StyleViewWidget.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// Gives 0 when there is no application or main frame; callers here treat a rate that is not
// positive as unknown or pass it on.
float ProgramFrameRate() {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  return frame != nullptr ? float(frame->GetFramesPerSecond()) : 0.0f;
}

// The pause dialog over the active scene document.
class ProgramPauseHost : public IPauseDlgHost {
public:
  // The document is fetched on every call rather than kept, since another scene may become active
  // or the last one may close while the host stays installed.
  int32_t CurrentFrame() const override {
    CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
    return doc != nullptr ? doc->GetCurrentFrame() : 0;
  }
  float CurrentFrameRate() const override { return ProgramFrameRate(); }
  CSceneGraph* CurrentScene() const override {
    CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
    return doc != nullptr ? doc->GetSceneGraph() : nullptr;
  }
  // The null test matters: without a document CurrentScene() is null too, and a null scene would
  // otherwise count as the document's.
  bool IsDocumentScene(CSceneGraph* scene) const override { return scene != nullptr && scene == CurrentScene(); }
  void NotifyTiming() override {
    if (CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc()) doc->NotifyViews(nullptr, kHintTiming, nullptr);
  }
  // Command 32908 "Goto End of Animation" to the canvas.
  void GoToEnd() override {
    CKestoApp* app = GetKestoApp();
    CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
    if (ICanvasLink* canvas = frame != nullptr ? frame->GetCanvasView() : nullptr) canvas->RunCommand(kGoToEndCommand);
  }
  static constexpr int kGoToEndCommand = 32908;
};
ProgramPauseHost g_pauseHost;

// The events page over the sheet's loop data: the page's fields go into the loop data before each
// report, and come back from it whenever the sheet loads the page.
class EventsPageBridge : public IEventsPageHost {
public:
  // The bridge holds the loop data by reference but does not own it. The weak pointer from
  // Liveness() tells when the data has gone, so each use of m_data has to come after a check of
  // Alive().
  explicit EventsPageBridge(CLoopPropPage& data) : page(this), m_data(data), m_alive(data.Liveness()) {}

  CTimelineDoc* Document() const {
    CStyleView* view = Alive() ? m_data.Owner() : nullptr;
    return view != nullptr ? view->GetDocument().GetStyleSource() : nullptr;
  }
  bool Alive() const { return !m_alive.expired(); }
  CSceneGraph* Scene() const override {
    CTimelineDoc* doc = Document();
    return doc != nullptr ? doc->GetSceneGraph() : nullptr;
  }
  int32_t CurrentFrame() const override {
    CStyleView* view = Alive() ? m_data.Owner() : nullptr;
    return view != nullptr ? view->GetCurrentFrame() : 0;
  }
  CNode* CurrentNode() const override {
    CTimelineDoc* doc = Document();
    return doc != nullptr ? doc->GetCurrentNode() : nullptr;
  }
  void GoToFrame(int32_t frame) override {
    if (CStyleView* view = Alive() ? m_data.Owner() : nullptr) view->Host().MoveTimeDisplay(frame);
  }
  void SelectNode(CNode* node) override {
    CTimelineDoc* doc = Document();
    if (doc == nullptr || Scene() == nullptr) return;
    // The selection is made before the views are told, so a view that asks the scene for its
    // selection during the notification finds the new node.
    Scene()->Select(node);
    doc->NotifyViews(nullptr, kHintSelectNode, node);
  }
  void NotifyNodeAdded(CNode* node) override {
    if (CTimelineDoc* doc = Document()) doc->NotifyViews(nullptr, kHintNodeAdded, node);
  }
  // All fields are copied before Edit() runs, whichever control reported, so the edit sees the
  // page's complete state and not only the field named by the id.
  void Report(int32_t id) override {
    if (!Alive()) return;
    m_data.loopEnabled = page.loopEnabled;
    m_data.endless = page.endless;
    m_data.count = page.loops;
    m_data.start = page.startFrame;
    m_data.end = page.endFrame;
    m_data.pausePosition = page.pausePosition;
    // The page has no separate pause switch: position 0 means no pause, and Load() turns a
    // disabled pause back into 0.
    m_data.pauseEnabled = page.pausePosition != 0;
    m_data.pauseType = page.pauseType;
    // One timeout field serves two meanings. With type 3 and pauseGpi 5, both pauseTimeout and
    // type3Timeout become 5; with another type pauseTimeout takes the delay, and type3Timeout
    // keeps its earlier value so that Load() can still show it.
    m_data.pauseTimeout = page.pauseType == 3 ? page.pauseGpi : page.pauseDelay;
    if (page.pauseType == 3) m_data.type3Timeout = page.pauseGpi;
    m_data.Edit(id);
  }
  bool GetPauseEase(int32_t& kind, int32_t& length) const override {
    return Alive() && m_data.GetPauseEase(kind, length);
  }
  void SetPauseEase(int32_t kind, int32_t length) override {
    CStyleView* view = Alive() ? m_data.Owner() : nullptr;
    if (view == nullptr) return;
    // Kinds 3 to 6 are written to the pause key; any other kind resets its timing. The view takes
    // the length first and the kind second, the reverse of this method's order.
    if (kind >= 3 && kind <= 6)
      view->SetPauseKeyTiming(length, kind);
    else
      view->ResetPauseKeyTiming();
  }
  bool AskOkCancel(const std::string& question) override {
    return AskUser(question, "Kesto", MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
  }
  // The sheet loaded the loop data: the page shows it.
  void Load() {
    if (!Alive()) return;
    page.loopEnabled = m_data.loopEnabled;
    page.endless = m_data.endless;
    page.loops = m_data.count;
    page.startFrame = m_data.start;
    page.endFrame = m_data.end;
    // An enabled pause must not reach the page as 0, which would read as no pause, so a stored
    // position of 0 or less is shown as 1.
    page.pausePosition = m_data.pauseEnabled ? (m_data.pausePosition > 0 ? m_data.pausePosition : 1) : 0;
    page.pauseType = m_data.pauseType;
    page.pauseDelay = m_data.pauseTimeout;
    page.pauseGpi = m_data.pauseType == 3 ? m_data.pauseTimeout : m_data.type3Timeout;
    // An unknown rate leaves the page's last one in place instead of overwriting it with 0.
    if (const float rate = ProgramFrameRate(); rate > 0.0f) page.frameRate = rate;
    page.ShowFields();
  }

  CEventsPage page;

private:
  CLoopPropPage& m_data;
  std::weak_ptr<const int> m_alive;
};

// Owns the bridge; the page widget goes first, while the page it shows still exists.
class EventsPageHolder : public QWidget {
public:
  explicit EventsPageHolder(CLoopPropPage& data) : m_bridge(std::make_unique<EventsPageBridge>(data)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The page is filled before its widget is built, so the widget starts out over the sheet's
    // current values.
    m_bridge->Load();
    m_widget = new EventsPageWidget(m_bridge->page);
    layout->addWidget(m_widget);
    m_data = &data;
    // The listener captures this holder, so it must be taken off the data before the holder goes.
    data.SetReloadListener([this] { m_bridge->Load(); });
  }
  ~EventsPageHolder() override {
    // The raw pointer is used only while the loop data still lives; if the sheet destroyed it
    // first, there is no listener left to remove.
    if (m_bridge->Alive()) m_data->SetReloadListener({});
    // Deleted by hand because members are destroyed before the QWidget base deletes its children:
    // left to Qt, the widget would outlive the bridge and the page it refers to.
    delete m_widget;
  }

private:
  std::unique_ptr<EventsPageBridge> m_bridge;
  EventsPageWidget* m_widget = nullptr;
  CLoopPropPage* m_data = nullptr;
};

// The sheet's animation page: the page model over the view's scene document.
class ProgramAnimationPage : public CStylePageModel, public IAnimationPageHost {
public:
  // The model receives this object as its host while it is still being constructed; the document
  // is reached through the owner at each call and never stored.
  explicit ProgramAnimationPage(CStyleView& owner) : CStylePageModel(StylePage::Animation, &owner), model(this) {}
  CTimelineDoc* Document() const { return Owner() != nullptr ? Owner()->GetDocument().GetStyleSource() : nullptr; }
  CSceneGraph* Scene() const override { return Document() != nullptr ? Document()->GetSceneGraph() : nullptr; }
  CNode* CurrentNode() const override { return Document() != nullptr ? Document()->GetCurrentNode() : nullptr; }
  // The canvas's rate once its raster told one, else the main frame's.
  float FrameRate() const override { return canvasRate > 0.0f ? canvasRate : ProgramFrameRate(); }
  void NotifyTiming(CNode* node) override {
    if (CTimelineDoc* doc = Document()) doc->NotifyViews(nullptr, kHintTiming, node);
  }
  void RedrawCanvas() override {
    if (CTimelineDoc* doc = Document()) doc->NotifyViews(nullptr, kHintContent, CurrentNode());
  }
  CAnimationDlg model;
  float canvasRate = 0.0f;
};

// The timeline's transition commands add and rename through the transition dialogs' models.
void InstallTransitionDialogs() {
  // Static because the timeline is given its address and may use it long after this function
  // returns.
  static CAddTransitionRunner runner;
  SetTimelineTransitionDialogs(&runner, &CAddTransitionRunner::AskRename);
}

}  // namespace

// Switching off clears each hook with null, so nothing keeps pointing at the host or the runners
// afterwards.
void InstallProgramEventDialogs(bool on) {
  if (on) {
    SetPauseDlgHost(&g_pauseHost);
    InstallEventDialogViews();
    InstallTransitionDialogs();
    InstallProgramClockPage(true);
    SetTimelineTransitionHotkeyEditor(&RunEventHotkeyDialog);
  } else {
    InstallProgramClockPage(false);
    SetPauseDlgHost(nullptr);
    SetPauseDialogRunner(nullptr);
    SetAddEventDialogRunner(nullptr);
    SetEventHotkeyDialogRunner(nullptr);
    SetTimelineTransitionDialogs(nullptr, nullptr);
    SetTimelineTransitionHotkeyEditor(nullptr);
  }
}

void SetAnimationPageFrameRate(float rate) {
  CKestoApp* app = GetKestoApp();
  CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
  auto* sheet = frame != nullptr ? static_cast<CStyleView*>(frame->GetStyleView()) : nullptr;
  // The cast also covers a missing page: null stays null, and the rate is then dropped, not kept
  // for a page made later.
  auto* page = sheet != nullptr ? dynamic_cast<ProgramAnimationPage*>(sheet->GetPage(StylePage::Animation)) : nullptr;
  if (page == nullptr) return;
  // Taken at the page's next refresh: the nodes it lists may belong to a scene that has gone.
  page->canvasRate = rate;
  // Both copies are set: canvasRate answers FrameRate(), the model's own field is what it holds
  // between refreshes. A rate of 0 makes FrameRate() fall back to the main frame's.
  page->model.frameRate = rate;
}

void InstallEventsPageWidget() {
  InstallClockPageWidget();
  SetStylePageMaker(StylePage::Animation, [](StylePage, CStyleView& owner) -> std::unique_ptr<IStylePage> {
    return std::make_unique<ProgramAnimationPage>(owner);
  });
  SetStylePageWidgetMaker(StylePage::Animation, [](IStylePage& page) -> QWidget* {
    // The widget shows the model inside this page class, so a page from another maker gets no
    // widget.
    auto* model = dynamic_cast<ProgramAnimationPage*>(&page);
    return model != nullptr ? new AnimationPageWidget(model->model) : nullptr;
  });
  // Only the widget of the loop page is replaced; its data object remains the sheet's own, which
  // the holder attaches to.
  SetStylePageWidgetMaker(StylePage::Loop, [](IStylePage& page) -> QWidget* {
    auto* data = dynamic_cast<CLoopPropPage*>(&page);
    return data != nullptr ? new EventsPageHolder(*data) : nullptr;
  });
}

}  // namespace kesto
