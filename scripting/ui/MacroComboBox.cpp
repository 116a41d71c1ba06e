/*
 * Offers the macro names present when the box is made; the list is not refreshed afterwards.
 */
#include "scripting/ui/MacroComboBox.h"

#include <QLineEdit>

#include "scripting/MacroShotBox.h"

namespace kesto {

CMacroComboBox::CMacroComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  if (CMacroShotBox* shotBox = GetMacroShotBoxModel())
    for (const CMacroShotBox::Row& row : shotBox->Rows()) addItem(QString::fromStdString(row.entry->name));
  // Adding the first item to an empty combo box makes it current; without this reset, SelectedName
  // would return that macro although nobody chose it.
  setCurrentIndex(-1);
}

bool CMacroComboBox::SelectName(const std::string& name, bool putWhenMissing) {
  const int found = findText(QString::fromStdString(name), Qt::MatchFixedString);
  if (found >= 0) {
    setCurrentIndex(found);
    return true;
  }
  if (putWhenMissing) setEditText(QString::fromStdString(name));
  return false;
}

std::string CMacroComboBox::SelectedName() const { return currentText().toStdString(); }

}  // namespace kesto
