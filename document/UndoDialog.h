#pragma once
// The undo and redo history chooser: which events it lists, its texts, and how many steps the chosen
// line means. The window itself is drawn by the views; this holds what it shows and returns.

#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

class CUndoList;

class CUndoDialog {
public:
  CUndoDialog(CUndoList* list, bool undoMode);

  // Fills the lines (each event described first), selects the most recent undoable event or the next
  // redoable one, and sets the step count to 1.
  void OnInitDialog();
  void OnSelChangeEvents(int32_t selectedIndex);

  const std::string& GetCaption() const { return m_caption; }
  const std::string& GetLabel() const { return m_label; }
  const std::string& GetOkText() const { return m_okText; }
  const std::vector<std::string>& GetLines() const { return m_lines; }
  int32_t GetSelection() const { return m_selection; }
  int32_t GetStepCount() const { return m_stepCount; }

private:
  CUndoList* m_list;
  bool m_undoMode;
  int32_t m_stepCount = 0;
  int32_t m_selection = -1;
  std::string m_caption = "Undo List";
  std::string m_label = "Undoable Events";
  std::string m_okText = "Undo";
  std::vector<std::string> m_lines;
};

}  // namespace kesto
