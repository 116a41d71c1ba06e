#pragma once
// The lights page on screen: the global light's colour, and for the six lights their on/off switches
// and number buttons, and for the current light its type (flood or spot), colour, icon, and the spot
// light's attenuation and angle. Each change goes into the page's data and is reported with the
// page's edit code; the view applies it to the light elements of the scene.

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace kesto {

class CColorButton;
class CLightsPropPage;

class LightsPropWidget : public QWidget {
  Q_OBJECT
public:
  explicit LightsPropWidget(CLightsPropPage& page, QWidget* parent = nullptr);
  ~LightsPropWidget() override;
  void ShowPage();
  // Where a colour button asks for a colour (a colour dialog; tests answer directly). Answers false
  // when nothing was chosen.
  std::function<bool(uint32_t& colour)> chooseColour;

  CColorButton* globalColourButton = nullptr;
  std::array<QCheckBox*, 6> onBoxes{};
  std::array<QPushButton*, 6> numberButtons{};
  QRadioButton* floodRadio = nullptr;
  QRadioButton* spotRadio = nullptr;
  CColorButton* colourButton = nullptr;
  QSpinBox* attenuationEdit = nullptr;
  QSpinBox* angleEdit = nullptr;

private:
  void Report(int code);

  CLightsPropPage& m_page;
  std::weak_ptr<const int> m_pageAlive;
  bool m_showing = false;
};

}  // namespace kesto
