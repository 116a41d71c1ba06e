/*
 * Connects the effects page's logic to its window and to the rest of the program.
 * InstallEffectsPages registers two makers: one builds a page that owns its program host, the
 * other builds the widget over that page and gives the host a guarded pointer to it. Operator
 * input goes from the widget to the page, and the page calls back through onRefresh to have the
 * lists and buttons refilled. Settings panes are made by the host inside the widget's pane area,
 * so they need that widget to exist first. The image panes' undo host, the pane repaint function
 * and the list of live pages are shared by all pages.
 */
#include "properties/ui/EffectsPropPageWidget.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "document/undo/UndoImageEffect.h"
#include "effects/ImageEffect.h"
#include "effects/ImageEffectDlg.h"
#include "effects/ui/ImageEffectDlgView.h"
#include "elements/2DObjectPrimitive.h"
#include "gl_resources/effects/ColorShiftShader.h"
#include "gl_resources/effects/EdgeRays.h"
#include "gl_resources/effects/SketchEffect.h"
#include "gl_resources/effects/ui/ObjectEffectDialogs.h"
#include "outside/velmar2dcg/Dib.h"
#include "properties/EffectsPropPage.h"
#include "properties/StyleDoc.h"
#include "properties/StyleView.h"
#include "properties/ui/EffectSettingsDlgWidgets.h"
#include "properties/ui/StyleViewWidget.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/AnimParam.h"
#include "text2d/EmbeddedMedia.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// The settings dialog of an object effect: the colour-shift, edge-rays and shadow-caster panes of this
// folder, the others from the GL resources' dialogs.
QWidget* MakeObjectPaneWidget(CObjectEffect* effect, QWidget* parent) {
  // The effect's dynamic type picks the pane. The caller gets a raw pointer in each case, hence
  // the release(); WidgetPane deletes it, or the Qt parent does if it goes first.
  if (auto* rays = dynamic_cast<gl::CEdgeRays*>(effect)) return new EdgeRaysDlgWidget(rays, parent);
  if (auto* shift = dynamic_cast<gl::CColorShiftShader*>(effect)) return new ColorShiftDlgWidget(shift, parent);
  if (auto* caster = dynamic_cast<gl::CStencilShadowCaster*>(effect)) return new StencilShadowCastDlgWidget(caster, parent);
  return gl::MakeObjectEffectDialog(effect, parent).release();
}

// The image effects' dialogs write through the scene document's undo list.
class PaneEffectHost : public IImageEffectDlgHost {
public:
  // Without a document or an undo list the step is dropped.
  void PushUndo(CImageEffectStep step) override {
    if (CUndoList* undo = document ? document->GetUndoList() : nullptr) undo->Push(new CUndoImageEffect(std::move(step)));
  }
  INodeDocument* GetDocument() override { return document; }
  void RepaintCanvas() override {
    if (ITimelineView* canvas = document ? document->FindCanvasView() : nullptr)
      canvas->OnUpdate(nullptr, kHintRefreshAll, nullptr);
  }
  // Not owned, and set by MakePane. As there is a single host, the latest pane made decides the
  // document for the image panes.
  CTimelineDoc* document = nullptr;
};

PaneEffectHost& ImagePaneHost() {
  static PaneEffectHost host;
  return host;
}

// A pane as a child of the page's pane area.
class WidgetPane : public IEffectSettingsPane {
public:
  WidgetPane(int id, bool image, QWidget* area) : m_id(id), m_image(image), m_area(area) {}
  // The guarded pointer turns null when the pane area has already destroyed its child, so the
  // widget is not deleted twice.
  ~WidgetPane() override { delete m_widget.data(); }
  int Template() const override { return m_id; }
  const void* BoundEffect() const override { return m_effect; }
  // An image pane is made once and shown each effect in turn; an object pane is bound to its
  // effect and is rebuilt when another arrives. The caller must pass the pointer as
  // C2DObjectEffect* for an image pane and as CObjectEffect* for an object pane, because a void*
  // may only be cast back to the type it came from.
  void Bind(void* effect, bool load) override {
    if (m_image) {
      auto* image = static_cast<CImageEffect*>(static_cast<C2DObjectEffect*>(effect));
      if (!m_widget && m_area) {
        auto* pane = new ImageEffectSettingsPane(&ImagePaneHost(), m_area.data());
        // Makes the pane a plain child inside the area instead of a window of its own. Changing
        // the flags hides a widget, so it appears with Show().
        pane->setWindowFlags(Qt::Widget);
        m_widget = pane;
        Place();
      }
      if (auto* pane = qobject_cast<ImageEffectSettingsPane*>(m_widget.data())) pane->ShowEffect(image, true, load);
    } else if (effect != m_effect || !m_widget) {
      // The old pane goes before its replacement is made, so two never share the area's layout.
      delete m_widget.data();
      m_widget = m_area ? MakeObjectPaneWidget(static_cast<CObjectEffect*>(effect), m_area) : nullptr;
      // Also reached without a pane area, when m_widget is null and Place does nothing.
      Place();
    } else if (load) {
      // The same effect is bound again: the edge-rays and colour-shift panes reread it, while
      // other object panes stay as they are.
      if (auto* rays = qobject_cast<EdgeRaysDlgWidget*>(m_widget.data())) rays->Load();
      if (auto* shift = qobject_cast<ColorShiftDlgWidget*>(m_widget.data())) shift->Load();
    }
    m_effect = effect;
  }
  void MoveTo(int x, int y) override {
    if (m_widget) m_widget->move(x, y);
  }
  void Show() override {
    if (m_widget) m_widget->show();
  }
  void Hide() override {
    if (m_widget) m_widget->hide();
  }
  // False as well while a parent is hidden, even after Show(), since isVisible() takes the
  // ancestors into account.
  bool IsShown() const override { return m_widget && m_widget->isVisible(); }

private:
  void Place() {
    if (m_widget && m_area && m_area->layout()) m_area->layout()->addWidget(m_widget);
  }
  int m_id;
  bool m_image;
  QPointer<QWidget> m_area;
  QPointer<QWidget> m_widget;
  void* m_effect = nullptr;
};

constexpr int32_t kPictureAttribute = 13;

// The part of a frame's picture inside `r` (its pixels, top row first); the whole picture when `r` does
// not lie inside it. Takes the picture; null without one.
CDib* CutTo(CDib* frame, const RECT& r) {
  // Each way out settles the ownership of the frame: it is deleted or handed back, so the caller
  // must not use its own pointer afterwards.
  if (!frame || !frame->IsValid()) {
    delete frame;
    return nullptr;
  }
  const int w = int(r.right - r.left), h = int(r.bottom - r.top);
  if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > frame->Width() || r.bottom > frame->Height()) return frame;
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  // Copies row by row, four bytes a pixel and no padding between rows. For a frame 100 wide and r
  // from (10, 5) to (30, 15), w is 20 and h is 10: the first row is read from byte (5 * 100 + 10)
  // * 4 = 2040, 80 bytes go over per row, and the buffer holds 800.
  for (int y = 0; y < h; ++y)
    std::copy_n(frame->Pixels() + (size_t(r.top + y) * size_t(frame->Width()) + size_t(r.left)) * 4, size_t(w) * 4,
                pixels.data() + size_t(y) * size_t(w) * 4);
  auto cut = std::make_unique<CDib>();
  const bool made = cut->CreateDibFromPixels(w, h, pixels.data(), 32, nullptr, CDib::pfRgb);
  delete frame;
  return made ? cut.release() : nullptr;
}

// What the page reaches of the program: the scene document the properties window is bound to, its
// canvas view and the properties view's time display.
class ProgramEffectsHost : public IEffectsPageHost {
public:
  explicit ProgramEffectsHost(CStyleView& view) : m_view(view) {}
  // Asked from the view at each call and not kept, so the host follows the properties window to
  // another document. It can be null, and the methods here test for that.
  CTimelineDoc* Document_() const { return m_view.GetDocument().GetStyleSource(); }
  // A canvas view of another class counts as no canvas.
  CMfcglView* Canvas() const {
    CTimelineDoc* doc = Document_();
    return doc ? dynamic_cast<CMfcglView*>(doc->FindCanvasView()) : nullptr;
  }
  bool HasCanvas() override { return Canvas() != nullptr; }
  // False means either that there is no canvas or that its context could not be switched.
  bool MakeCanvasCurrent(bool on) override {
    CMfcglView* canvas = Canvas();
    return canvas && canvas->MakeContextCurrent(on);
  }
  bool IsCanvasCurrent() override {
    CMfcglView* canvas = Canvas();
    return canvas && canvas->IsContextCurrent();
  }
  // The canvas's image for the current element: the 2D image itself, a movie's picture, or the image
  // linked to a text window (made when missing).
  C2DObjectPrimitive* ImageEffectTarget() override {
    CMfcglView* canvas = Canvas();
    CTimelineDoc* doc = Document_();
    // The window stays null unless the current node's primitive is a text window, so images and
    // movies skip the snapshot below.
    CNode* node = doc ? doc->GetCurrentNode() : nullptr;
    auto* window = node ? dynamic_cast<CWindow2D*>(node->GetPrimitive()) : nullptr;
    CSceneGraph* graph = doc ? doc->GetSceneGraph() : nullptr;
    C2DObjectPrimitive* image = canvas ? canvas->GetEffectImageObject() : nullptr;
    // Where the window's texture could not be drawn into the image (no off-screen target, or an image
    // read back from a message file), the image takes the window's picture as it draws now.
    if (image && window && graph && !image->HasImageData()) TakeWindowPicture(*canvas, *graph, *window, *image);
    return image;
  }
  bool RemoveImageEffect() override {
    CMfcglView* canvas = Canvas();
    return canvas && canvas->RemoveImageEffect();
  }
  // The window's picture as it draws now, cut to the window's rectangle (the image takes it over).
  static void TakeWindowPicture(CMfcglView& canvas, CSceneGraph& graph, CWindow2D& window, C2DObjectPrimitive& image) {
    // Remembers whether the context was current already, so that a caller holding it does not lose
    // it on the way out.
    const bool current = canvas.IsContextCurrent();
    if (!current) canvas.MakeContextCurrent(true);
    const RECT r = window.GetWindowRect();
    // When no picture could be made the image is left as it was.
    if (CDib* picture = CutTo(graph.CreateObjectSnapshot(&window), r)) image.SetObjectValue(kPictureAttribute, 1, picture);
    if (!current) canvas.MakeContextCurrent(false);
  }
  void RepaintCanvas() override {
    if (ITimelineView* canvas = Document_() ? Document_()->FindCanvasView() : nullptr)
      canvas->OnUpdate(nullptr, kHintRefreshAll, nullptr);
  }
  void NotifyEffectsChanged(CPrimitive* element) override {
    if (CTimelineDoc* doc = Document_()) doc->NotifyViews(nullptr, kHintEffectsChanged, element ? element->GetNode() : nullptr);
  }
  INodeDocument* Document() override { return Document_(); }
  void UpdateTimeDisplay(int32_t frame) override { m_view.Host().MoveTimeDisplay(frame); }
  void ShowMessage(const std::string& text, bool warning) override {
    QWidget* parent = widget ? widget.data() : nullptr;
    if (warning) QMessageBox::warning(parent, "Kesto", QString::fromStdString(text));
    else QMessageBox::information(parent, "Kesto", QString::fromStdString(text));
  }
  std::unique_ptr<IEffectSettingsPane> MakePane(int id) override {
    // Must precede the pane's first Bind, where an image pane is created over this shared host.
    ImagePaneHost().document = Document_();
    // Decides which cast Bind applies, so an id on the wrong side would misread the effect
    // pointer. 10017, the shadow caster's template, is an object pane because it is not below
    // 10000; 594 and 595 are object panes despite being below it.
    const bool image = id < 10000 && id != 594 && id != 595;
    // Without a widget the pane gets no area, and Bind then creates nothing.
    return std::make_unique<WidgetPane>(id, image, widget ? widget->PaneArea() : nullptr);
  }
  void ShowKeyControls(bool shown) override {
    if (widget) widget->ShowKeyControls(shown);
  }
  // Panes are children of the pane area, so its own corner is the origin.
  void PanePosition(int& x, int& y) override { x = 0, y = 0; }

  // Set once the widget has been constructed and null again when Qt destroys it. Until then key
  // control calls do nothing and message boxes have no parent.
  QPointer<EffectsPropPageWidget> widget;

private:
  CStyleView& m_view;
};

class HostedEffectsPage;
// The pages the properties views hold now.
std::vector<HostedEffectsPage*>& LivePages() {
  // Pointers not owned here; the page's constructor adds itself and its destructor takes itself
  // out.
  static std::vector<HostedEffectsPage*> pages;
  return pages;
}

// The page with its host, as the sheet's slot holds it.
class HostedEffectsPage : public CEffectsPropPage {
public:
  // The base is initialised before m_host, so host.get() is read before the move empties it.
  // Destruction runs in reverse: the host is gone when the base's destructor runs, which therefore
  // must not call it.
  explicit HostedEffectsPage(std::unique_ptr<ProgramEffectsHost> host)
      : CEffectsPropPage(host.get()), m_host(std::move(host)) {
    // Replaces the function of a page made earlier, so panes repaint through the newest page's
    // host.
    SetEffectPaneRepaint([h = m_host.get()] { h->RepaintCanvas(); });
    LivePages().push_back(this);
  }
  ~HostedEffectsPage() override {
    std::erase(LivePages(), this);
    // The installed function holds a raw pointer to the host, so it is cleared here, before m_host
    // is destroyed.
    SetEffectPaneRepaint({});
  }
  ProgramEffectsHost& Host() { return *m_host; }

private:
  std::unique_ptr<ProgramEffectsHost> m_host;
};

}  // namespace

EffectsPropPageWidget::EffectsPropPageWidget(CEffectsPropPage& page, QWidget* parent) : QWidget(parent), m_page(page) {
  auto* layout = new QVBoxLayout(this);
  auto* lists = new QHBoxLayout;
  auto* availableBox = new QGroupBox("Available Effects", this);
  auto* availableLayout = new QVBoxLayout(availableBox);
  m_available = new QListWidget(availableBox);
  m_available->setObjectName(QString::number(CEffectsPropPage::kAvailableId));
  availableLayout->addWidget(m_available);
  auto* buttons = new QVBoxLayout;
  m_addRemove = new QPushButton(this);
  m_addRemove->setObjectName(QString::number(CEffectsPropPage::kAddRemoveId));
  m_remove = new QPushButton("&Remove", this);
  m_remove->setObjectName(QString::number(CEffectsPropPage::kRemoveId));
  // Kept out of sight, though Refresh still sets its enabled state; a double click in the active
  // list leads to the same OnRemove.
  m_remove->hide();
  buttons->addStretch(1);
  buttons->addWidget(m_addRemove);
  buttons->addWidget(m_remove);
  buttons->addStretch(1);
  auto* activeBox = new QGroupBox("Active Effects", this);
  auto* activeLayout = new QVBoxLayout(activeBox);
  m_active = new QListWidget(activeBox);
  m_active->setObjectName(QString::number(CEffectsPropPage::kActiveId));
  activeLayout->addWidget(m_active);
  lists->addWidget(availableBox, 1);
  lists->addLayout(buttons);
  lists->addWidget(activeBox, 1);
  layout->addLayout(lists);
  auto* keys = new QHBoxLayout;
  m_prev = new QPushButton("<", this);
  m_prev->setObjectName(QString::number(CEffectsPropPage::kPrevKeyId));
  m_prevText = new QLabel("Prev. Key  |", this);
  m_nextText = new QLabel("Next Key", this);
  m_next = new QPushButton(">", this);
  m_next->setObjectName(QString::number(CEffectsPropPage::kNextKeyId));
  keys->addStretch(1);
  keys->addWidget(m_prev);
  keys->addWidget(m_prevText);
  keys->addWidget(m_nextText);
  keys->addWidget(m_next);
  keys->addStretch(1);
  layout->addLayout(keys);
  m_paneArea = new QWidget(this);
  m_paneArea->setMinimumHeight(200);
  // WidgetPane::Place adds panes to this layout, which then sizes them to the area.
  auto* paneLayout = new QVBoxLayout(m_paneArea);
  paneLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_paneArea, 1);

  // Clearing a list reports row -1, which is no choice by the operator; m_syncing filters the rows
  // that Refresh selects itself.
  connect(m_available, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!m_syncing && row >= 0) m_page.OnAvailableSelected(row);
  });
  connect(m_active, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!m_syncing && row >= 0) m_page.OnActiveSelected(row);
  });
  connect(m_available, &QListWidget::itemDoubleClicked, this, [this] { m_page.OnAddRemove(); });
  connect(m_active, &QListWidget::itemDoubleClicked, this, [this] { m_page.OnRemove(); });
  connect(m_addRemove, &QPushButton::clicked, this, [this] { m_page.OnAddRemove(); });
  connect(m_remove, &QPushButton::clicked, this, [this] { m_page.OnRemove(); });
  connect(m_prev, &QPushButton::clicked, this, [this] { m_page.OnPrevKey(); });
  connect(m_next, &QPushButton::clicked, this, [this] { m_page.OnNextKey(); });
  m_page.onRefresh = [this] { Refresh(); };
  ShowKeyControls(false);
  Refresh();
}

EffectsPropPageWidget::~EffectsPropPageWidget() {
  // Cleared before the panes go, so that nothing the page does from here on can refresh a window
  // being torn down.
  m_page.onRefresh = nullptr;
  // The panes are children of this window: they go with the page-wide state first.
  CEffectsPropPage::DestroyPanes();
}

// Goes to the page and not to the widget's own Refresh, so the page can bring its state up to date
// on each showing.
void EffectsPropPageWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_page.Refresh();
}

void EffectsPropPageWidget::ShowKeyControls(bool shown) {
  // The casts give the braced list one element type; buttons and labels together would not deduce
  // one.
  for (QWidget* control : {static_cast<QWidget*>(m_prev), static_cast<QWidget*>(m_prevText),
                           static_cast<QWidget*>(m_nextText), static_cast<QWidget*>(m_next)})
    control->setVisible(shown);
}

// Both clear() and setCurrentRow() emit currentRowChanged. With a selected index of 2, the list
// would report row 2 to the page as if the operator had picked it, and the page could refresh
// again from inside this refresh; m_syncing stops that. An index of -1 leaves no row selected.
void EffectsPropPageWidget::Refresh() {
  m_syncing = true;
  auto fill = [](QListWidget* list, const std::vector<std::string>& rows, int selected) {
    list->clear();
    for (const std::string& row : rows) list->addItem(QString::fromStdString(row));
    list->setCurrentRow(selected);
  };
  fill(m_available, m_page.Available(), m_page.AvailableIndex());
  fill(m_active, m_page.Active(), m_page.ActiveIndex());
  m_addRemove->setText(QString::fromStdString(m_page.AddRemoveText()));
  m_addRemove->setEnabled(m_page.AddRemoveEnabled());
  m_remove->setEnabled(m_page.RemoveEnabled());
  ShowKeyControls(m_page.KeyControlsShown());
  m_syncing = false;
}

bool ShowImageEffectOnEffectsPages(C2DObjectEffect* effect) {
  if (!effect) return false;
  bool shown = false;
  // A page whose window is gone shows nothing; the page-wide state is shared, so one page shows it.
  for (HostedEffectsPage* page : LivePages()) {
    // Both tests are needed: the page's window state and the Qt widget are separate, and without
    // the widget a new pane would have no area. Pages are tried in the order they were made.
    if (!page->WindowExists() || !page->Host().widget) continue;
    page->ShowEffectSettings(true, effect, true);
    shown = true;
    break;
  }
  return shown;
}

void InstallEffectsPagesStyle(bool on, std::function<void()> apply);  // EffectsStylePageWidget.cpp

void InstallEffectsPages(bool on, std::function<void()> applyToMainWindow) {
  // Runs for switching on and off alike, ahead of the makers for this page.
  InstallEffectsPagesStyle(on, std::move(applyToMainWindow));
  if (!on) {
    SetStylePageMaker(StylePage::ObjectEffects, {});
    SetStylePageWidgetMaker(StylePage::ObjectEffects, {});
    return;
  }
  SetStylePageMaker(StylePage::ObjectEffects, [](StylePage, CStyleView& view) -> std::unique_ptr<IStylePage> {
    return std::make_unique<HostedEffectsPage>(std::make_unique<ProgramEffectsHost>(view));
  });
  SetStylePageWidgetMaker(StylePage::ObjectEffects, [](IStylePage& page) -> QWidget* {
    // A page of another class gets no widget.
    auto* effects = dynamic_cast<HostedEffectsPage*>(&page);
    if (!effects) return nullptr;
    // The page's window state must exist before the widget, whose constructor reads the lists and
    // button states from the page.
    if (!effects->WindowExists()) effects->CreateWindow();
    auto* widget = new EffectsPropPageWidget(*effects);
    // Handed over after construction, so MakePane finds a finished pane area. The widget has no
    // parent yet; that is left to the caller.
    effects->Host().widget = widget;
    return widget;
  });
}

}  // namespace kesto
