#pragma once
// The "Advanced Text Effects" dialog on screen, a thin view over CAdvncdTextFXDlg: the In and Out
// pages, the "&Effect" list and every editor of the effect, "Cust&om >>", "&Save", "&Recall", "Clear",
// "E&xecute" and "Stop", the row and template-field moves. OK applies the effects to the text window
// and fits its node to them; "Close" gives the node back its opening length.

#include <QDialog>

#include <array>
#include <functional>
#include <string>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDial;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace kesto {

class CAdvncdTextFXDlg;
class CMfcglView;
class CNode;
class CWindow2D;
class ITextEffectsTarget;

class AdvncdTextFXDlgWidget : public QDialog {
  Q_OBJECT
public:
  AdvncdTextFXDlgWidget(CAdvncdTextFXDlg& model, ITextEffectsTarget& target, const std::string& effectsFolder,
                        QWidget* parent = nullptr);
  // The editors show the model's editor values.
  void ShowModel();
  bool IsExpanded() const { return m_expanded; }

  QRadioButton* inButton = nullptr;
  QRadioButton* outButton = nullptr;
  QComboBox* effectList = nullptr;
  QButtonGroup* directionGroup = nullptr;  // ids: the directions
  QSpinBox* offsetEdit = nullptr;
  QSpinBox* blurWidthEdit = nullptr;
  QSpinBox* blurHeightEdit = nullptr;
  QSpinBox* fadeEdit = nullptr;
  QSpinBox* kernEdit = nullptr;
  QButtonGroup* anchorGroup = nullptr;  // ids: the anchors
  QSpinBox* rotationEdit = nullptr;
  QDial* rotationDial = nullptr;
  QButtonGroup* axisGroup = nullptr;     // ids 0 x, 1 y, 2 z
  QButtonGroup* scalingGroup = nullptr;  // ids 0 none, 1 to, 2 from
  QCheckBox* verticalBox = nullptr;
  QCheckBox* horizontalBox = nullptr;
  QDoubleSpinBox* scaleEdit = nullptr;
  QSpinBox* characterDelayEdit = nullptr;
  QSpinBox* rowDelayEdit = nullptr;
  QSpinBox* durationEdit = nullptr;
  QLabel* durationLabel = nullptr;
  QCheckBox* perRowBox = nullptr;
  QButtonGroup* applyToGroup = nullptr;  // ids: the scopes
  QCheckBox* applyToAllBox = nullptr;    // hidden
  QPushButton* customButton = nullptr;
  QPushButton* executeButton = nullptr;
  QPushButton* stopButton = nullptr;
  QPushButton* applyButton = nullptr;  // hidden
  std::array<QToolButton*, 2> rowMove{};    // up, down
  std::array<QToolButton*, 2> fieldMove{};  // previous, next
  QWidget* customPanel = nullptr;

  void accept() override;
  void reject() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void BuildEditors();
  void Connect();
  // Every edit goes into the model's editor values at once.
  void ReadEditors();
  void SetExpanded(bool expanded);

  CAdvncdTextFXDlg& m_model;
  ITextEffectsTarget& m_target;
  std::string m_folder;
  bool m_showing = false;
  bool m_expanded = false;
};

// Runs the dialog for the text window of the node on the canvas (none: nothing plays); true when its
// effects were applied.
bool RunAdvancedTextEffects(CMfcglView* view, CNode& node, CWindow2D& window, const std::string& effectsFolder,
                            int videoWidth, QWidget* parent);

}  // namespace kesto
