/*
 * Copies the settings model into Qt controls when built and copies the controls back on OK.
 * Nothing is written to the model while the operator is choosing, which is why Cancel needs no
 * undo. The model is held by reference and must outlive the dialog.
 */
#include "canvas/ui/VideoInputSettingsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kesto {

namespace {
// An index outside the list shows no selection: with 3 items, 3 and -1 both give -1. The explicit
// -1 is needed because a combo box selects its first item as soon as one is added.
QComboBox* ListOf(const std::vector<std::string>& items, int32_t current, QWidget* parent) {
  auto* box = new QComboBox(parent);
  for (const std::string& item : items) box->addItem(QString::fromStdString(item));
  box->setCurrentIndex(current >= 0 && current < box->count() ? current : -1);
  return box;
}
}  // namespace

VideoInputSettingsView::VideoInputSettingsView(CVideoInputSettingsDlg& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
  setWindowTitle(CVideoInputSettingsDlg::kCaption);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_source = ListOf(CVideoInputSettingsDlg::SourceItems(), model.sourceIndex, this);
  auto* sourceLabel = new QLabel(tr("&Source"), this);
  // The label's & shortcut moves the focus to its buddy, here the source list.
  sourceLabel->setBuddy(m_source);
  form->addRow(sourceLabel, m_source);
  m_size = ListOf(CVideoInputSettingsDlg::SizeItems(), model.sizeIndex, this);
  m_sizeLabel = new QLabel(tr("Size"), this);
  // A disabled size list still shows its index, and `accept` still writes that index back.
  m_size->setEnabled(model.sizeEnabled);
  m_sizeLabel->setEnabled(model.sizeEnabled);
  form->addRow(m_sizeLabel, m_size);
  // Adding the form to the dialog's layout also hands over its ownership; it was made without a
  // parent.
  layout->addLayout(form);

  m_keyCapture = new QCheckBox(tr("Enable &Key Capture"), this);
  m_keyCapture->setChecked(model.keyCapture);
  m_shaping = new QCheckBox(tr("&Enable Video Shaping"), this);
  m_shaping->setChecked(model.videoShaping);
  // Kept for the dialog's layout; the operator neither sees nor changes it.
  m_transparency = new QCheckBox(tr("Enable Transparency"), this);
  // The hidden box carries the model's value through the dialog, so OK writes back the same value
  // that came in.
  m_transparency->setChecked(model.transparency);
  m_transparency->setEnabled(false);
  m_transparency->setVisible(false);
  layout->addWidget(m_keyCapture);
  layout->addWidget(m_shaping);
  layout->addWidget(m_transparency);

  // Radio buttons with the same parent exclude each other, so both must be children of this group
  // box.
  auto* level = new QGroupBox(tr("Key Level"), this);
  auto* levelLayout = new QHBoxLayout(level);
  m_level601 = new QRadioButton(tr("&601"), level);
  m_level709 = new QRadioButton(tr("&709"), level);
  (model.keyLevel == 1 ? m_level709 : m_level601)->setChecked(true);
  levelLayout->addWidget(m_level601);
  levelLayout->addWidget(m_level709);
  layout->addWidget(level);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Stores the choices before the base class ends the dialog, so they are in the model when `exec`
// returns. A list without a selection stores -1. The key level becomes 1 for 709 and 0 otherwise,
// so a model that came in with another value, say 5, opens on 601 and leaves with 0.
void VideoInputSettingsView::accept() {
  m_model.sourceIndex = m_source->currentIndex();
  m_model.sizeIndex = m_size->currentIndex();
  m_model.keyCapture = m_keyCapture->isChecked();
  m_model.videoShaping = m_shaping->isChecked();
  m_model.transparency = m_transparency->isChecked();
  m_model.keyLevel = m_level709->isChecked() ? 1 : 0;
  QDialog::accept();
}

bool RunVideoInputSettingsView(QWidget* parent, CVideoInputSettingsDlg& model) {
  VideoInputSettingsView dialog(model, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace kesto
