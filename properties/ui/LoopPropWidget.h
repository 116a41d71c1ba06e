#pragma once
// The loop and pause page on screen: the loop switch, its start and end frames, the repeat count and
// the endless mark, and the pause switch with its type and time-out. Each change goes into the page's
// data and is reported with the page's edit code; the view keys it on the scene's "Events" node.

#include <QWidget>

#include <memory>

class QCheckBox;
class QSpinBox;

namespace kesto {

class CLoopPropPage;

class LoopPropWidget : public QWidget {
  Q_OBJECT
public:
  explicit LoopPropWidget(CLoopPropPage& page, QWidget* parent = nullptr);
  ~LoopPropWidget() override;
  void ShowPage();

  QCheckBox* loopBox = nullptr;
  QSpinBox* startEdit = nullptr;
  QSpinBox* endEdit = nullptr;
  QSpinBox* countEdit = nullptr;
  QCheckBox* endlessBox = nullptr;
  QCheckBox* pauseBox = nullptr;
  QSpinBox* typeEdit = nullptr;
  QSpinBox* timeoutEdit = nullptr;

private:
  void Take(int code);

  CLoopPropPage& m_page;
  std::weak_ptr<const int> m_pageAlive;  // the sheet's pages may go before their widgets
  bool m_showing = false;
};

}  // namespace kesto
