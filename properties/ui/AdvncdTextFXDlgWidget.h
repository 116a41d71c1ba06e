#pragma once
// The "Advanced Text Effects" dialog on screen, a thin view over CAdvncdTextFXDlg: the In and Out
// pages, the "&Effect" list, the duration, "&Save", "&Recall" and "Clear". OK applies the effects to
// the text window and fits its node to them; "Close" gives the node back its opening length.

#include <QDialog>

#include <string>

class QComboBox;
class QRadioButton;
class QSpinBox;

namespace kesto {

class CAdvncdTextFXDlg;
class CNode;
class CWindow2D;

class AdvncdTextFXDlgWidget : public QDialog {
  Q_OBJECT
public:
  AdvncdTextFXDlgWidget(CAdvncdTextFXDlg& model, const std::string& effectsFolder, QWidget* parent = nullptr);
  void ShowModel();

  QRadioButton* inButton = nullptr;
  QRadioButton* outButton = nullptr;
  QComboBox* effectList = nullptr;
  QSpinBox* durationEdit = nullptr;

private:
  void StoreDuration();
  CAdvncdTextFXDlg& m_model;
  std::string m_folder;
  bool m_showing = false;
};

// Runs the dialog for the text window of the node; true when its effects were applied.
bool RunAdvancedTextEffects(CNode& node, CWindow2D& window, const std::string& effectsFolder, int videoWidth,
                            QWidget* parent);

}  // namespace kesto
