#pragma once
// The playlist wait dialog on screen ("Play List Wait"): a small window that shows the wait's text,
// gives the model its timer and passes keys to it. It is not modal, so the playlist window's Stop stays
// within reach while the wait runs; its run returns when the wait ends.

#include <QDialog>

#include "playlist/PlayListWaits.h"

class QLabel;
class QTimer;

namespace kesto {

class PlayListWaitView : public QDialog, public CPlayListWaitDialog::View {
  Q_OBJECT
public:
  PlayListWaitView(CPlayListWaitDialog& dialog, QWidget* parent = nullptr);
  ~PlayListWaitView() override;

  // Shows the dialog and returns its result once the wait has ended.
  int Run();

  void SetTimer(UINT id, UINT periodMs) override;
  void KillTimer(UINT id) override;
  void EndDialog(int result) override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  CPlayListWaitDialog& m_dialog;
  QLabel* m_text;
  QTimer* m_timer;
  bool m_done = false;
};

// The runner CPlayListWaits takes: the Qt view over the dialog.
int RunPlayListWaitDialog(CPlayListWaitDialog& dialog, QWidget* parent);

}  // namespace kesto
