#pragma once
// The thin edit control over a playlist cell: a QLineEdit, white on black, that hands keys, typed
// characters and clicks to its editor model and shows the model's text, caret and selection. It
// commits when it loses the focus (or when the grid closes it) and only once.

#include <memory>

#include <QLineEdit>

#include "playlist/PlayListPopupEdit.h"

namespace kesto {

class PlayListPopupEditView : public QLineEdit {
  Q_OBJECT
public:
  PlayListPopupEditView(std::unique_ptr<CPlayListPopupEdit> model, QWidget* parent);
  ~PlayListPopupEditView() override;

  CPlayListPopupEdit& Model() { return *m_model; }
  // The model's text, caret and selection on screen.
  void ShowModel();
  // Commits the text once: the model's focus-loss step.
  void Commit();
  bool Committed() const { return m_committed; }
  // Called once the focus went and the text is committed (the grid closes the editor).
  std::function<void()> onClosed;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;

private:
  void TakeState();
  std::unique_ptr<CPlayListPopupEdit> m_model;
  bool m_committed = false;
};

}  // namespace kesto
