#pragma once
// The bevel page on screen: character depth, bevel depth and curve smoothness as spin edits with their
// track bars, the six bevel types as buttons (the current one pushed) and the bevel mode as radios.
// Each change goes into the page's data and is reported with the page's edit code; the view sets it on
// every selected element.

#include <QWidget>

#include <array>
#include <memory>

class QPushButton;
class QRadioButton;
class QSlider;

namespace kesto {

class CBevelPropPage;
class CSpinEdit;

class BevelPropWidget : public QWidget {
  Q_OBJECT
public:
  explicit BevelPropWidget(CBevelPropPage& page, QWidget* parent = nullptr);
  ~BevelPropWidget() override;
  void ShowPage();

  CSpinEdit* characterDepthEdit = nullptr;
  QSlider* characterDepthTrack = nullptr;
  CSpinEdit* bevelDepthEdit = nullptr;
  QSlider* bevelDepthTrack = nullptr;
  CSpinEdit* smoothnessEdit = nullptr;
  QSlider* smoothnessTrack = nullptr;
  std::array<QPushButton*, 6> typeButtons{};
  std::array<QRadioButton*, 3> modeRadios{};

private:
  void Report(int code);

  CBevelPropPage& m_page;
  std::weak_ptr<const int> m_pageAlive;  // the sheet's pages may go before their widgets
  bool m_showing = false;
};

}  // namespace kesto
