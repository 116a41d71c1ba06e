#pragma once
// The playlist grid's undo stack: steps of recorded changes (a cell's old text and enabled flag, a line
// inserted or deleted, two rows swapped, a copy of the line groups), oldest first, without a depth
// limit. Each record tells the undo window with 0x7EA (wParam 1), each pop that returns a change and
// each Clear with 0x7EA (wParam 0). Nothing is recorded while recording is off (an Undo runs).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageHub.h"
#include "playlist/PlayListGroupManager.h"

namespace kesto {

enum PlaylistUndoKind : int32_t {
  kUndoCellText = 0,
  kUndoLineInserted = 1,
  kUndoLineDeleted = 2,
  kUndoRowsSwapped = 5,
  kUndoGroups = 8,
};

struct PlaylistUndoItem {
  std::string oldText;  // kind 0
  int32_t row = 0;
  int32_t column = 0;   // the field index; kind 5: the second row
  int32_t kind = kUndoCellText;
  int32_t oldState = 1;  // kind 0: the field's enabled flag
  std::unique_ptr<PlayListGroups> groups;  // kind 8
};

class PlaylistUndoStack {
public:
  static constexpr UINT kUndoChanged = 0x7EA;

  explicit PlaylistUndoStack(MessageHub* hub = GetMessageHub()) : m_hub(hub) {}

  void SetNotifyWindow(ReceiverId window) { m_notify = window; }
  // A new, empty step (also while recording is off).
  void BeginStep();
  void RecordCellChange(const std::string& oldText, int32_t oldState, int32_t row, int32_t column);
  void RecordLineOp(int32_t kind, int32_t row, int32_t second);
  void RecordGroups(std::unique_ptr<PlayListGroups> snapshot, int32_t row, int32_t column);
  // The last change of the last step; none when there is no step, and none (removing the step) when
  // the last step is empty.
  std::unique_ptr<PlaylistUndoItem> PopItem();
  void Clear();

  size_t StepCount() const { return m_steps.size(); }
  size_t ItemCount() const;
  bool IsRecording() const { return m_recording; }
  void SetRecording(bool on) { m_recording = on; }

private:
  void Append(std::unique_ptr<PlaylistUndoItem> item);
  void Notify(WPARAM wParam);

  MessageHub* m_hub;
  ReceiverId m_notify = 0;
  bool m_recording = true;
  std::vector<std::vector<std::unique_ptr<PlaylistUndoItem>>> m_steps;
};

}  // namespace kesto
