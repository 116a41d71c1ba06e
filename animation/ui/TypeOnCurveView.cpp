/*
 * Builds the spline editor dialog and the commands that open it. QtSplineEditorRunner puts a
 * CTypeOnCurveView over the CTypeOnCurveDlg it is given; the constructor fills the controls from
 * that model and hands it the path editor. Shape edits go directly into the path editor's own
 * model, while the text, options, fades and offset are copied over in accept, just before the
 * model's OnOK decides whether the dialog may close. The destructor detaches the path editor and
 * saves the font.
 */
#include "animation/ui/TypeOnCurveView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <array>

#include "animation/SplineCommandView.h"
#include "animation/SplineWindow.h"
#include "animation/TypeOnCurveDlg.h"
#include "platform/Prompt.h"
#include "widgets/PathEditorControl.h"
#include "widgets/TimeCode.h"

namespace kesto {
namespace {

constexpr int kDefaultFontHeight = 36;

QSlider* MakeFadeBar(QWidget* parent, int value) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setRange(0, CTypeOnCurveDlg::kFadeRange);
  bar->setValue(value);
  return bar;
}

}  // namespace

CTypeOnCurveView::CTypeOnCurveView(CTypeOnCurveDlg& model, QWidget* parent) : QDialog(parent), m_model(model) {
  setWindowTitle(CTypeOnCurveDlg::kCaption);
  auto* layout = new QVBoxLayout(this);

  auto* textGroup = new QGroupBox("&Text", this);
  auto* textLayout = new QVBoxLayout(textGroup);
  m_text = new QLineEdit(textGroup);
  m_text->setObjectName(QString::number(CTypeOnCurveDlg::kText));
  QFont font = m_text->font();
  std::string face;
  // The height is in pixels and limited to 8 to 72: a stored 0 becomes 36, and a stored 100 shows
  // as 72. A face is used only when loading succeeded and gave a name.
  int height = kDefaultFontHeight;
  if (CTypeOnCurveDlg::LoadFont(&face, &height) && !face.empty()) font.setFamily(QString::fromStdString(face));
  font.setPixelSize(std::clamp(height > 0 ? height : kDefaultFontHeight, 8, 72));
  m_text->setFont(font);
  m_text->setText(QString::fromStdU16String(model.m_text));
  m_text->selectAll();
  textLayout->addWidget(m_text);
  layout->addWidget(textGroup);

  m_editor = new CPathEditorControl(this);
  m_editor->setObjectName(QString::number(CTypeOnCurveDlg::kPathEditor));
  layout->addWidget(m_editor, 1);
  auto* shapeButtons = new QHBoxLayout;
  auto* addArc = new QPushButton("Add &Arc", this);
  auto* addNode = new QPushButton("Add &Node", this);
  auto* remove = new QPushButton("&Delete Shape", this);
  auto* up = new QPushButton("Move &Up", this);
  auto* down = new QPushButton("Move Do&wn", this);
  for (QPushButton* b : {addArc, addNode, remove, up, down}) {
    // A push button in a QDialog is auto-default, so Enter could press one of these instead of OK.
    b->setAutoDefault(false);
    shapeButtons->addWidget(b);
  }
  layout->addLayout(shapeButtons);
  connect(addArc, &QPushButton::clicked, this, [this] {
    m_editor->Model().AddArc(360, 243, 100, 1, 0, 180, 0);
    m_editor->ShapesChanged();
    m_editor->Select(int(m_editor->Model().Count()) - 1);
  });
  connect(addNode, &QPushButton::clicked, this, [this] {
    m_editor->Model().AddNode(360, 243, 50, 50, 180);
    m_editor->ShapesChanged();
    m_editor->Select(int(m_editor->Model().Count()) - 1);
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    if (m_editor->Model().Remove(size_t(m_editor->Selected()))) m_editor->ShapesChanged();
    m_editor->Select(-1);
  });
  connect(up, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
  connect(down, &QPushButton::clicked, this, [this] { MoveSelected(1); });

  // The selected shape's values.
  auto* shapeGroup = new QGroupBox("Shape", this);
  auto* shapeLayout = new QGridLayout(shapeGroup);
  struct Field {
    const char* arc;
    const char* node;
  };
  // Captions by slot for the two shape kinds. The order must match the pointer arrays that values
  // returns; a node uses the first five slots.
  static constexpr Field kFields[7] = {{"X Center", "X Center"}, {"Y Center", "Y Center"}, {"Radius", "Head Extent"},
                                       {"Aspect", "Tail Extent"}, {"Spiral", "Rotation"},    {"Start", ""},
                                       {"End", ""}};
  // On the heap because the lambdas below run after the constructor has returned. The group box's
  // destruction frees both arrays; the labels and spin boxes are its children.
  auto* labels = new std::array<QLabel*, 7>;
  auto* fields = new std::array<QDoubleSpinBox*, 7>;
  for (int i = 0; i < 7; ++i) {
    (*labels)[size_t(i)] = new QLabel(kFields[i].arc, shapeGroup);
    auto* box = new QDoubleSpinBox(shapeGroup);
    box->setRange(-100000, 100000);
    box->setDecimals(2);
    (*fields)[size_t(i)] = box;
    // Four fields to a row, each label above its box: slot 5 gives 5 / 4 * 2 = 2 and 5 % 4 = 1, so
    // its label is in row 2, column 1 and its box in row 3.
    shapeLayout->addWidget((*labels)[size_t(i)], i / 4 * 2, i % 4);
    shapeLayout->addWidget(box, i / 4 * 2 + 1, i % 4);
  }
  connect(shapeGroup, &QObject::destroyed, [labels, fields] {
    delete labels;
    delete fields;
  });
  layout->addWidget(shapeGroup);
  // Gives pointers into the shape itself, null for a slot the kind lacks. Use them at once and do
  // not keep them, as a change to the shape list could leave them dangling.
  auto values = [](PathEditorShape& shape) {
    if (shape.kind == PathEditorShape::kArc)
      return std::array<float*, 7>{&shape.xCenter, &shape.yCenter, &shape.radius, &shape.aspect,
                                   &shape.spiral,  &shape.start,   &shape.end};
    return std::array<float*, 7>{&shape.xCenter,    &shape.yCenter,  &shape.headExtent, &shape.tailExtent,
                                 &shape.rotation, nullptr, nullptr};
  };
  // Loads the selected shape into the fields. With no selection the group is only disabled and the
  // old numbers stay.
  auto show = [this, shapeGroup, labels, fields, values] {
    const int selected = m_editor->Selected();
    shapeGroup->setEnabled(selected >= 0);
    if (selected < 0) return;
    PathEditorShape& shape = m_editor->Model().At(size_t(selected));
    const std::array<float*, 7> v = values(shape);
    for (size_t i = 0; i < 7; ++i) {
      (*labels)[i]->setText(shape.kind == PathEditorShape::kArc ? kFields[i].arc : kFields[i].node);
      // Without the blocker setValue would emit valueChanged and write the two-decimal value back:
      // a radius of 1.234 would turn into 1.23 just by being selected.
      QSignalBlocker block((*fields)[i]);
      (*fields)[i]->setEnabled(v[i] != nullptr);
      (*fields)[i]->setValue(v[i] ? double(*v[i]) : 0.0);
    }
  };
  for (size_t i = 0; i < 7; ++i) {
    connect((*fields)[i], &QDoubleSpinBox::valueChanged, this, [this, i, values](double value) {
      const int selected = m_editor->Selected();
      if (selected < 0) return;
      if (float* target = values(m_editor->Model().At(size_t(selected)))[i]) *target = float(value);
      m_editor->update();
    });
  }
  connect(m_editor, &CPathEditorControl::selectionChanged, this, show);
  connect(m_editor, &CPathEditorControl::shapesChanged, this, show);
  // Calls the lambda above, which hides QWidget::show here; it sets the first state of the fields
  // and does not open the window.
  show();

  auto* fades = new QHBoxLayout;
  auto* fadeInGroup = new QGroupBox("Fade &In", this);
  (new QVBoxLayout(fadeInGroup))->addWidget(m_fadeIn = MakeFadeBar(fadeInGroup, model.m_fadeIn));
  auto* fadeOutGroup = new QGroupBox("&Fade Out", this);
  (new QVBoxLayout(fadeOutGroup))->addWidget(m_fadeOut = MakeFadeBar(fadeOutGroup, model.m_fadeOut));
  fades->addWidget(fadeInGroup);
  fades->addWidget(fadeOutGroup);
  layout->addLayout(fades);

  auto* bottom = new QHBoxLayout;
  auto* options = new QGroupBox("&Options", this);
  auto* optionLayout = new QGridLayout(options);
  m_showAt = new QRadioButton("&Show Text At", options);
  m_animate = new QRadioButton("&Animate", options);
  m_reverse = new QCheckBox("Use &Reverse Path", options);
  m_timecode = new CTimeCode(options);
  m_timecode->SetFrameRate(CTypeOnCurveDlg::kTimecodeRate);
  m_timecode->SetFrames(model.m_showAtFrame);
  (model.m_option == 0 ? m_showAt : m_animate)->setChecked(true);
  m_reverse->setChecked(model.m_reverse == 1);
  optionLayout->addWidget(m_showAt, 0, 0);
  optionLayout->addWidget(m_timecode, 0, 1);
  optionLayout->addWidget(m_animate, 1, 0);
  optionLayout->addWidget(m_reverse, 2, 0, 1, 2);
  bottom->addWidget(options);
  auto* baselineGroup = new QGroupBox("&Baseline Offset", this);
  m_baseline = new QDoubleSpinBox(baselineGroup);
  m_baseline->setRange(CTypeOnCurveDlg::kBaselineMin, CTypeOnCurveDlg::kBaselineMax);
  m_baseline->setSingleStep(0.1);
  m_baseline->setDecimals(1);
  m_baseline->setValue(model.m_baselineOffset);
  (new QVBoxLayout(baselineGroup))->addWidget(m_baseline);
  bottom->addWidget(baselineGroup);
  layout->addLayout(bottom);
  // Connected after the initial setChecked, so building the dialog does not run OptionChanged.
  // Later, one click toggles both radio buttons, so it runs twice with the same choice.
  connect(m_showAt, &QAbstractButton::toggled, this, [this] { OptionChanged(); });
  connect(m_animate, &QAbstractButton::toggled, this, [this] { OptionChanged(); });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CTypeOnCurveView::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // The model talks to the control through its dispatch, as it talks to any path editor.
  IDispatch* control = m_editor->Dispatch();
  // The editor is set before OnInitDialog so that the model has a control to talk to from its
  // first step.
  m_model.SetEditor(CPathEditor(control));
  m_model.OnInitDialog();
  m_text->installEventFilter(this);
  m_model.OnOptionChanged(m_model.m_option);
  m_timecode->setEnabled(m_model.TimecodeEnabled());
}

CTypeOnCurveView::~CTypeOnCurveView() {
  // The model lets go of the control before the control goes.
  m_model.SetEditor(CPathEditor());
  // Runs after Cancel as well as OK. The size saved is the one limited in the constructor, so a
  // stored 100 is replaced by 72.
  const QFont font = m_text->font();
  CTypeOnCurveDlg::SaveFont(font.family().toStdString(), font.pixelSize() > 0 ? font.pixelSize() : kDefaultFontHeight);
}

bool CTypeOnCurveView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_text && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // OnKeyDown is given Windows virtual-key codes; 0 marks a key that is not passed on. The event
    // then continues to the base filter, so the text box still acts on the key.
    const int virtualKey = key == Qt::Key_End ? 0x23 : key == Qt::Key_Home ? 0x24 : key == Qt::Key_Delete ? 0x2E : 0;
    if (virtualKey != 0) m_model.OnKeyDown(virtualKey);
  }
  return QDialog::eventFilter(watched, event);
}

void CTypeOnCurveView::OptionChanged() {
  m_model.OnOptionChanged(m_animate->isChecked() ? 1 : 0);
  m_model.SetTextFromControl(m_text->text().toStdU16String());
  m_timecode->setEnabled(m_model.TimecodeEnabled());
}

void CTypeOnCurveView::MoveSelected(int by) {
  const int from = m_editor->Selected();
  if (from < 0) return;
  // The target index is not checked here: moving the first shape up asks for 0 - 1, the largest
  // size_t. Move decides, and the selection follows only when it returns true.
  if (m_editor->Model().Move(size_t(from), size_t(from + by))) {
    m_editor->ShapesChanged();
    m_editor->Select(from + by);
  }
}

void CTypeOnCurveView::accept() {
  m_model.SetTextFromControl(m_text->text().toStdU16String());
  m_model.m_option = m_animate->isChecked() ? 1 : 0;
  m_model.m_reverse = m_reverse->isChecked() ? 1 : 0;
  m_model.m_fadeIn = m_fadeIn->value();
  m_model.m_fadeOut = m_fadeOut->value();
  m_model.m_baselineOffset = float(m_baseline->value());
  m_model.m_showAtFrame = m_timecode->Frames();
  // The controls' values must be in the model by now. Returning without QDialog::accept keeps exec
  // running and the entries in place.
  if (m_model.OnOK() == CTypeOnCurveDlg::kStayOpen) return;
  QDialog::accept();
}

// ---- the program's editor and command ----------------------------------------------------------------

namespace {

class QtSplineEditorRunner : public ISplineEditorRunner {
public:
  int Run(CTypeOnCurveDlg& dialog) override {
    // The view is destroyed before Run returns, so the caller gets the dialog model back without a
    // path editor attached.
    CTypeOnCurveView view(dialog, QApplication::activeWindow());
    return view.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
  }
};
// Static, so the pointer given to SetEditorRunner stays valid after the install call.
QtSplineEditorRunner g_runner;

}  // namespace

void InstallSplineEditorView(bool on) { CSplineWindow::SetEditorRunner(on ? &g_runner : nullptr); }

void InstallSplineCommands(const SplineCommandView& view) {
  // Captures a copy of view, because the handlers run after the caller's reference may be gone.
  auto current = [view]() -> CSplineWindow* {
    CWindow2D* window = view.currentTextWindow();
    return window ? CSplineWindow::AsSplineWindow(window) : nullptr;
  };
  // The spline is not edited while the channel plays or cues.
  auto editable = [view, current]() -> CSplineWindow* { return view.isChannelPlaying() ? nullptr : current(); };
  view.commands->OnCommand(CSplineWindow::kCmdModifySpline, [view, editable](UINT) {
    // Asked again here, since the channel may have started after the command was last enabled. The
    // canvas is redrawn only when ModifySpline returns true.
    if (CSplineWindow* window = editable(); window && window->ModifySpline()) view.invalidate();
  });
  // "Set Current Color/Font" puts the current font on a spline window's whole text; other windows keep
  // the canvas's own handling.
  view.commands->OnCommand(SplineCommandView::kCmdSetColorFont, [view, current](UINT id) {
    // Uses current, not editable: the font is applied even while the channel plays.
    if (CSplineWindow* window = current()) {
      window->ApplyFontToAll();
      view.invalidate();
      return;
    }
    view.runRowCommand(id);
  });
  view.commands->OnUpdate(CSplineWindow::kCmdModifySpline, [editable](CCmdUI* cmd) {
    cmd->Enable(editable() != nullptr);
    cmd->handled = true;
  });
}

}  // namespace kesto
