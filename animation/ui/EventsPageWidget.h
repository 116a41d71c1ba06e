#pragma once
// The "Events" page on screen: the loop and pause groups, the next-event step, the events nodes, the
// playback event lists with their add/remove button, and the parameter panel of the chosen event. Every
// action goes to the page model, which reports the loop and pause edits to the properties window and
// edits the events directly; the widget shows the model again whenever it changes.

#include <QWidget>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QLineEdit;
class QRadioButton;

namespace kesto {

class CEventsPage;

class EventsPageWidget : public QWidget {
public:
  explicit EventsPageWidget(CEventsPage& page, QWidget* parent = nullptr);
  ~EventsPageWidget() override;
  // Shows the model's fields, lists and panel.
  void ShowPage();

  QCheckBox* loopBox = nullptr;
  QSpinBox* startEdit = nullptr;
  QSpinBox* endEdit = nullptr;
  QSpinBox* loopsEdit = nullptr;
  QSlider* loopsSlider = nullptr;
  QCheckBox* endlessBox = nullptr;
  QCheckBox* pauseBox = nullptr;
  QPlainTextEdit* pauseInfo = nullptr;
  QPushButton* modifyPause = nullptr;
  QPushButton* previousKey = nullptr;
  QPushButton* nextKey = nullptr;
  QListWidget* nodeList = nullptr;
  QPushButton* newNode = nullptr;
  QListWidget* availableList = nullptr;
  QListWidget* activeList = nullptr;
  QPushButton* addRemove = nullptr;
  QStackedWidget* panels = nullptr;
  // Panel controls.
  QListWidget* activationAvailable = nullptr;
  QListWidget* activationActive = nullptr;
  QPushButton* activationButton = nullptr;
  QLineEdit* externalDescription = nullptr;
  QLineEdit* externalTransition = nullptr;
  QRadioButton* descriptionMatch[4] = {};
  QRadioButton* transitionMatch[4] = {};
  QRadioButton* currentChannel = nullptr;
  QRadioButton* allChannels = nullptr;
  QPlainTextEdit* macroEdit = nullptr;
  QListWidget* gpiAvailable = nullptr;
  QListWidget* gpiActive = nullptr;
  QPushButton* gpiButton = nullptr;
  QPushButton* gpiMode = nullptr;
  QLabel* notifyId = nullptr;

private:
  QWidget* MakeActivationPanel();
  QWidget* MakeExternalPanel();
  QWidget* MakeMacroPanel();
  QWidget* MakeGpiPanel();
  QWidget* MakeNotifyPanel();
  void ShowPanel();

  CEventsPage& m_page;
  bool m_showing = false;
};

}  // namespace kesto
