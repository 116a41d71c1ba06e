#pragma once
// The widgets of the hardware configuration sheet's first two pages, over their models: each control
// passes the operator's choice to the model, then the page shows the model's state again.

#include <QWidget>
#include <array>

#include "boards/zirn/SabrConfigPages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace kesto {

class CQuonSabrBoardsPageWidget : public QWidget {
  Q_OBJECT
public:
  CQuonSabrBoardsPageWidget(CQuonSabrBoardsPage& model, QWidget* parent = nullptr);
  void Refresh();

  struct SlotControls {
    QRadioButton* use[3] = {};  // "Unused", "Air Channel", "Preview Channel"
    QLabel* picture = nullptr;
    QLabel* serial = nullptr;
    QLabel* type = nullptr;
  };
  std::array<SlotControls, 4> boardSlots{};

private:
  CQuonSabrBoardsPage& m_model;
};

class CQuonSabrSettingPageWidget : public QWidget {
  Q_OBJECT
public:
  CQuonSabrSettingPageWidget(CQuonSabrSettingPage& model, QWidget* parent = nullptr);
  void Refresh();

  std::array<QRadioButton*, 4> board{};
  std::array<QLabel*, 4> typeText{}, versionText{}, picture{};
  QComboBox* standard = nullptr;
  QComboBox* genlock = nullptr;
  QRadioButton *keyOn = nullptr, *keyOff = nullptr, *layerOn = nullptr, *layerOff = nullptr;
  QRadioButton *passOn = nullptr, *passOff = nullptr, *shapeOn = nullptr, *shapeOff = nullptr;
  QCheckBox* internalKeyer = nullptr;
  QSpinBox *vertical = nullptr, *horizontal = nullptr, *background = nullptr, *resetLine = nullptr, *phase = nullptr;
  QCheckBox *invert = nullptr, *autoGenlock = nullptr;
  QPushButton *defaultHorizontal = nullptr, *defaultVertical = nullptr, *advanced = nullptr;

private:
  CQuonSabrSettingPage& m_model;
  bool m_refreshing = false;
};

}  // namespace kesto
