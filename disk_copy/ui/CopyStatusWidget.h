#pragma once
// The "Copying..." window: shows the status of g_statusDlg and lets Cancel and closing through while the
// copy pumps its events.

#include "disk_copy/CopyStatusDlg.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

namespace kesto::fenwa {

class CopyStatusWidget : public QDialog, public CopyStatusWindow {
  Q_OBJECT
public:
  explicit CopyStatusWidget(QWidget* parent = nullptr);

  void ShowTexts(const std::string& source, const std::string& target) override;
  void ShowProgress(int maximum, int position) override;
  void ShowAnimation(bool playing) override;
  void PumpMessages() override;

  int AnimationFrame() const { return m_frame; }

  void reject() override;  // Cancel, Escape and the close box

private:
  QLabel* m_source;
  QLabel* m_target;
  QLabel* m_animation;
  QProgressBar* m_progress;
  QTimer* m_timer;
  int m_frame = 0;
};

}  // namespace kesto::fenwa
