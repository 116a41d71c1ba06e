#pragma once
// The position, direction and scale page on screen: its four groups of spin edits, the three circular
// sliders of the rotation, the small reset buttons, the two check boxes and "Reset to Default". It
// shows the page model's values, captions and control states and hands every change to the model,
// which reports it to the properties view.

#include <QWidget>

#include <memory>

#include <map>

namespace kesto {

class CCircularSlider;
class CSpinEdit;
class CXYZParamPage;

class XYZParamWidget : public QWidget {
  Q_OBJECT
public:
  explicit XYZParamWidget(CXYZParamPage& page, QWidget* parent = nullptr);
  ~XYZParamWidget() override;

  // Shows the model's values and control states again.
  void ShowPage();
  QWidget* Control(int id) const;
  CXYZParamPage& Page() const { return m_page; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Build();

  CXYZParamPage& m_page;
  std::weak_ptr<const int> m_pageAlive;  // the sheet's pages may go before their widgets
  std::map<int, QWidget*> m_controls;
  CSpinEdit* m_edits[12] = {};
  CCircularSlider* m_sliders[3] = {};
  bool m_showing = false;
};

}  // namespace kesto
