#pragma once
// A combo box of the shot box's macro names, for choosing a message's embedded macro.

#include <QComboBox>

#include <string>

namespace kesto {

class CMacroComboBox : public QComboBox {
  Q_OBJECT
public:
  // Filled with the names of the shot box's rows, in list order; empty without a shot box.
  explicit CMacroComboBox(QWidget* parent = nullptr);
  // Selects the row whose name equals the name, ignoring case; when none does and asked, the name is
  // put into the edit field.
  bool SelectName(const std::string& name, bool putWhenMissing);
  // The chosen name, or the typed text when none is chosen.
  std::string SelectedName() const;
};

}  // namespace kesto
