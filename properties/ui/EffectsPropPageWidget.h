#pragma once
// The "Effects" page on screen over CEffectsPropPage: the available and active lists, the add/remove
// button, the key buttons and the settings pane below them; and the page's program host, which reaches
// the canvas of the bound scene document.

#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

namespace kesto {

class C2DObjectEffect;
class CEffectsPropPage;

class EffectsPropPageWidget : public QWidget {
  Q_OBJECT
public:
  EffectsPropPageWidget(CEffectsPropPage& page, QWidget* parent = nullptr);
  ~EffectsPropPageWidget() override;

  void Refresh();
  void ShowKeyControls(bool shown);
  // Where the settings panes go (below the key buttons).
  QWidget* PaneArea() const { return m_paneArea; }
  QListWidget* AvailableList() const { return m_available; }
  QListWidget* ActiveList() const { return m_active; }
  QPushButton* AddRemoveButton() const { return m_addRemove; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  CEffectsPropPage& m_page;
  QListWidget* m_available = nullptr;
  QListWidget* m_active = nullptr;
  QPushButton* m_addRemove = nullptr;
  QPushButton* m_remove = nullptr;
  QPushButton* m_prev = nullptr;
  QPushButton* m_next = nullptr;
  QLabel* m_prevText = nullptr;
  QLabel* m_nextText = nullptr;
  QWidget* m_paneArea = nullptr;
  bool m_syncing = false;
};

// Registers the effects page, the face and edge page and their widgets with the properties view (every
// view made afterwards); off puts the placeholders back. `applyToMainWindow` is the face and edge page's
// message 1129 (the canvas comes forward).
void InstallEffectsPages(bool on = true, std::function<void()> applyToMainWindow = {});
// An image effect whose key frames changed (or that a 2D image was given) is shown in the settings
// pane of the effects page, when a properties view has the page's window; false when none has.
bool ShowImageEffectOnEffectsPages(C2DObjectEffect* effect);

}  // namespace kesto
