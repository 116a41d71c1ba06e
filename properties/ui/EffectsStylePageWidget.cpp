/*
 * Builds the controls of the face and edge page, passes what the user does to CEffectsStylePage
 * and shows the page's state again through Refresh. Controls keep no settings of their own: a
 * signal calls a page handler, and the page's onRefresh hook runs Refresh, which writes the page's
 * values back while m_syncing mutes the value signals. A host object serves the page's own
 * requests, such as messages, the colour dialog, a texture file and the selected row. The install
 * function registers two makers, and the page maker comes first because the widget maker accepts
 * only the hosted page that it builds.
 */
#include "properties/ui/EffectsStylePageWidget.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "document/TimelineDoc.h"
#include "properties/EffectsStylePage.h"
#include "properties/FontDlgBar.h"
#include "properties/StyleDoc.h"
#include "properties/StylePropSheet.h"
#include "properties/StyleView.h"
#include "properties/ui/FontSampleWidget.h"
#include "properties/ui/StyleViewWidget.h"
#include "widgets/CircularSlider.h"
#include "widgets/FillButton.h"
#include "widgets/SpinEdit.h"

namespace kesto {

namespace {

// The types in the order of their radios: Offset, Shadow, Border, None.
constexpr int kRadioTypes[4] = {3, 2, 1, 0};
// Each text belongs to the type at the same index of kRadioTypes, so the two arrays must be
// reordered together: index 1 shows "&Shadow" and reports type 2.
constexpr const char* kRadioTexts[4] = {"Offset", "&Shadow", "&Border", "&None"};

}  // namespace

// The page is held by reference and written to again in the destructor, so it must outlive the
// widget. Ranges and start values are set before any signal is connected, which keeps the setup
// from reaching the page's handlers; the Refresh at the end then replaces the start values with
// the page's own.
EffectsStylePageWidget::EffectsStylePageWidget(CEffectsStylePage& page, QWidget* parent) : QWidget(parent), m_page(page) {
  auto* grid = new QGridLayout(this);
  auto* componentsBox = new QGroupBox("Co&mponents", this);
  auto* componentsLayout = new QVBoxLayout(componentsBox);
  m_components = new QListWidget(componentsBox);
  componentsLayout->addWidget(m_components);
  auto* edit = new QHBoxLayout;
  m_add = new QPushButton("A&dd", componentsBox);
  m_cut = new QPushButton("&Cut", componentsBox);
  m_copy = new QPushButton("Cop&y", componentsBox);
  m_paste = new QPushButton("&Paste", componentsBox);
  for (QPushButton* button : {m_add, m_cut, m_copy, m_paste}) edit->addWidget(button);
  componentsLayout->addLayout(edit);
  grid->addWidget(componentsBox, 0, 0, 2, 1);

  // The spin edits work in whole numbers with a step of 1, which is why the handlers below can cut
  // the reported double to int.
  auto spin = [this](double minimum, double maximum, double value, double large) {
    auto* control = new CSpinEdit(this);
    control->SetRange(minimum, maximum, value, 1, large);
    control->SetDecimals(0);
    return control;
  };
  // A track bar gets the same limits as the spin edit beside it (200 for the size, 100 for
  // transparency and blur), so one page value fits both controls.
  auto bar = [this](int maximum) {
    auto* control = new QSlider(Qt::Horizontal, this);
    control->setRange(0, maximum);
    control->setSingleStep(1);
    control->setPageStep(5);
    return control;
  };
  auto* directionBox = new QGroupBox("Direc&tion", this);
  auto* directionLayout = new QHBoxLayout(directionBox);
  m_direction = spin(0, 359, 0, 5);
  // The circular slider runs from -270 to 90 while the spin edit runs from 0 to 359. The same
  // number can't serve both, so the page has a handler for each and Refresh asks it for
  // SliderValue() separately.
  m_slider = new CCircularSlider(directionBox, -270, 90);
  m_slider->setMinimumSize(48, 48);
  directionLayout->addWidget(m_direction);
  directionLayout->addWidget(m_slider);
  grid->addWidget(directionBox, 0, 1);
  auto* typesBox = new QGroupBox("Effects", this);
  auto* typesLayout = new QVBoxLayout(typesBox);
  for (int i = 0; i < 4; ++i) {
    m_types[i] = new QRadioButton(kRadioTexts[i], typesBox);
    typesLayout->addWidget(m_types[i]);
  }
  grid->addWidget(typesBox, 1, 1);
  auto* sizeBox = new QGroupBox("Edge Size", this);
  auto* sizeLayout = new QHBoxLayout(sizeBox);
  m_size = spin(0, 200, 14, 5);
  m_sizeBar = bar(200);
  sizeLayout->addWidget(m_sizeBar, 1);
  sizeLayout->addWidget(m_size);
  grid->addWidget(sizeBox, 2, 0, 1, 2);
  auto* transparencyBox = new QGroupBox("Transparency", this);
  auto* transparencyLayout = new QHBoxLayout(transparencyBox);
  m_transparency = spin(0, 100, 0, 5);
  m_transparencyBar = bar(100);
  transparencyLayout->addWidget(m_transparencyBar, 1);
  transparencyLayout->addWidget(m_transparency);
  grid->addWidget(transparencyBox, 3, 0, 1, 2);
  m_fillBox = new QGroupBox("Fill for Face", this);
  auto* fillLayout = new QHBoxLayout(m_fillBox);
  m_fill = new CFillButton(m_fillBox);
  m_fill->setMinimumSize(64, 32);
  m_colour = new QRadioButton("Colo&r", m_fillBox);
  m_bitmap = new QRadioButton("B&itmap", m_fillBox);
  fillLayout->addWidget(m_fill, 1);
  fillLayout->addWidget(m_colour);
  fillLayout->addWidget(m_bitmap);
  grid->addWidget(m_fillBox, 4, 0, 1, 2);
  auto* filterBox = new QGroupBox("Filter", this);
  auto* filterLayout = new QHBoxLayout(filterBox);
  m_blur = spin(0, 100, 0, 5);
  m_blurBar = bar(100);
  filterLayout->addWidget(new QLabel("B&lur", filterBox));
  filterLayout->addWidget(m_blurBar, 1);
  filterLayout->addWidget(m_blur);
  grid->addWidget(filterBox, 5, 0, 1, 2);
  auto* apply = new QPushButton("&APPLY", this);
  grid->addWidget(apply, 6, 0);
  m_sample = new FontSampleWidget(this);
  grid->addWidget(m_sample, 6, 1);
  // The page keeps a pointer to the sample from here on; the destructor takes it back.
  page.SetSample(m_sample);

  // Clearing the list reports row -1, and refilling it reports rows nobody picked. The row test
  // and m_syncing keep both from the page.
  connect(m_components, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!m_syncing && row >= 0) m_page.OnComponentSelected(row);
  });
  connect(m_add, &QPushButton::clicked, this, [this] { m_page.OnAdd(); });
  connect(m_cut, &QPushButton::clicked, this, [this] { m_page.OnCut(); });
  connect(m_copy, &QPushButton::clicked, this, [this] { m_page.OnCopy(); });
  connect(m_paste, &QPushButton::clicked, this, [this] { m_page.OnPaste(); });
  connect(m_direction, &CSpinEdit::changed, this, [this](double value) {
    if (!m_syncing) m_page.OnDirectionEdit(int(value));
  });
  connect(m_slider, &CCircularSlider::changed, this, [this](double value) {
    if (!m_syncing) m_page.OnDirectionSlider(int(value));
  });
  // Ties a spin edit and its track bar to one page handler. Neither control sets the other: the
  // next Refresh writes the page's value to both. The handler is captured by value because the
  // lambdas live on after the constructor's locals are gone.
  auto pair = [this](CSpinEdit* edit, QSlider* slider, void (CEffectsStylePage::*handler)(int)) {
    connect(edit, &CSpinEdit::changed, this, [this, handler](double value) {
      if (!m_syncing) (m_page.*handler)(int(value));
    });
    connect(slider, &QSlider::valueChanged, this, [this, handler](int value) {
      if (!m_syncing) (m_page.*handler)(value);
    });
  };
  pair(m_size, m_sizeBar, &CEffectsStylePage::OnEdgeSize);
  pair(m_transparency, m_transparencyBar, &CEffectsStylePage::OnTransparency);
  pair(m_blur, m_blurBar, &CEffectsStylePage::OnBlur);
  for (int i = 0; i < 4; ++i)
    connect(m_types[i], &QRadioButton::clicked, this, [this, i] { m_page.OnEdgeType(kRadioTypes[i]); });
  // The radios and buttons use clicked, which setChecked does not emit, so unlike the value
  // signals they need no m_syncing test.
  connect(m_colour, &QRadioButton::clicked, this, [this] { m_page.OnFillKind(false); });
  connect(m_bitmap, &QRadioButton::clicked, this, [this] { m_page.OnFillKind(true); });
  // The button's colour, path and last error are copied to the page before OnFillClicked, so the
  // page handles the click with what the button holds at that moment.
  connect(m_fill, &QPushButton::clicked, this, [this] {
    m_page.ButtonColour = m_fill->State().Color;
    m_page.ButtonPath = m_fill->State().Path;
    m_page.ButtonError = m_fill->LastError();
    m_page.OnFillClicked();
  });
  // A file the button took while the page itself asks for one is the page's answer; any other (a drop,
  // the button's own file dialog) becomes the component's texture at once, without asking again.
  connect(m_fill, &CFillButton::fileChanged, this, [this] {
    if (!m_picking) m_page.OnTextureChosen(m_fill->State().Path);
  });
  connect(apply, &QPushButton::clicked, this, [this] { m_page.OnApply(); });
  // A change of the input locale is handled like a change of the installed fonts. With this widget
  // as context, both connections to application-wide objects end when it is destroyed.
  connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] { m_page.OnSystemFontsChanged(); });
  connect(QGuiApplication::inputMethod(), &QInputMethod::localeChanged, this, [this] { m_page.OnSystemFontsChanged(); });
  m_page.onRefresh = [this] { Refresh(); };
  Refresh();
}

// Both hooks point into this widget. Left in place, the page's next refresh would call a deleted
// object, and its sample pointer would dangle.
EffectsStylePageWidget::~EffectsStylePageWidget() {
  m_page.onRefresh = nullptr;
  m_page.SetSample(nullptr);
}

// Runs at each showing, not just the first, so the page also hears of it when the user comes back
// to its tab.
void EffectsStylePageWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_page.OnSetActive();
}

// Copies the whole page state into the controls. Without m_syncing the writes would return as
// edits: m_sizeBar->setValue(40) on a bar at 14 emits valueChanged, which would call
// OnEdgeSize(40).
void EffectsStylePageWidget::Refresh() {
  m_syncing = true;
  m_components->clear();
  for (const std::string& row : m_page.Rows()) m_components->addItem(QString::fromStdString(row));
  // Clearing the list dropped its selection, so the page's row is set again after the refill.
  m_components->setCurrentRow(m_page.SelectedRow());
  const bool edge = m_page.EdgeControlsEnabled();
  m_fillBox->setTitle(QString::fromStdString(m_page.FillCaption()));
  m_direction->SetValue(m_page.Direction);
  m_slider->SetValue(m_page.SliderValue());
  m_size->SetValue(m_page.EdgeSize);
  m_sizeBar->setValue(m_page.EdgeSize);
  // Transparency and blur each have one pair of controls for face and edges. With a face
  // transparency of 20 and an edge transparency of 60, an edge row shows 60 and the face row 20.
  const int transparency = edge ? m_page.EdgeTransparency : m_page.FaceTransparency;
  const int blur = edge ? m_page.EdgeBlur : m_page.FaceBlur;
  m_transparency->SetValue(transparency);
  m_transparencyBar->setValue(transparency);
  m_blur->SetValue(blur);
  m_blurBar->setValue(blur);
  // Direction and size belong to edges alone and are disabled for the face; transparency and blur
  // stay usable for both.
  for (QWidget* control : {static_cast<QWidget*>(m_direction), static_cast<QWidget*>(m_slider),
                           static_cast<QWidget*>(m_size), static_cast<QWidget*>(m_sizeBar)})
    control->setEnabled(edge);
  for (int i = 0; i < 4; ++i) {
    // None needs the page's consent on top of an edge row: with NoneEnabled() false, Offset,
    // Shadow and Border can be chosen and None is greyed.
    m_types[i]->setEnabled(edge && (kRadioTypes[i] != 0 || m_page.NoneEnabled()));
    m_types[i]->setChecked(kRadioTypes[i] == m_page.EdgeType);
  }
  m_add->setEnabled(m_page.AddEnabled());
  m_cut->setEnabled(m_page.CutCopyEnabled());
  m_copy->setEnabled(m_page.CutCopyEnabled());
  m_paste->setEnabled(m_page.PasteEnabled());
  // A ramp counts as a colour fill here: only a texture checks "B&itmap".
  m_bitmap->setChecked(m_page.Fill == CEffectsStylePage::FillTexture);
  m_colour->setChecked(m_page.Fill != CEffectsStylePage::FillTexture);
  if (m_page.Fill == CEffectsStylePage::FillSolid) {
    m_fill->SetColor(m_page.ButtonColour);
  } else if (m_page.Fill == CEffectsStylePage::FillRamp) {
    // Without a record the button keeps the picture it has. Row 0 is the face and takes its ramp
    // from the record; the other rows take the edge ramp held by the page.
    if (const EFFPAR* e = m_page.Record()) {
      if (m_page.SelectedRow() == 0) m_fill->SetRamp(e->m_FaceRamp, e->m_FaceDrawingCase);
      else m_fill->SetRamp(m_page.EdgeRamp, m_page.EdgeDrawingCase);
    }
  }
  else if (m_page.Fill == CEffectsStylePage::FillTexture && !m_page.ButtonPath.empty()) m_fill->SetFile(m_page.ButtonPath, 0, false);
  m_syncing = false;
}

namespace {

// Message 1129 to the main window: the program brings the canvas forward.
std::function<void()>& ApplyHook() {
  // One hook serves all hosts and is looked up at each send, so a page made earlier follows a
  // later install or removal.
  static std::function<void()> hook;
  return hook;
}

class WidgetStyleHost : public IEffectsStylePageHost {
public:
  explicit WidgetStyleHost(CStyleView& view) : m_view(view) {}
  void ShowMessage(const std::string& text, const std::string& caption) override {
    QMessageBox::warning(QApplication::activeWindow(), QString::fromStdString(caption), QString::fromStdString(text));
  }
  void SendApplyToMainWindow() override {
    if (ApplyHook()) ApplyHook()();
  }
  // The font bar opens the main window's colour dialog in ramp mode for the face or the edges.
  void OpenColourDialog(bool face) override {
    // The font bar's first argument is true for the edges, hence the negation.
    if (CFontDlgBar* bar = GetFontDlgBar()) bar->OpenColorDialog(!face, 0, false);
  }
  // Asks for a file through the button's own dialog and waits for it. The picking flag stops
  // fileChanged from also calling OnTextureChosen, so the page gets the file once, as the return
  // value. An empty string means that the dialog was cancelled or that no widget is attached.
  std::string PickTexture() override {
    if (!widget) return {};
    CFillButton* button = widget->FillButton();
    button->State().Path.clear();
    button->SetFillType(1);
    widget->SetPicking(true);
    const bool chosen = button->BrowseFile();
    if (widget) widget->SetPicking(false);
    return chosen ? button->State().Path : std::string();
  }
  // The selected row is the scene document's: the fill button and the font bar read it.
  void StoreSelectedRow(int row) override {
    if (CTimelineDoc* scene = m_view.GetDocument().GetStyleSource()) scene->SetStyleComponent(row);
  }
  // With no sheet, or no active page in it, the page counts as active.
  bool IsActivePage() const override {
    CStylePropSheet* sheet = m_view.GetSheet();
    return !sheet || !sheet->GetActivePage() || sheet->GetActivePage()->Kind() == StylePage::EffectsStyle;
  }
  QPointer<EffectsStylePageWidget> widget;

private:
  CStyleView& m_view;
};

// Ties the host's lifetime to the page. The base class is built first and gets the raw pointer
// while the parameter still owns the host; m_host takes over afterwards. On destruction m_host
// goes before the base part, so the base destructor must not call the host.
class HostedStylePage : public CEffectsStylePage {
public:
  HostedStylePage(CStyleView& view, std::unique_ptr<WidgetStyleHost> host)
      : CEffectsStylePage(&view, host.get()), m_host(std::move(host)) {
    SetStyleDoc(&view.GetDocument());
  }
  WidgetStyleHost& Host() { return *m_host; }

private:
  std::unique_ptr<WidgetStyleHost> m_host;
};

}  // namespace

// Switching off empties the hook and both makers, whatever `apply` holds.
void InstallEffectsPagesStyle(bool on, std::function<void()> apply) {
  ApplyHook() = on ? std::move(apply) : nullptr;
  if (!on) {
    SetStylePageMaker(StylePage::EffectsStyle, {});
    SetStylePageWidgetMaker(StylePage::EffectsStyle, {});
    return;
  }
  SetStylePageMaker(StylePage::EffectsStyle, [](StylePage, CStyleView& view) -> std::unique_ptr<IStylePage> {
    return std::make_unique<HostedStylePage>(view, std::make_unique<WidgetStyleHost>(view));
  });
  SetStylePageWidgetMaker(StylePage::EffectsStyle, [](IStylePage& page) -> QWidget* {
    auto* style = dynamic_cast<HostedStylePage*>(&page);
    if (!style) return nullptr;
    // The page's window is created before the widget, whose constructor already reads the page's
    // state through Refresh.
    if (!style->WindowExists()) style->CreateWindow();
    auto* widget = new EffectsStylePageWidget(*style);
    // The host learns of its widget only here; until then PickTexture answers with an empty
    // string.
    style->Host().widget = widget;
    return widget;
  });
}

}  // namespace kesto
