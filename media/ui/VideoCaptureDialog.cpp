/*
 * Lays out the capture window and ties its controls to the capture model. A command button reads
 * the sample, interval and offsets into the model, runs the action and shows the model again; the
 * source list and check boxes hand over their change at once. The connected signals do not fire on
 * setChecked, setText or setCurrentIndex, so ShowModel can rewrite the controls without a guard
 * flag.
 */
#include "media/ui/VideoCaptureDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/SpinEdit.h"

namespace kesto {
namespace {

// Returns the widget with its own type, so it can be made, named and stored in one expression.
template <typename W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

}  // namespace

VideoCaptureDialog::VideoCaptureDialog(IVideoCaptureHost& host, QWidget* parent) : QDialog(parent), m_model(host) {
  setWindowTitle(CDialogVideoCapture::kCaption);
  setModal(false);
  auto* layout = new QVBoxLayout(this);

  auto* source = new QGroupBox("Source");
  auto* sourceRow = new QHBoxLayout(source);
  sourceBox = Named(new QComboBox, 3503);
  viewBox = Named(new QCheckBox("&View"), 3504);
  configureButton = Named(new QPushButton("Con&figure..."), 3502);
  sourceRow->addWidget(sourceBox, 1);
  sourceRow->addWidget(viewBox);
  sourceRow->addWidget(configureButton);
  layout->addWidget(source);

  auto* settings = new QGroupBox("Settings");
  auto* settingsGrid = new QGridLayout(settings);
  sampleBox = Named(new QComboBox, 3500);
  // The list index is itself the Sample value: "Multiple" is 0 and "3" sits at index 3.
  // ReadControls and ShowModel rely on that, so the entries must keep this order.
  sampleBox->addItem("Multiple");
  for (int i = 1; i <= 8; ++i) sampleBox->addItem(QString::number(i));
  intervalEdit = Named(new QLineEdit, 3506);
  settingsGrid->addWidget(new QLabel("Sample"), 0, 0);
  settingsGrid->addWidget(sampleBox, 0, 1);
  settingsGrid->addWidget(new QLabel("Interval"), 1, 0);
  settingsGrid->addWidget(intervalEdit, 1, 1);
  settingsGrid->addWidget(new QLabel("frames"), 1, 2);
  layout->addWidget(settings);

  auto* offsets = new QGroupBox("Offset Image");
  auto* offsetRow = new QHBoxLayout(offsets);
  xOffsetEdit = Named(new CSpinEdit, 4912);
  yOffsetEdit = Named(new CSpinEdit, 4913);
  offsetRow->addWidget(new QLabel("X:"));
  offsetRow->addWidget(xOffsetEdit);
  offsetRow->addWidget(new QLabel("Y:"));
  offsetRow->addWidget(yOffsetEdit);
  layout->addWidget(offsets);

  auto* operations = new QGroupBox("Operations");
  auto* operationGrid = new QGridLayout(operations);
  captureButton = Named(new QPushButton("&Capture"), 3501);
  captureButton->setDefault(true);
  deInterlaceBox = Named(new QCheckBox("De-&Interlace"), 3763);
  thumbnailsBox = Named(new QCheckBox("Thumb&nails"), 3507);
  displayButton = Named(new QPushButton("&Display"), 3747);
  clearButton = Named(new QPushButton("&Clear"), 3715);
  timelineButton = Named(new QPushButton("&Add Timeline"), 3608);
  backgroundButton = Named(new QPushButton("Set &Background"), 3508);
  saveButton = Named(new QPushButton("&Save"), 3697);
  auto* exitButton = new QPushButton("E&xit");
  const QList<QWidget*> cells = {captureButton, deInterlaceBox, thumbnailsBox, displayButton, clearButton,
                                 timelineButton, backgroundButton, saveButton, exitButton};
  // Fills three columns row by row: index 4, the clear button, lands in row 1, column 1. The
  // layout also makes the group box the parent of these widgets, which were created without one.
  for (int i = 0; i < cells.size(); ++i) operationGrid->addWidget(cells[i], i / 3, i % 3);
  layout->addWidget(operations);

  connect(sourceBox, &QComboBox::activated, this, [this](int index) {
    m_model.OnSelectSource(index);
    ShowModel();
  });
  connect(viewBox, &QCheckBox::clicked, this, [this](bool on) { m_model.OnView(on); });
  connect(deInterlaceBox, &QCheckBox::clicked, this, [this](bool on) { m_model.OnDeInterlace(on); });
  connect(thumbnailsBox, &QCheckBox::clicked, this, [this](bool on) { m_model.OnThumbnails(on); });
  // This comes on Enter or when the field loses focus, not on each key, so a half-typed number is
  // not handed over.
  connect(intervalEdit, &QLineEdit::editingFinished, this, [this] {
    intervalEdit->setText(QString::fromStdString(m_model.OnIntervalEdited(intervalEdit->text().toStdString())));
  });
  // The action's result is dropped and ShowModel runs either way, so the controls match the model
  // after a failure too.
  auto run = [this](QPushButton* button, bool (CDialogVideoCapture::*action)()) {
    connect(button, &QPushButton::clicked, this, [this, action] {
      ReadControls();
      (m_model.*action)();
      ShowModel();
    });
  };
  run(captureButton, &CDialogVideoCapture::OnCapture);
  run(displayButton, &CDialogVideoCapture::OnDisplay);
  run(clearButton, &CDialogVideoCapture::OnClear);
  run(timelineButton, &CDialogVideoCapture::OnAddTimeline);
  run(backgroundButton, &CDialogVideoCapture::SetBackground);
  run(saveButton, &CDialogVideoCapture::OnSave);
  run(configureButton, &CDialogVideoCapture::OnConfigure);
  connect(exitButton, &QPushButton::clicked, this, &QDialog::accept);

  // OnInitDialog comes first because the ranges and ShowModel read the model after it; the ranges
  // are set before ShowModel writes the offsets.
  m_model.OnInitDialog();
  xOffsetEdit->SetRange(CDialogVideoCapture::kMinOffset, CDialogVideoCapture::kMaxOffset, m_model.XOffset, 1, 10);
  yOffsetEdit->SetRange(CDialogVideoCapture::kMinOffset, CDialogVideoCapture::kMaxOffset, m_model.YOffset, 1, 10);
  ShowModel();
}

// The interval is applied again because a button's shortcut can trigger it while the field still
// has focus, before editingFinished. The returned text is not needed, as ShowModel follows the
// action.
void VideoCaptureDialog::ReadControls() {
  m_model.Sample = sampleBox->currentIndex();
  m_model.OnIntervalEdited(intervalEdit->text().toStdString());
  m_model.SetOffsets(xOffsetEdit->GetValue(), yOffsetEdit->GetValue());
}

void VideoCaptureDialog::ShowModel() {
  // Clearing the list drops the selection as well, so the index is set only after the items are
  // back.
  sourceBox->clear();
  for (const CDialogVideoCapture::SourceItem& item : m_model.Sources)
    sourceBox->addItem(QString::fromStdString(item.text), item.data);
  sourceBox->setCurrentIndex(m_model.SourceIndex);
  viewBox->setChecked(m_model.LiveView);
  deInterlaceBox->setChecked(m_model.DeInterlace);
  thumbnailsBox->setChecked(m_model.Thumbnails);
  sampleBox->setCurrentIndex(m_model.Sample);
  intervalEdit->setText(QString::number(m_model.Interval));
  xOffsetEdit->SetValue(m_model.XOffset);
  yOffsetEdit->SetValue(m_model.YOffset);
  configureButton->setEnabled(m_model.ConfigureEnabled);
  for (QWidget* slotControl : {static_cast<QWidget*>(sampleBox), static_cast<QWidget*>(intervalEdit),
                               static_cast<QWidget*>(thumbnailsBox)})
    slotControl->setEnabled(m_model.SlotControlsEnabled);
}

// This runs at each show, while OnInitDialog runs once in the constructor, so OnShowWindow can be
// called repeatedly on the same model.
void VideoCaptureDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  m_model.OnShowWindow();
  ShowModel();
}

}  // namespace kesto
