/*
 * Lays out the font page's controls and ties them to a CFontStylePage, which holds the values. A
 * user's change goes to a page handler, and the page calls back through onRefresh to have the
 * controls filled again; m_syncing stops that filling from being taken for user input. The second
 * half supplies the host through which the page reaches message boxes, the preview dialog and the
 * main program. RegisterFontStylePage installs the makers that build the page with its host, and
 * later the widget over that page.
 */
#include "properties/ui/FontStylePageWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QInputMethod>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "properties/FontStylePage.h"
#include "properties/StyleView.h"
#include "properties/ui/FontSampleWidget.h"
#include "properties/ui/StyleViewWidget.h"
#include "properties/ui/TTFontPreviewDlg.h"
#include "widgets/BrowserDropTarget.h"
#include "widgets/CircularSlider.h"
#include "widgets/SpinEdit.h"

namespace kesto {

// Builds the controls, connects them, and only then fills them through Refresh. The page is held
// by reference and must outlive the widget, whose destructor still calls it.
FontStylePageWidget::FontStylePageWidget(CFontStylePage& page, QWidget* parent) : QWidget(parent), m_page(page) {
  auto* grid = new QGridLayout(this);
  m_face = new QComboBox(this);
  m_face->setObjectName("FontFace");
  m_face->setEditable(true);
  // Typed names must not become list items, because Refresh compares the item count with the
  // page's face list to decide whether to refill the box.
  m_face->setInsertPolicy(QComboBox::NoInsert);
  m_style = new QComboBox(this);
  m_style->setObjectName("FontStyle");
  grid->addWidget(m_face, 0, 0, 1, 2);
  grid->addWidget(m_style, 0, 2, 1, 2);
  auto* mode = new QGroupBox("Mode", this);
  auto* modeRow = new QHBoxLayout(mode);
  m_2d = new QRadioButton("&2D", mode);
  m_3d = new QRadioButton("&3D", mode);
  modeRow->addWidget(m_2d);
  modeRow->addWidget(m_3d);
  grid->addWidget(mode, 1, 0, 1, 2);
  auto* preview = new QPushButton("&b", this);
  preview->setObjectName("CharacterPreview");
  grid->addWidget(preview, 1, 2);

  // Takes its arguments in a different order from SetRange, which wants the starting value third,
  // before the two step sizes.
  auto spin = [this](double minimum, double maximum, double step, double large, double value) {
    auto* edit = new CSpinEdit(this);
    edit->SetRange(minimum, maximum, value, step, large);
    return edit;
  };
  auto* sizeBox = new QGroupBox("&Size", this);
  auto* sizeRow = new QHBoxLayout(sizeBox);
  m_sizeBar = new QSlider(Qt::Horizontal, sizeBox);
  m_sizeBar->setRange(8, 1000);
  m_size = spin(8, 1000, 1, 5, page.FontHeight);
  sizeRow->addWidget(m_sizeBar, 1);
  sizeRow->addWidget(m_size);
  grid->addWidget(sizeBox, 2, 0, 1, 4);
  // The lower limit keeps the aspect above zero, and the three decimals set next let that limit of
  // 0.001 be shown.
  m_aspect = spin(0.001, 10, 0.1, 1, page.Aspect);
  m_aspect->SetDecimals(3);
  m_kerning = spin(-25, 25, 1, 5, page.Kerning);
  m_space = spin(0, 50, 1, 5, page.SpaceWidth);
  m_leading = spin(-75, 75, 1, 5, page.Leading);
  m_hShear = spin(-5, 5, 0.01, 1, page.HShear);
  m_hShear->SetDecimals(2);
  m_vShear = spin(-5, 5, 0.01, 1, page.VShear);
  m_vShear->SetDecimals(2);
  const std::pair<const char*, CSpinEdit*> fields[] = {{"As&pect", m_aspect},     {"&Kerning", m_kerning},
                                                       {"Space Wi&dth", m_space}, {"&Leading", m_leading},
                                                       {"H Shear", m_hShear},     {"V Shear", m_vShear}};
  // The six fields fill rows 3 to 8 and leave row at 9, where the apply button goes; the sample
  // takes rows 9 and 10. The rotation group beside the fields covers rows 3 to 5 and the filter
  // group rows 6 and 7.
  int row = 3;
  for (const auto& [label, edit] : fields) {
    grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
    grid->addWidget(edit, row, 1);
    ++row;
  }
  auto* rotate = new QGroupBox("&Rotate", this);
  auto* rotateRow = new QHBoxLayout(rotate);
  m_rotation = spin(0, 359, 1, 5, page.Rotation);
  // The dial runs from -270 to 90 while the spin edit runs from 0 to 359. This widget does not
  // convert between them: it passes the dial's raw value to OnRotationSlider and shows what
  // SliderValue returns.
  m_slider = new CCircularSlider(rotate, -270, 90);
  m_slider->setMinimumSize(48, 48);
  rotateRow->addWidget(m_rotation);
  rotateRow->addWidget(m_slider);
  grid->addWidget(rotate, 3, 2, 3, 2);
  auto* filter = new QGroupBox("Filter", this);
  auto* filterRow = new QHBoxLayout(filter);
  m_filterH = spin(0, 50, 1, 5, page.FilterH);
  m_filterV = spin(0, 50, 1, 5, page.FilterV);
  filterRow->addWidget(new QLabel("Horizontal", filter));
  filterRow->addWidget(m_filterH);
  filterRow->addWidget(new QLabel("Vertical", filter));
  filterRow->addWidget(m_filterV);
  grid->addWidget(filter, 6, 2, 2, 2);
  auto* apply = new QPushButton("&APPLY", this);
  grid->addWidget(apply, row, 0, 1, 2);
  m_sample = new FontSampleWidget(this);
  grid->addWidget(m_sample, row, 2, 2, 2);
  // The page keeps a pointer to a child of this widget, which the destructor has to withdraw.
  page.SetSample(m_sample);

  connect(m_face, qOverload<int>(&QComboBox::activated), this, [this](int item) {
    if (!m_syncing) m_page.OnFaceSelected(m_face->itemText(item).toStdString());
  });
  connect(m_style, qOverload<int>(&QComboBox::activated), this, [this](int item) {
    if (!m_syncing) m_page.OnStyleSelected(item);
  });
  // Qt emits clicked for user clicks but not for setChecked, so the mode buttons need no m_syncing
  // test.
  connect(m_2d, &QRadioButton::clicked, this, [this] { m_page.On2D(); });
  connect(m_3d, &QRadioButton::clicked, this, [this] { m_page.On3D(); });
  // Turns Qt's slider actions into Windows scroll codes for the page. When actionTriggered fires,
  // sliderPosition has already moved but value has not, so the position is what gets passed: one
  // step up from 100 sends SB_LINEDOWN with 101.
  connect(m_sizeBar, &QSlider::actionTriggered, this, [this](int action) {
    if (m_syncing) return;
    int code = -1;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
      case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
      case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
      case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
      case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
      case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
      case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
      default: break;
    }
    if (code >= 0) m_page.OnSizeScroll(code, m_sizeBar->sliderPosition());
    // Qt copies the slider position into its value after this signal returns. Queuing the refresh
    // lets that finish first, so the bar ends at the height the page settled on; the queued call
    // is dropped if the widget is destroyed before it runs.
    QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
  });
  // Connects a spin edit to a page handler given as a member pointer, with the m_syncing test in
  // one place for all ten fields.
  auto onValue = [this](CSpinEdit* edit, void (CFontStylePage::*handler)(double)) {
    connect(edit, &CSpinEdit::changed, this, [this, handler](double value) {
      if (!m_syncing) (m_page.*handler)(value);
    });
  };
  onValue(m_size, &CFontStylePage::OnSizeEdit);
  onValue(m_aspect, &CFontStylePage::OnAspect);
  onValue(m_kerning, &CFontStylePage::OnKerning);
  onValue(m_space, &CFontStylePage::OnSpaceWidth);
  onValue(m_leading, &CFontStylePage::OnLeading);
  onValue(m_hShear, &CFontStylePage::OnHShear);
  onValue(m_vShear, &CFontStylePage::OnVShear);
  onValue(m_rotation, &CFontStylePage::OnRotationEdit);
  onValue(m_filterH, &CFontStylePage::OnFilterH);
  onValue(m_filterV, &CFontStylePage::OnFilterV);
  connect(m_slider, &CCircularSlider::changed, this, [this](double value) {
    if (!m_syncing) m_page.OnRotationSlider(value);
  });
  connect(apply, &QPushButton::clicked, this, [this] { m_page.OnApply(); });
  connect(preview, &QPushButton::clicked, this, [this] { m_page.OnCharacterPreview(); });
  // Font assets dropped on the sample come to the page (message 2028).
  m_sample->onAssetDropped = [this](const AssetDropRecord& record) {
    m_page.OnAssetDropped(record.kind, record.name, record.location);
    // Paints at once, before the drop callback returns, rather than waiting for the event loop.
    repaint();
  };
  // Both signals come from application-wide objects that outlive this widget; passing this as
  // context makes Qt drop the connections with it.
  connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] { m_page.OnSystemFontsChanged(); });
  connect(QGuiApplication::inputMethod(), &QInputMethod::localeChanged, this, [this] { m_page.OnInputLangChange(); });
  // The page has a single refresh callback, so one page serves one widget at a time.
  m_page.onRefresh = [this] { Refresh(); };
  Refresh();
}

// The child widgets are still alive here, since QWidget's destructor deletes them later. Clearing
// the callbacks and the sample first leaves the page, which lives on, with no pointers into this
// widget.
FontStylePageWidget::~FontStylePageWidget() {
  m_sample->onAssetDropped = nullptr;
  m_page.onRefresh = nullptr;
  m_page.SetSample(nullptr);
}

// Runs each time the widget is shown, so coming back to the page activates it again.
void FontStylePageWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_page.OnSetActive();
}

// Copies the page's state into the controls. Setting a value can emit the same signal as a user's
// edit, so without m_syncing a refresh would write back into the page while it is being read.
void FontStylePageWidget::Refresh() {
  m_syncing = true;
  if (m_face->count() != int(m_page.FaceList().size())) {
    m_face->clear();
    for (const std::string& face : m_page.FaceList()) m_face->addItem(QString::fromStdString(face));
  }
  // MatchFixedString ignores case, so a stored "arial" finds the item "Arial". With no selected
  // face, or a name not in the list, the index is -1 and the name is shown as edit text instead.
  const int face = m_page.FaceSelected() ? m_face->findText(QString::fromStdString(m_page.FaceName), Qt::MatchFixedString) : -1;
  if (face >= 0) m_face->setCurrentIndex(face);
  else m_face->setEditText(QString::fromStdString(m_page.FaceName));
  m_style->clear();
  for (const StyleBoxItem& item : m_page.StyleItems()) m_style->addItem(QString::fromStdString(item.text), item.data);
  // Has to follow the refill: clear() drops the selection, and adding the first item to an empty
  // box selects row 0.
  m_style->setCurrentIndex(m_page.SelectedStyle());
  m_2d->setChecked(m_page.TwoD);
  m_3d->setChecked(!m_page.TwoD);
  // The bar limits what it shows to 8 to 1000, so a height of 1200 puts it at 1000. No handler
  // listens to its value changes, so the page's height stays as it was.
  m_sizeBar->setValue(m_page.FontHeight);
  m_size->SetValue(m_page.FontHeight);
  m_aspect->SetValue(m_page.Aspect);
  m_kerning->SetValue(m_page.Kerning);
  m_space->SetValue(m_page.SpaceWidth);
  m_leading->SetValue(m_page.Leading);
  m_hShear->SetValue(m_page.HShear);
  m_vShear->SetValue(m_page.VShear);
  m_rotation->SetValue(m_page.Rotation);
  m_slider->SetValue(m_page.SliderValue());
  m_filterH->SetValue(m_page.FilterH);
  m_filterV->SetValue(m_page.FilterV);
  m_syncing = false;
}

namespace {

// The program's page host: message boxes and the page's sheet.
IFontStylePageHost* g_program = nullptr;

// Passes the page's requests to g_program, looked up on each call so that a changed registration
// takes effect for existing pages. With no program set, the notifications do nothing, the
// questions answer false and the current character is -1.
class WidgetPageHost : public IFontStylePageHost {
public:
  explicit WidgetPageHost(CStyleView& view) : m_view(view) {}
  void SetStatusText(const std::string& text) override {
    if (g_program) g_program->SetStatusText(text);
  }
  bool SelectTextEntryMode(bool twoD) override { return g_program && g_program->SelectTextEntryMode(twoD); }
  void FlagCanvasView() override {
    if (g_program) g_program->FlagCanvasView();
  }
  void SendApplyToMainWindow() override {
    if (g_program) g_program->SendApplyToMainWindow();
  }
  // Shown through Qt directly, so it works without a program; the call returns once the user
  // closes the box.
  void ShowMessageBox(const std::string& text, const std::string& caption) override {
    QMessageBox::warning(nullptr, QString::fromStdString(caption), QString::fromStdString(text));
  }
  // The three references are both input and output: they seed the dialog and are overwritten only
  // when it is accepted. The services run while the dialog is open, so a face applied through them
  // stays applied even if the dialog is then cancelled.
  bool OpenCharacterPreview(std::string& face, int& firstChar, int& lastChar) override {
    CTTFontPreviewDlg::Services services;
    services.applyFace = [this](const std::string& chosen) {
      if (page) page->ApplyPreviewFace(chosen);
    };
    services.typeCharacter = [](int code, bool wide) { return g_program && g_program->TypePreviewCharacter(code, wide); };
    services.applyToScene = [](const std::string& chosen) {
      return g_program && g_program->ApplyPreviewFaceToScene(chosen);
    };
    services.currentCharacter = [] { return g_program ? int(g_program->GetCurrentCharacter()) : -1; };
    CTTFontPreviewDlg dialog(face, firstChar, lastChar, QApplication::activeWindow(), std::move(services));
    if (dialog.exec() != QDialog::Accepted) return false;
    face = dialog.FaceName();
    firstChar = dialog.FirstCode();
    lastChar = dialog.LastCode();
    return true;
  }
  bool IsActivePage() const override {
    CStylePropSheet* sheet = m_view.GetSheet();
    // A view with no sheet, or a sheet with no active page, counts as having the font page active.
    return !sheet || !sheet->GetActivePage() || sheet->GetActivePage()->Kind() == StylePage::Font;
  }

  // Null until HostedFontStylePage's constructor sets it, because the host has to exist before the
  // page; not owned.
  CFontStylePage* page = nullptr;  // the page this host serves

private:
  CStyleView& m_view;
};

// The page with its host, as the sheet's slot holds it.
class HostedFontStylePage : public CFontStylePage {
public:
  // The base class is initialised before m_host, so host.get() is read while the parameter still
  // owns the host. On destruction the order is reversed: m_host goes first, so the base destructor
  // runs without a host.
  HostedFontStylePage(CStyleView& view, std::unique_ptr<WidgetPageHost> host)
      : CFontStylePage(host.get()), m_host(std::move(host)) {
    m_host->page = this;
    SetStyleDoc(&view.GetDocument());
  }

private:
  std::unique_ptr<WidgetPageHost> m_host;
};

}  // namespace

// The program pointer is shared by every host and is not owned, so it must stay valid until the
// page is unregistered. Switching off clears it for pages that already exist and removes both
// makers.
void RegisterFontStylePage(bool on, IFontStylePageHost* program) {
  g_program = on ? program : nullptr;
  if (!on) {
    SetStylePageMaker(StylePage::Font, {});
    SetStylePageWidgetMaker(StylePage::Font, {});
    return;
  }
  SetStylePageMaker(StylePage::Font, [](StylePage, CStyleView& view) -> std::unique_ptr<IStylePage> {
    return std::make_unique<HostedFontStylePage>(view, std::make_unique<WidgetPageHost>(view));
  });
  SetStylePageWidgetMaker(StylePage::Font, [](IStylePage& page) -> QWidget* {
    // Any other kind of page gives a null widget instead of a wrong cast.
    auto* font = dynamic_cast<CFontStylePage*>(&page);
    if (!font) return nullptr;
    // The page's window is created before the widget, whose constructor already reads the page's
    // values and lists.
    if (!font->WindowExists()) font->CreateWindow();
    return new FontStylePageWidget(*font);
  });
}

}  // namespace kesto
