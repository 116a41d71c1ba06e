#pragma once
// The undo and redo history window: the chooser's lines in a list, its caption, label and OK text.
// The chosen line tells how many steps OK stands for.

#include <QDialog>

#include "document/UndoDialog.h"

class QListWidget;
class QPushButton;

namespace kesto {

class UndoHistoryWidget : public QDialog {
  Q_OBJECT
public:
  UndoHistoryWidget(CUndoList& list, bool undoMode, QWidget* parent = nullptr);

  // The steps OK stands for (0 without any line).
  int32_t StepCount() const { return m_model.GetStepCount(); }
  QListWidget* Lines() const { return m_lines; }
  QPushButton* OkButton() const { return m_ok; }

  // Runs the window; the steps chosen, or 0 for cancel.
  static int32_t Choose(CUndoList& list, bool undoMode, QWidget* parent);

private:
  CUndoDialog m_model;
  QListWidget* m_lines = nullptr;
  QPushButton* m_ok = nullptr;
};

}  // namespace kesto
