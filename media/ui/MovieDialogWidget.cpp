/*
 * Builds the movie window and serves as the model's view. Input goes to the model's handlers,
 * which change the members and mostly call back Refresh to write them to the controls; m_syncing
 * keeps those writes from coming back as input. TakeValues carries the controls the other way,
 * before a Set, a browse or OK, and is the only path for boxes without a handler of their own. The
 * controls must exist and SetView must have run before OnInitDialog, because it calls back into
 * this window.
 */
#include "media/ui/MovieDialogWidget.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QToolTip>
#include <QVBoxLayout>

#include "widgets/FillButton.h"
#include "widgets/TimeCode.h"

namespace kesto {

MovieDialogWidget::MovieDialogWidget(CMovieDialog& model, QWidget* parent) : QDialog(parent), m_model(model) {
  setWindowTitle(kMovieDialogCaption);
  setObjectName("MovieDialog");
  auto* layout = new QVBoxLayout(this);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(new QLabel("Movie File:", this));
  m_file = new QLineEdit(this);
  fileRow->addWidget(m_file, 1);
  auto* browse = new QPushButton("&Browse...", this);
  fileRow->addWidget(browse);
  layout->addLayout(fileRow);

  auto* options = new QGridLayout;
  auto box = [this](const char* text, int row, int column, QGridLayout* grid) {
    auto* check = new QCheckBox(QString::fromUtf8(text), this);
    grid->addWidget(check, row, column);
    return check;
  };
  m_loop = box("&Loop", 0, 0, options);
  m_loadOnRead = box("Load on &Read", 0, 1, options);
  m_ignorePauses = box("&Ignore Pauses", 0, 2, options);
  m_playToEnd = box("&Play to End", 1, 0, options);
  m_zlt = box("Zlt &Update", 1, 1, options);
  m_ext = box("&Ext. Update", 1, 2, options);
  m_invertAlpha = box("In&vert Alpha", 2, 0, options);
  m_fieldFiltering = box("Field Filtering", 2, 1, options);
  m_oddField = box("Odd Field Dominant", 2, 2, options);
  layout->addLayout(options);

  auto* rateBox = new QGroupBox("Samples/Sec", this);
  auto* rateRow = new QHBoxLayout(rateBox);
  rateRow->addWidget(new QLabel("Native", rateBox));
  m_rate = new QLineEdit(rateBox);
  m_rate->setReadOnly(true);
  rateRow->addWidget(m_rate);
  layout->addWidget(rateBox);

  auto* frames = new QHBoxLayout;
  auto frameGroup = [this, frames](const char* title, CTimeCode*& code, std::function<void()> set) {
    auto* group = new QGroupBox(QString::fromUtf8(title), this);
    auto* column = new QVBoxLayout(group);
    code = new CTimeCode(group);
    column->addWidget(code);
    auto* buttons = new QHBoxLayout;
    auto* setButton = new QPushButton("Set", group);
    auto* gotoButton = new QPushButton("Goto", group);
    buttons->addWidget(setButton);
    buttons->addWidget(gotoButton);
    column->addLayout(buttons);
    frames->addWidget(group);
    // TakeValues comes first because an accepted Set ends in Refresh, which would otherwise put
    // the model's older values over boxes and timecodes edited since.
    connect(setButton, &QPushButton::clicked, this, [this, set] {
      TakeValues();
      set();
    });
    CTimeCode* control = code;
    connect(gotoButton, &QPushButton::clicked, this, [this, control] { m_model.OnGoto(control->Frames()); });
  };
  frameGroup("First Frame", m_first, [this] { m_model.OnSetFirst(); });
  frameGroup("Last Frame", m_last, [this] { m_model.OnSetLast(); });
  frameGroup("Loop-To Frame", m_loopTo, [this] { m_model.OnSetLoopTo(); });
  layout->addLayout(frames);

  auto* previewGroup = new QGroupBox("Preview", this);
  auto* previewLayout = new QVBoxLayout(previewGroup);
  m_preview = new CFillButton(previewGroup);
  m_preview->setObjectName("MoviePreview");
  m_preview->setMinimumSize(120, 90);
  m_preview->State().ClickDisabled = true;
  m_preview->State().KeepAspect = true;
  previewLayout->addWidget(m_preview, 1);
  m_slider = new QSlider(Qt::Horizontal, previewGroup);
  previewLayout->addWidget(m_slider);
  m_frame = new CTimeCode(previewGroup);
  previewLayout->addWidget(m_frame);
  layout->addWidget(previewGroup, 1);

  auto* bottom = new QHBoxLayout;
  auto* reset = new QPushButton("Rese&t", this);
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  ok->setDefault(true);
  bottom->addWidget(reset);
  bottom->addStretch(1);
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  layout->addLayout(bottom);

  connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
  connect(reset, &QPushButton::clicked, this, [this] { m_model.OnReset(); });
  // QDialog::accept calls the virtual done, so OK passes through the override below and can be
  // refused.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // toggled is also emitted when Refresh calls setChecked; the guard lets only the operator's
  // changes reach the linking rules.
  connect(m_zlt, &QCheckBox::toggled, this, [this](bool on) {
    if (!m_syncing) m_model.OnZltUpdate(on);
  });
  connect(m_ext, &QCheckBox::toggled, this, [this](bool on) {
    if (!m_syncing) m_model.OnExtUpdate(on);
  });
  // OnFieldFiltering does not call Refresh, so the dependent box is switched here.
  connect(m_fieldFiltering, &QCheckBox::toggled, this, [this](bool on) {
    if (m_syncing) return;
    m_model.OnFieldFiltering(on);
    m_oddField->setEnabled(on);
  });
  connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
    if (m_syncing) return;
    m_model.OnSliderMoved(position);
    QToolTip::showText(m_slider->mapToGlobal(QPoint(0, 0)), QString::number(unsigned(position)), m_slider);
  });
  connect(m_frame, &CTimeCode::framesChanged, this, [this](int value) {
    if (!m_syncing) m_model.OnPreviewFrameControl(value);
  });

  m_model.SetView(this);
  m_preview->SetFillType(1);
  m_model.OnInitDialog();
  // OnInitDialog sets HasMovie when a file is given, so this follows it. With HasMovie false the
  // box stays disabled until Field Filtering is toggled on, even if the model starts with
  // filtering set.
  m_oddField->setEnabled(m_model.HasMovie && m_model.FieldFiltering);
  m_ignorePauses->setEnabled(true);
}

// The model must outlive the window; from here on it has no view to call.
MovieDialogWidget::~MovieDialogWidget() { m_model.SetView(nullptr); }

void MovieDialogWidget::ShowError(const std::string& text) {
  errors.push_back(text);
  if (!quietErrors) QMessageBox::critical(this, "Kesto", QString::fromStdString(text));
}

void MovieDialogWidget::LoadPreview(const std::string& path, int frameIndex) { m_preview->SetFile(path, frameIndex, true); }

void MovieDialogWidget::ClearPreview() {
  m_preview->SetFile("", 0, true);
  // Both stay disabled until ShowPreviewFrame switches them on again.
  m_slider->setEnabled(false);
  m_frame->setEnabled(false);
}

void MovieDialogWidget::ShowPreviewFrame(int frame) {
  m_slider->setEnabled(true);
  m_frame->setEnabled(true);
  m_preview->ShowFrame(frame);
}

// A negative count becomes 0, which several of the model's checks treat as an unknown length.
int MovieDialogWidget::PreviewFrameCount() const {
  int count = 0;
  m_preview->GetFrameInfo(&count, nullptr);
  return std::max(count, 0);
}

float MovieDialogWidget::PreviewFrameRate() const {
  float rate = 0;
  m_preview->GetFrameInfo(nullptr, &rate);
  return rate;
}

// The flag is not counted, so nothing called between its two settings may enter Refresh again, or
// the remaining writes would reach the model as input.
void MovieDialogWidget::Refresh() {
  m_syncing = true;
  const CMovieDialog& m = m_model;
  m_file->setText(QString::fromStdString(m.MoviePath));
  m_rate->setText(QString::fromStdString(m.FormatRate()));
  m_loop->setChecked(m.Loop);
  m_loadOnRead->setChecked(m.LoadOnRead);
  m_ignorePauses->setChecked(m.IgnorePauses);
  m_playToEnd->setChecked(m.PlayToEnd);
  m_zlt->setChecked(m.ZltUpdate);
  m_ext->setChecked(m.ExtUpdate);
  m_invertAlpha->setChecked(m.InvertAlpha);
  m_invertAlpha->setEnabled(m.InvertAlphaEnabled());
  m_fieldFiltering->setChecked(m.FieldFiltering);
  m_oddField->setChecked(m.OddFieldDominant);
  // A ControlRate of 0 leaves the timecodes at their own rate. The rate goes in before the frames
  // so that they are shown at it.
  for (CTimeCode* code : {m_first, m_last, m_loopTo, m_frame})
    if (m.ControlRate() > 0) code->SetFrameRate(m.ControlRate());
  m_first->SetFrames(m.InPoint);
  m_last->SetFrames(m.OutPoint);
  m_loopTo->SetFrames(m.LoopToFrame);
  m_frame->SetFrames(m.PreviewFrame);
  // The range goes first because setValue clamps to it. Shrinking it can itself emit valueChanged:
  // a slider at 250 given 0 to 99 reports 99, which without m_syncing would become the preview
  // frame.
  m_slider->setRange(0, std::max(0, m.FrameCount - 1));
  m_slider->setValue(m.PreviewFrame);
  m_syncing = false;
}

// Copies without checking; OnOK does that. PreviewFrame is left out because the slider and the
// frame timecode hand it over as they change, and the rate because its field is read-only.
void MovieDialogWidget::TakeValues() {
  CMovieDialog& m = m_model;
  m.MoviePath = m_file->text().toStdString();
  m.Loop = m_loop->isChecked();
  m.LoadOnRead = m_loadOnRead->isChecked();
  m.IgnorePauses = m_ignorePauses->isChecked();
  m.PlayToEnd = m_playToEnd->isChecked();
  m.ZltUpdate = m_zlt->isChecked();
  m.ExtUpdate = m_ext->isChecked();
  m.InvertAlpha = m_invertAlpha->isChecked();
  m.FieldFiltering = m_fieldFiltering->isChecked();
  m.OddFieldDominant = m_oddField->isChecked();
  m.InPoint = m_first->Frames();
  m.OutPoint = m_last->Frames();
  m.LoopToFrame = m_loopTo->Frames();
}

void MovieDialogWidget::Browse() {
  // The typed path must reach the model first, as OnBrowsed looks at MoviePath to decide whether
  // to keep the old frames.
  TakeValues();
  std::string& folder = CMovieDialog::RememberedFolder();
  // folder refers to the shared string, so this default stays for later dialogs even if the
  // operator cancels.
  if (folder.empty() && moviesFolder) folder = moviesFolder();
  std::string chosen;
  if (chooseFile) {
    chosen = chooseFile(folder, m_model.MoviePath);
  } else {
    chosen = QFileDialog::getOpenFileName(this, "Select a Movie File", QString::fromStdString(folder),
                                          "Movies (*.avi *.mov);;All Files (*)")
                 .toStdString();
  }
  m_model.OnBrowsed(chosen);
}

// Returning without the base call keeps the dialog open after a refusal, with the values already
// in the model. Cancel reads nothing, but does not undo what Set, Goto or the linked boxes have
// written, so the caller must go by the result.
void MovieDialogWidget::done(int result) {
  if (result == QDialog::Accepted) {
    TakeValues();
    if (!m_model.OnOK()) return;
  }
  QDialog::done(result);
}

}  // namespace kesto
