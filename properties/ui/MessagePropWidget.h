#pragma once
// The "Transition" page on screen: a thin view over CMessagePropPage. Every control hands its change
// to the page, which applies it to the scene; the view shows the page again after each reload.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;

namespace kesto {

class CMessagePropPage;
class CNode;

class MessagePropWidget : public QWidget {
  Q_OBJECT
public:
  explicit MessagePropWidget(CMessagePropPage& page, QWidget* parent = nullptr);
  ~MessagePropWidget() override;
  void ShowPage();

  QLineEdit* nameEdit = nullptr;
  QLineEdit* descriptionEdit = nullptr;
  QCheckBox* persistentBox = nullptr;
  QCheckBox* swapBox = nullptr;
  QSlider* prioritySlider = nullptr;
  QLabel* priorityField = nullptr;
  QGroupBox* nodeGroup = nullptr;
  QCheckBox* loopBox = nullptr;
  QCheckBox* holdBox = nullptr;
  QCheckBox* continuousBox = nullptr;
  QGroupBox* transitionGroup = nullptr;
  QListWidget* availableList = nullptr;
  QListWidget* activeList = nullptr;
  QPushButton* addRemoveButton = nullptr;
  QCheckBox* currentFrameBox = nullptr;
  QCheckBox* visibleBox = nullptr;
  QCheckBox* preventBox = nullptr;
  QLineEdit* gpiField = nullptr;
  QLineEdit* keyboardField = nullptr;
  QPushButton* configurationButton = nullptr;
  QComboBox* nextTransitionList = nullptr;  // hidden, as in the page's template
  QComboBox* nodeChooser = nullptr;         // hidden too

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  CMessagePropPage& m_page;
  std::weak_ptr<const int> m_pageAlive;
  bool m_showing = false;
};

// The program's transition pop-up of "&Add >>" for a node with several transitions, opened beside the
// window of the page (`page`); without one the plain pop-up, with no preview, is used.
using SourceTransitionChooser = std::function<std::string(CNode* node, QWidget* page)>;
void SetSourceTransitionChooser(SourceTransitionChooser chooser);

// Installs (or removes) the "Transition" page's maker and widget maker for every properties view.
void InstallMessagePage(bool on);

}  // namespace kesto
