#pragma once
// The window of the delay and loop check: the question, a frame-count field for a pause's delay and a
// number field for a loop's iterations, with OK and Cancel. OK answers the question shown and moves on
// to the next; the window closes with OK once nothing is left to ask.

#include <QDialog>

class QLabel;
class QSlider;

namespace kesto {

class CDelayLoopChange;
class CSpinEdit;
class CTimeCode;

class CDelayLoopChangeDlg : public QDialog {
public:
  // mainWindowRate: the main window's frame rate preference; 0 without a main window (30 is used).
  CDelayLoopChangeDlg(CDelayLoopChange& model, double mainWindowRate, QWidget* parent = nullptr);

  // 1 (OK) at once and unseen without a scene or when nothing needs asking; otherwise 1 once every
  // question was answered, 2 (Cancel) when the operator cancels. Keys already changed stay changed.
  int DoModal();

  QLabel* Message() const { return m_message; }
  QLabel* Label() const { return m_label; }
  CTimeCode* Delay() const { return m_delay; }
  CSpinEdit* Iterations() const { return m_iterations; }
  void accept() override;

private:
  void ShowQuestion();

  CDelayLoopChange& m_model;
  QLabel* m_message = nullptr;
  QLabel* m_label = nullptr;
  CTimeCode* m_delay = nullptr;
  CSpinEdit* m_iterations = nullptr;
  QSlider* m_slider = nullptr;
  QLabel* m_bitmap = nullptr;
};

}  // namespace kesto
