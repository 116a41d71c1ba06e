#pragma once
// The "Copying..." window over a running copy: the file and its target folder, progress of the current
// file, an animation and Cancel. This is the window's state; a CopyStatusWindow (the Qt widget in ui/,
// a scripted double in tests) shows it and pumps its events while the copy runs on the same thread.

#include <string>

namespace kesto::fenwa {

class CopyStatusWindow {
public:
  virtual ~CopyStatusWindow() = default;
  virtual void ShowTexts(const std::string& source, const std::string& target) = 0;
  virtual void ShowProgress(int maximum, int position) = 0;
  virtual void ShowAnimation(bool playing) = 0;
  // Lets waiting input (Cancel, closing the window) through; called after every block.
  virtual void PumpMessages() = 0;
};

class CCopyStatusDlg {
public:
  // Shows the window (not owned) before a copy: active, animation playing.
  void Create(CopyStatusWindow* window);
  // After a copy: the window is gone; nothing is shown any more.
  void DestroyWindow();
  bool HasWindow() const { return m_window != nullptr; }
  bool IsActive() const { return m_bActive; }

  // Cancel, command 3 and closing the window: the copy stops before its next block.
  void OnStop();

  void SetTexts(const std::string& source, const std::string& target);
  void SetProgressRange(int maximum);
  void SetProgressPos(int position);
  void StopAnimation();
  void PlayAnimation();
  void PumpMessages();

  const std::string& SourceText() const { return m_strSource; }
  const std::string& TargetText() const { return m_strTarget; }
  int ProgressMaximum() const { return m_progressMax; }
  int ProgressPosition() const { return m_progressPos; }
  bool IsAnimating() const { return m_bAnimating; }

private:
  CopyStatusWindow* m_window = nullptr;
  std::string m_strSource;
  std::string m_strTarget;
  bool m_bActive = false;
  bool m_bAnimating = false;
  int m_progressMax = 100;
  int m_progressPos = 0;
};

}  // namespace kesto::fenwa
