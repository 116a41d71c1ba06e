// The chooser dialog.

#include "document/ui/SceneListDialog.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace kesto {

SceneListDialog::SceneListDialog(CSceneListDlg& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_combo(new QComboBox(this)) {
  setWindowTitle(CSceneListDlg::kCaption);
  auto* layout = new QVBoxLayout(this);
  m_combo->setEditable(true);
  for (const std::string& choice : model.choices) m_combo->addItem(QString::fromStdString(choice));
  // Set after the items are added, because the first item added to an empty combo box becomes
  // current and would replace the text.
  m_combo->setEditText(QString::fromStdString(model.chosen));
  layout->addWidget(m_combo);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(m_combo->view(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    // accept() reads the combo's current text, so the clicked row has to become current first.
    m_combo->setCurrentIndex(index.row());
    accept();
  });
  if (model.MovesToPosition()) move(model.position.left, model.position.top);
}

void SceneListDialog::accept() {
  // The box is editable, so the text handed to the model may be none of the choices, or empty.
  m_model.OnOK(m_combo->currentText().toStdString());
  QDialog::accept();
}

}  // namespace kesto
