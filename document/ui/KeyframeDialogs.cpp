/*
 * Builds the two modal key-frame dialogs over their models and registers the functions that run
 * them. The widgets take their starting values from the model and write later changes straight
 * back to it, without waiting for OK. Accept and reject therefore decide just the result, which
 * the runners turn into a bool: true for OK, false otherwise. After Cancel the model may still
 * hold edits, so callers must go by that bool.
 */
#include "document/ui/KeyframeDialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include "document/EaseDlg.h"
#include "document/ModKeyframeAttr.h"
#include "widgets/TimeCode.h"

namespace kesto {

EaseDialogView::EaseDialogView(CEaseDlg& model, QWidget* parent) : QDialog(parent) {
  setWindowTitle(CEaseDlg::kCaption);
  auto* form = new QFormLayout(this);
  auto* type = new QComboBox(this);
  for (const auto& choice : CEaseDlg::Choices()) type->addItem(choice.text, choice.type);
  // findData gives -1 for an unlisted type; max turns it into 0, so the first entry shows.
  type->setCurrentIndex(std::max(0, type->findData(model.GetType())));
  auto* time = new CTimeCode(this);
  time->SetFrameRate(model.GetRate());
  time->SetFrames(model.GetFrames());
  form->addRow("Ease type:", type);
  form->addRow("Ease time:", time);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form->addRow(buttons);
  // Connected after the starting values are set, so filling the widgets does not write to the
  // model. The lambdas hold the model by reference, so it must outlive the dialog.
  connect(type, &QComboBox::currentIndexChanged, this, [&model, type](int) { model.SetType(type->currentData().toInt()); });
  connect(time, &CTimeCode::framesChanged, this, [&model](int frames) { model.SetFrames(frames); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ModKeyframeDialogView::ModKeyframeDialogView(CModKeyframeAttr& model, QWidget* parent) : QDialog(parent) {
  setWindowTitle(CModKeyframeAttr::kCaption);
  auto* layout = new QVBoxLayout(this);
  auto* frameBox = new QGroupBox("Frame", this);
  auto* frameLayout = new QVBoxLayout(frameBox);
  auto* frame = new CTimeCode(frameBox);
  frame->SetFrameRate(model.GetRate());
  frame->SetFrames(model.GetFrame());
  frameLayout->addWidget(frame);
  layout->addWidget(frameBox);

  auto* modeBox = new QGroupBox("Interpolation", this);
  auto* modeLayout = new QVBoxLayout(modeBox);
  auto* group = new QButtonGroup(this);
  struct Button {
    int id;
    const char* text;
  };
  const Button buttons[] = {{CModKeyframeAttr::kLinearButton, "&Linear"},
                            {CModKeyframeAttr::kSplineButton, "&Spline"},
                            {CModKeyframeAttr::kJumpButton, "&Jump"},
                            {CModKeyframeAttr::kEaseButton, "&Ease"}};
  for (const Button& b : buttons) {
    auto* radio = new QRadioButton(b.text, modeBox);
    group->addButton(radio, b.id);
    modeLayout->addWidget(radio);
  }
  // Not exclusive, because an exclusive group refuses to uncheck its checked button; this way
  // showChecked can clear all four when the model names none of them.
  group->setExclusive(false);
  auto showChecked = [group, &model] {
    for (QAbstractButton* button : group->buttons()) button->setChecked(group->id(button) == model.GetCheckedButton());
  };
  showChecked();
  layout->addWidget(modeBox);

  auto* valueRow = new QWidget(this);
  auto* valueLayout = new QFormLayout(valueRow);
  auto* value = new QDoubleSpinBox(valueRow);
  value->setRange(CModKeyframeAttr::kValueMin, CModKeyframeAttr::kValueMax);
  value->setSingleStep(CModKeyframeAttr::kValueIncrement);
  // Set before the value, which is rounded to the current decimals: under the default two, 1.234
  // would become 1.23.
  value->setDecimals(3);
  value->setValue(model.GetValue());
  valueLayout->addRow(QString::fromStdString(model.GetParamLabel()), value);
  valueRow->setVisible(model.IsValueEditable());
  layout->addWidget(valueRow);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(box);
  connect(frame, &CTimeCode::framesChanged, this, [&model](int frames) { model.OnFrameChanged(frames); });
  connect(value, &QDoubleSpinBox::valueChanged, this, [&model](double v) { model.OnValueChanged(v); });
  // A click on the checked button would uncheck it in this group, so showChecked restores what the
  // model says. idClicked comes from user clicks, not from setChecked, so this does not loop.
  connect(group, &QButtonGroup::idClicked, this, [&model, showChecked](int id) {
    model.OnButton(id);
    showChecked();
  });
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void InstallKeyframeDialogs(QWidget* parent) {
  // Becomes null when the parent is destroyed, so a runner called later falls back to the active
  // window.
  QPointer<QWidget> owner(parent);
  SetEaseDialogRunner([owner](CEaseDlg& model) {
    EaseDialogView dialog(model, owner ? owner.data() : QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
  });
  SetModKeyframeDialogRunner([owner](CModKeyframeAttr& model) {
    ModKeyframeDialogView dialog(model, owner ? owner.data() : QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
  });
}

}  // namespace kesto
