/*
 * Shows a video settings model in a dialog and copies values both ways: Load from model to
 * controls, Store from controls to model. A new source runs Store, OnSourceChanged and Load in
 * turn, so the model can adjust the other settings and states. OK stores once more and calls OnOK,
 * while Cancel closes without a further Store.
 */
#include "devices/mixers/ui/VideoSettingsWidget.h"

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

VideoSettingsWidget::VideoSettingsWidget(CVideoSettingsDlg& model, QWidget* parent) : QDialog(parent), m_model(model) {
  // Runs before the model is read, so the caption and source list below are as it leaves them.
  m_model.OnInitDialog();
  setWindowTitle(QString::fromStdString(m_model.caption));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_source = new QComboBox(this);
  // The model is told the row number, so the rows must stay in the order of its sources.
  for (const CVideoSettingsDlg::SourceItem& item : m_model.sources)
    m_source->addItem(QString::fromStdString(item.text), item.data);
  form->addRow(tr("Source"), m_source);
  m_sizeLabel = new QLabel(tr("Size"), this);
  m_size = new QComboBox(this);
  for (const std::string& item : CVideoSettingsDlg::SizeItems()) m_size->addItem(QString::fromStdString(item));
  form->addRow(m_sizeLabel, m_size);
  layout->addLayout(form);
  m_keyCapture = new QCheckBox(tr("Enable &Key Capture"), this);
  m_shaping = new QCheckBox(tr("&Enable Video Shaping"), this);
  m_transparency = new QCheckBox(tr("Enable Transparency"), this);
  layout->addWidget(m_keyCapture);
  layout->addWidget(m_shaping);
  layout->addWidget(m_transparency);
  auto* level = new QGroupBox(tr("Key Level"), this);
  auto* levelLayout = new QHBoxLayout(level);
  // Both radio buttons have the group box as parent, which is what makes Qt treat them as mutually
  // exclusive.
  m_level601 = new QRadioButton(tr("&601"), level);
  m_level709 = new QRadioButton(tr("&709"), level);
  levelLayout->addWidget(m_level601);
  levelLayout->addWidget(m_level709);
  layout->addWidget(level);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Connected after the list is filled, because adding the first item moves the current index from
  // -1 to 0 and would run this handler early.
  connect(m_source, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
    // Store comes first so that boxes ticked since the last Load reach the model; otherwise the
    // Load below would overwrite them with older values.
    Store();
    m_model.OnSourceChanged(index);
    Load();
  });
  Load();
}

void VideoSettingsWidget::Load() {
  // Without the blocker, setting the index could run the source handler in the middle of Load. Its
  // Store would then write the controls' old values over those the model has just set.
  const QSignalBlocker block(m_source);
  m_source->setCurrentIndex(m_model.sourceIndex);
  m_keyCapture->setChecked(m_model.keyCapture);
  m_shaping->setChecked(m_model.videoShaping);
  m_transparency->setChecked(m_model.transparency);
  m_transparency->setEnabled(m_model.transparencyEnabled);
  m_size->setCurrentIndex(m_model.sizeIndex);
  m_size->setEnabled(m_model.sizeEnabled);
  m_sizeLabel->setEnabled(m_model.sizeEnabled);
  m_size->setVisible(m_model.sizeVisible);
  m_sizeLabel->setVisible(m_model.sizeVisible);
  (m_model.keyLevel == 1 ? m_level709 : m_level601)->setChecked(true);
}

void VideoSettingsWidget::Store() {
  m_model.keyCapture = m_keyCapture->isChecked();
  m_model.videoShaping = m_shaping->isChecked();
  m_model.transparency = m_transparency->isChecked();
  m_model.sizeIndex = m_size->currentIndex();
  // When the source handler runs, the combo box already has the new index, so the model's
  // sourceIndex is the new one before OnSourceChanged is called.
  m_model.sourceIndex = m_source->currentIndex();
  // Stored as 1 for 709 and 0 for 601. Load shows any value other than 1 as 601, so such a value
  // comes back as 0.
  m_model.keyLevel = m_level709->isChecked() ? 1 : 0;
}

void VideoSettingsWidget::accept() {
  // OnOK must see what is on the screen, so the controls are copied first.
  Store();
  m_model.OnOK();
  QDialog::accept();
}

bool VideoSettingsWidget::Run(CVideoSettingsDlg& model, QWidget* parent) {
  VideoSettingsWidget dialog(model, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace kesto
