// The transition pop-up and the file dialog with a check box.

#include "document/ui/TransitionListPopup.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace kesto {

// The model holds the rows, the selection and the final name, and the Qt list only mirrors it, so
// row numbers must mean the same in both. The rows are copied once, after OnInitDialog. A later
// change to the model's items would not reach the list.
TransitionListPopup::TransitionListPopup(CNode* node, CMouseOverListBox::Preview preview, QWidget* parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint), m_list(new QListWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_list);
  m_model.SetNode(node);
  m_model.List().SetPreview(std::move(preview));
  m_model.OnInitDialog();
  for (const std::string& name : m_model.List().Items()) m_list->addItem(QString::fromStdString(name));
  // Without tracking, itemEntered would fire only while a mouse button is held, and hovering would
  // not reach the model.
  m_list->setMouseTracking(true);
  connect(m_list, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) {
    const int row = m_list->row(item);
    m_model.List().OnMouseMove(row);
    // The highlighted row is read back from the model, not taken from the pointer, so the model
    // has the last word.
    m_list->setCurrentRow(m_model.List().GetCurSel(), QItemSelectionModel::ClearAndSelect);
  });
  connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    m_model.OnSelChange(m_list->row(item));
    if (m_model.IsEnded()) accept();
  });
  // An empty list has no row to measure, so its item height is passed as 0.
  const int itemHeight = m_list->count() > 0 ? m_list->sizeHintForRow(0) : 0;
  const int itemWidth = m_list->sizeHintForColumn(0);
  RECT parentRect{0, 0, 0, 0};
  if (parent) {
    const QRect frame = parent->frameGeometry();
    parentRect = RECT{frame.left(), frame.top(), frame.right(), frame.bottom()};
  }
  const RECT place = m_model.Placement(parentRect, itemWidth, itemHeight);
  setGeometry(place.left, place.top, place.right - place.left, place.bottom - place.top);
}

std::string TransitionListPopup::Choose(CNode* node, CMouseOverListBox::Preview preview, QWidget* parent) {
  TransitionListPopup popup(node, std::move(preview), parent);
  // The result of exec is not looked at: the name comes from the model however the pop-up was
  // closed.
  popup.exec();
  return popup.Model().GetChosenName();
}

// The model is held by reference and must outlive the dialog, whose signals write into it.
GenericFileDialog::GenericFileDialog(CGenericFileDialog& model, QWidget* parent)
    : QFileDialog(parent), m_model(model), m_check(new QCheckBox(QString::fromStdString(model.GetCheckText()))) {
  // A native dialog has no widget layout, and the check box below needs one.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(model.IsOpenDialog() ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  setFileMode(model.IsOpenDialog() ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!model.GetDefaultExtension().empty()) setDefaultSuffix(QString::fromStdString(model.GetDefaultExtension()));
  if (!model.GetFilter().empty()) setNameFilter(QString::fromStdString(model.GetFilter()));
  if (!model.GetFileName().empty()) selectFile(QString::fromStdString(model.GetFileName()));
  m_check->setChecked(model.GetCheckState());
  // rowCount() is the first free row, and the span of -1 stretches the box to the right edge.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(m_check, grid->rowCount(), 0, 1, -1);
  else if (layout()) layout()->addWidget(m_check);
  connect(m_check, &QCheckBox::toggled, this, [this](bool on) { m_model.OnCheckClicked(on); });
  connect(this, &QFileDialog::fileSelected, this, [this](const QString& path) { m_model.SetPathName(path.toStdString()); });
}

}  // namespace kesto
