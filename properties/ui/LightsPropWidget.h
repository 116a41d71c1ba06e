#pragma once
// The "Lighting" page on screen: the global light's intensity and colour sphere, the six lights' on/off
// buttons and number buttons, and for the current light its type (flood or spot), colour sphere,
// intensity, icon, and the spot light's attenuation and angle. Every control hands its change to the
// page, which reports it to the sheet; the view applies it and the page shows itself again.

#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace kesto {

class CColorSphere;
class CLightsPropPage;
class CSpinEdit;

class LightsPropWidget : public QWidget {
  Q_OBJECT
public:
  explicit LightsPropWidget(CLightsPropPage& page, QWidget* parent = nullptr);
  ~LightsPropWidget() override;
  void ShowPage();

  CSpinEdit* globalIntensityEdit = nullptr;  // 1327
  QSlider* globalIntensityTrack = nullptr;   // 1329
  CColorSphere* globalSphere = nullptr;      // 1330
  std::array<QRadioButton*, 6> onButtons{};  // 1263 to 1268
  std::array<QPushButton*, 6> numberButtons{};  // 1334 to 1339
  QRadioButton* floodRadio = nullptr;        // 1369
  QRadioButton* spotRadio = nullptr;         // 1370
  CColorSphere* sphere = nullptr;            // 1282
  CSpinEdit* intensityEdit = nullptr;        // 1304
  QSlider* intensityTrack = nullptr;         // 1260
  QGroupBox* spotGroup = nullptr;            // 1362
  QLabel* attenuationLabel = nullptr;        // 1366
  CSpinEdit* attenuationEdit = nullptr;      // 1305
  QSlider* attenuationTrack = nullptr;       // 1258
  QLabel* angleLabel = nullptr;              // 1364
  CSpinEdit* angleEdit = nullptr;            // 1219
  QSlider* angleTrack = nullptr;             // 1276
  QCheckBox* iconBox = nullptr;              // 1360

private:
  // Runs a change of the page, then shows the page again unless the change took it away.
  template <typename Change>
  void Apply(Change change);
  void ConnectPair(CSpinEdit* edit, QSlider* track, void (CLightsPropPage::*set)(int32_t));

  CLightsPropPage& m_page;
  std::weak_ptr<const int> m_pageAlive;
  bool m_showing = false;
};

}  // namespace kesto
