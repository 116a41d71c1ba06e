#include "properties/ui/AdvncdTextFXDlgWidget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstring>

#include "document/TimelineDoc.h"
#include "properties/AdvncdTextFXDlg.h"
#include "scene/Node.h"
#include "text2d/Window2D.h"

namespace kesto {

AdvncdTextFXDlgWidget::AdvncdTextFXDlgWidget(CAdvncdTextFXDlg& model, const std::string& effectsFolder, QWidget* parent)
    : QDialog(parent), m_model(model), m_folder(effectsFolder) {
  setWindowTitle("Advanced Text Effects");
  auto* layout = new QVBoxLayout(this);
  auto* pages = new QHBoxLayout;
  inButton = new QRadioButton("Effect &In");
  outButton = new QRadioButton("Effect O&ut");
  pages->addWidget(inButton);
  pages->addWidget(outButton);
  layout->addLayout(pages);
  auto* form = new QFormLayout;
  effectList = new QComboBox;
  durationEdit = new QSpinBox;
  durationEdit->setRange(0, 1 << 20);
  form->addRow("&Effect", effectList);
  form->addRow("&Duration of", durationEdit);
  layout->addLayout(form);
  auto* files = new QHBoxLayout;
  auto* save = new QPushButton("&Save");
  auto* recall = new QPushButton("&Recall");
  auto* clear = new QPushButton("Clear");
  files->addWidget(save);
  files->addWidget(recall);
  files->addWidget(clear);
  layout->addLayout(files);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Close);
  layout->addWidget(buttons);

  connect(inButton, &QRadioButton::clicked, this, [this] {
    StoreDuration();
    m_model.showOut = false;
    if (m_model.in.IsValid()) m_model.AddRecord(m_model.in);
    else m_model.TakeRow(0);
    ShowModel();
  });
  connect(outButton, &QRadioButton::clicked, this, [this] {
    StoreDuration();
    m_model.showOut = true;
    if (m_model.out.IsValid()) m_model.AddRecord(m_model.out);
    else m_model.TakeRow(0);
    ShowModel();
  });
  connect(effectList, &QComboBox::activated, this, [this](int row) {
    const int duration = durationEdit->value();
    m_model.TakeRow(row);
    if (m_model.Shown().duration < 0) m_model.Shown().duration = duration;
    ShowModel();
  });
  connect(durationEdit, &QSpinBox::valueChanged, this, [this] { StoreDuration(); });
  connect(save, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, TextEffectFile::kSaveTitle,
                                                      QString::fromStdString(TextEffectFile::Folder(m_folder)),
                                                      TextEffectFile::kFilter);
    if (path.isEmpty()) return;
    StoreDuration();
    if (!m_model.Save(path.toStdString())) QMessageBox::warning(this, "Kesto", "The text effect could not be saved.");
  });
  connect(recall, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, TextEffectFile::kRecallTitle,
                                                      QString::fromStdString(TextEffectFile::Folder(m_folder)),
                                                      TextEffectFile::kFilter);
    if (path.isEmpty()) return;
    if (!m_model.Recall(path.toStdString())) {
      QMessageBox::warning(this, "Kesto", "The text effect could not be read.");
      return;
    }
    m_model.AddRecord(m_model.Shown());
    ShowModel();
  });
  connect(clear, &QPushButton::clicked, this, [this] {
    if (QMessageBox::question(this, "Kesto", "Clear all text effects?", QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
      return;
    m_model.in = CAdvncdTextFXDlg::BuiltIn(0, CAdvncdTextFXDlg::DefaultOffsetFor(0));
    m_model.out = m_model.in;
    if (!m_model.showOut) m_model.out.valid = 0;
    m_model.TakeRow(0);
    ShowModel();
  });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  ShowModel();
}

void AdvncdTextFXDlgWidget::StoreDuration() {
  if (!m_showing) m_model.Shown().duration = durationEdit->value();
}

void AdvncdTextFXDlgWidget::ShowModel() {
  m_showing = true;
  inButton->setChecked(!m_model.showOut);
  outButton->setChecked(m_model.showOut);
  effectList->clear();
  for (const std::string& row : m_model.Rows()) effectList->addItem(QString::fromStdString(row));
  effectList->setCurrentIndex(m_model.selectedRow);
  durationEdit->setValue(std::max(0, m_model.Shown().duration));
  m_showing = false;
}

bool RunAdvancedTextEffects(CNode& node, CWindow2D& window, const std::string& effectsFolder, int videoWidth,
                            QWidget* parent) {
  CAdvncdTextFXDlg model(CAdvncdTextFXDlg::DefaultOffsetFor(videoWidth));
  model.FillList(effectsFolder.empty() ? TextEffectFile::Folder({}) : effectsFolder);
  TextEffectRecord::Bytes in{}, out{};
  bool whole = false;
  if (window.GetTextEffectsCopy(in.data(), out.data(), nullptr, &whole)) {
    model.in = TextEffectRecord::FromBytes(in);
    model.out = TextEffectRecord::FromBytes(out);
    if (model.out.IsValid()) model.AddRecord(model.out);
    if (model.in.IsValid()) model.AddRecord(model.in);
  } else {
    model.TakeRow(0);
  }
  const int opening = CAdvncdTextFXDlg::NodeLength(&node);
  AdvncdTextFXDlgWidget dialog(model, effectsFolder, parent);
  if (dialog.exec() != QDialog::Accepted) {
    CAdvncdTextFXDlg::RestoreNode(&node, opening);
    return false;
  }
  model.FitNode(&node, {}, opening);
  const TextEffectRecord::Bytes inBytes = model.in.ToBytes(), outBytes = model.out.ToBytes();
  window.SetTextEffects(&inBytes, model.out.IsValid() ? &outBytes : nullptr, model.showOut);
  return true;
}

}  // namespace kesto
