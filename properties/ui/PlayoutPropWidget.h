#pragma once
// The "Playout" page on screen: the "Transfer" and "Play" colour buttons, the five group boxes and a
// dynamic button for every entry of the page's groups, placed where the page laid them out.

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QGroupBox;

namespace kesto {

class CColorButton;
class CDynamicButton;
class CPlayoutPropPg;

class PlayoutPropWidget : public QWidget {
  Q_OBJECT
public:
  // The receiver the play-state messages are posted to.
  uint32_t Receiver() const { return m_receiver; }
  explicit PlayoutPropWidget(CPlayoutPropPg& page, QWidget* parent = nullptr);
  ~PlayoutPropWidget() override;
  void ShowPage();

  CColorButton* transferButton = nullptr;
  CColorButton* playButton = nullptr;
  std::array<QGroupBox*, 5> groupBoxes{};
  std::array<std::vector<CDynamicButton*>, 5> buttons;

protected:
  void showEvent(QShowEvent* event) override;

private:
  CPlayoutPropPg& m_page;
  std::weak_ptr<const int> m_pageAlive;
  uint32_t m_receiver = 0;
};

// Installs (or removes) the "Playout" page's maker and widget maker for every properties view.
// The program hides and shows its scene windows around a transfer or a start of playback.
void InstallPlayoutPage(bool on, std::function<void(bool hide)> hideSceneWindows = {});

}  // namespace kesto
