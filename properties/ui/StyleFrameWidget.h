#pragma once
// The properties window's MDI child frame. Closing it only hides it, so opening it again shows the
// same pages; its caption is "Properties", never the document's title.

#include <QMdiSubWindow>

#include <functional>

namespace kesto {

class StyleFrameWidget : public QMdiSubWindow {
  Q_OBJECT
public:
  explicit StyleFrameWidget(QWidget* parent = nullptr);
  // Called when the frame is about to hide or show (the placement is saved, the clock page told).
  void SetShownHook(std::function<void(bool shown)> hook) { m_shown = std::move(hook); }

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  std::function<void(bool)> m_shown;
};

}  // namespace kesto
