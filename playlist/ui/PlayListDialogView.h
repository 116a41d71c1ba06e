#pragma once
// The playlist window on screen: the take and air markers beside the grid with its header row, the
// Play, Take (a colour button) and Stop buttons, the current timecode, "TC Relative To" with what the
// timecodes are relative to, and the Configuration button. It shows its model and passes the keys, the
// buttons and the clicks beside the grid to it.

#include <memory>

#include <QWidget>

#include "playlist/PlayListDialog.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace kesto {

class CColorButton;
class PlayListGridWidget;

class PlayListDialogView : public QWidget, public CPlayListDialog::View {
public:
  PlayListDialogView(CPlayListDialog& dialog, QWidget* parent = nullptr);
  ~PlayListDialogView() override;
  // A new playlist window of its own with 500 blank lines, shown as a window of the parent; it goes
  // with its window when that closes.
  static PlayListDialogView* Open(QWidget* parent);

  CPlayListDialog& Dialog() { return m_dialog; }
  PlayListGridWidget* GridWidget() const { return m_grid; }
  QPushButton* PlayButton() const { return m_play; }
  CColorButton* TakeButton() const { return m_take; }
  QPushButton* StopButton() const { return m_stop; }
  QLabel* CurrentTimecode() const { return m_current; }
  QLabel* StatusLine() const { return m_status; }
  QWidget* MarkerStrip() const { return m_markers; }

  // ---- CPlayListDialog::View ----
  void Refresh() override;
  void FocusParentView() override;
  void ActivateFrame() override;
  bool RunConfiguration(CPlayListConfig& dialog) override;
  void ResizeFrameWidth(int32_t change) override;
  bool RunCutEffectDialog(CCutEffectDlg& dialog) override;
  void RepaintRow(int32_t row) override;

  // A key of the window: the edit accelerators run their commands, other keys go to the model.
  void OnGridKey(int virtualKey, Qt::KeyboardModifiers modifiers);
  // The edit command an accelerator stands for; 0 for none.
  static UINT AcceleratorCommand(int virtualKey, Qt::KeyboardModifiers modifiers);

private:
  std::unique_ptr<CPlayListDialog> m_owned;
  CPlayListDialog& m_dialog;
  PlayListGridWidget* m_grid = nullptr;
  QWidget* m_markers = nullptr;
  QPushButton* m_play = nullptr;
  CColorButton* m_take = nullptr;
  QPushButton* m_stop = nullptr;
  QPushButton* m_configuration = nullptr;
  QLabel* m_current = nullptr;
  QCheckBox* m_relative = nullptr;
  QLabel* m_relativeTo = nullptr;
  QLabel* m_status = nullptr;
};

}  // namespace kesto
