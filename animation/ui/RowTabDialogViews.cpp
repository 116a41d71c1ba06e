/*
 * Shows the row and tab dialogs as modal windows, each built on the stack from its model and gone
 * when the call returns. Both share Radios and AddButtons; after OK the chosen justification is
 * copied into the model and the result of its OnOK goes back to the caller. The tab dialog's two
 * number boxes instead feed the model on each edit, and its window placement is kept through
 * C2DTabDialog between calls.
 */
#include "animation/ui/RowTabDialogViews.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMoveEvent>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "animation/RowTabDialogs.h"

namespace kesto {

namespace {

// Each button's id is its radio value, so checkedId() gives the justification straight back. When
// value matches no radio, nothing is checked and checkedId() is -1.
template <size_t N>
QButtonGroup* Radios(QWidget* parent, QVBoxLayout* layout, const std::array<DialogRadio, N>& radios, int32_t value) {
  auto* group = new QButtonGroup(parent);
  auto* box = new QGroupBox("Justification", parent);
  auto* column = new QVBoxLayout(box);
  for (const DialogRadio& radio : radios) {
    auto* button = new QRadioButton(QString::fromUtf8(radio.text), box);
    button->setChecked(radio.value == value);
    group->addButton(button, radio.value);
    column->addWidget(button);
  }
  layout->addWidget(box);
  return group;
}

void AddButtons(QDialog& dialog, QVBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
}

// Showing, moving or resizing the tab dialog records its placement for the next time.
class TabDialog : public QDialog {
public:
  using QDialog::QDialog;

protected:
  void moveEvent(QMoveEvent* event) override {
    QDialog::moveEvent(event);
    Record();
  }
  void resizeEvent(QResizeEvent* event) override {
    QDialog::resizeEvent(event);
    Record();
  }

private:
  void Record() {
    // Moves and sizes that arrive while the window is hidden are not the user's and must not
    // replace the remembered placement.
    if (!isVisible()) return;
    // geometry() leaves out the window frame, as setGeometry() expects, so reopening does not
    // shift the dialog by its title bar. The final true marks the placement as valid.
    const QRect frame = geometry();
    C2DTabDialog::RecordPlacement({frame.x(), frame.y(), frame.width(), frame.height(), true});
  }
};

}  // namespace

bool RunRowDialogView(QWidget* parent, C2DRowDialog& model) {
  QDialog dialog(parent);
  dialog.setWindowTitle(C2DRowDialog::kTitle);
  auto* layout = new QVBoxLayout(&dialog);
  QButtonGroup* radios = Radios(&dialog, layout, C2DRowDialog::kRadios, model.justification);
  AddButtons(dialog, layout);
  if (dialog.exec() != QDialog::Accepted) return false;
  model.justification = radios->checkedId();
  return model.OnOK();
}

bool RunTabDialogView(QWidget* parent, C2DTabDialog& model) {
  TabDialog dialog(parent);
  dialog.setWindowTitle(C2DTabDialog::kTitle);
  auto* layout = new QVBoxLayout(&dialog);
  QButtonGroup* radios = Radios(&dialog, layout, C2DTabDialog::kRadios, model.justification);
  auto* form = new QFormLayout;
  auto* column = new QLineEdit(QString::fromStdString(model.ColumnText()), &dialog);
  column->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), column));
  auto* x = new QLineEdit(QString::fromStdString(model.XText()), &dialog);
  x->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), x));
  // Bounds the number of characters, not the value.
  x->setMaxLength(int(C2DTabDialog::kXPositionLimit));
  auto* autoErase = new QCheckBox("&Auto Erase", &dialog);
  autoErase->setChecked(model.autoErase);
  form->addRow("Tab Column:", column);
  form->addRow("X Position:", x);
  form->addRow(autoErase);
  layout->addLayout(form);
  // Edits reach the model at once, so after Cancel it has still been given the typed column and
  // position, though OnOK has not run.
  QObject::connect(column, &QLineEdit::textEdited, &dialog,
                   [&model](const QString& text) { model.EditColumn(text.toStdString()); });
  QObject::connect(x, &QLineEdit::textEdited, &dialog, [&model](const QString& text) { model.EditX(text.toStdString()); });
  AddButtons(dialog, layout);
  const C2DTabDialog::Placement last = C2DTabDialog::LastPlacement();
  if (last.valid) dialog.setGeometry(last.x, last.y, last.width, last.height);
  if (dialog.exec() != QDialog::Accepted) return false;
  model.justification = radios->checkedId();
  model.autoErase = autoErase->isChecked();
  return model.OnOK();
}

}  // namespace kesto
