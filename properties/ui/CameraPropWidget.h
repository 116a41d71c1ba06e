#pragma once
// The camera page on screen: the projection radios and the lens, aspect, near and far clip as spin
// edits with track bars. Only the projection and the lens (of a perspective camera) are edited; the
// view applies them to the scene's camera.

#include <QWidget>

#include <memory>

class QRadioButton;
class QSlider;

namespace kesto {

class CCameraPropPage;
class CSpinEdit;

class CameraPropWidget : public QWidget {
  Q_OBJECT
public:
  explicit CameraPropWidget(CCameraPropPage& page, QWidget* parent = nullptr);
  ~CameraPropWidget() override;
  void ShowPage();

  QRadioButton* orthographicRadio = nullptr;
  QRadioButton* perspectiveRadio = nullptr;
  CSpinEdit* lensEdit = nullptr;
  QSlider* lensTrack = nullptr;
  CSpinEdit* aspectEdit = nullptr;
  CSpinEdit* nearEdit = nullptr;
  CSpinEdit* farEdit = nullptr;

private:
  CCameraPropPage& m_page;
  std::weak_ptr<const int> m_pageAlive;
  bool m_showing = false;
};

}  // namespace kesto
