#pragma once
// The chooser dialog over CSceneListDlg: the choices in a combo box, a double-click in its list works
// as OK.

#include <QComboBox>
#include <QDialog>

#include "document/SceneListDlg.h"

namespace kesto {

class SceneListDialog : public QDialog {
  Q_OBJECT
public:
  explicit SceneListDialog(CSceneListDlg& model, QWidget* parent = nullptr);
  QComboBox* Combo() const { return m_combo; }
  void accept() override;

private:
  CSceneListDlg& m_model;
  QComboBox* m_combo;
};

}  // namespace kesto
