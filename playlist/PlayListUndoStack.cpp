/*
 * Collects playlist changes into steps and hands them back one at a time, newest first. BeginStep
 * opens a step, the Record methods build an item and pass it to Append, and PopItem takes items
 * off the last step.
 */
#include "playlist/PlayListUndoStack.h"

namespace kesto {

void PlaylistUndoStack::BeginStep() { m_steps.emplace_back(); }

void PlaylistUndoStack::Append(std::unique_ptr<PlaylistUndoItem> item) {
  if (!m_recording) return;
  // A change recorded before any BeginStep opens a step by itself, and later ones join it.
  if (m_steps.empty()) m_steps.emplace_back();
  m_steps.back().push_back(std::move(item));
  Notify(1);
}

void PlaylistUndoStack::RecordCellChange(const std::string& oldText, int32_t oldState, int32_t row, int32_t column) {
  auto item = std::make_unique<PlaylistUndoItem>();
  item->oldText = oldText;
  item->oldState = oldState;
  item->row = row;
  item->column = column;
  item->kind = kUndoCellText;
  Append(std::move(item));
}

void PlaylistUndoStack::RecordLineOp(int32_t kind, int32_t row, int32_t second) {
  auto item = std::make_unique<PlaylistUndoItem>();
  item->kind = kind;
  item->row = row;
  item->column = second;
  Append(std::move(item));
}

void PlaylistUndoStack::RecordGroups(std::unique_ptr<PlayListGroups> snapshot, int32_t row, int32_t column) {
  auto item = std::make_unique<PlaylistUndoItem>();
  item->kind = kUndoGroups;
  item->row = row;
  item->column = column;
  item->groups = std::move(snapshot);
  Append(std::move(item));
}

std::unique_ptr<PlaylistUndoItem> PlaylistUndoStack::PopItem() {
  if (m_steps.empty()) return nullptr;
  auto& step = m_steps.back();
  // Taking the last item leaves its step empty, and the next call removes that step. A step of two
  // changes thus takes three calls: two items, then null, which marks its end.
  if (step.empty()) {
    m_steps.pop_back();
    return nullptr;
  }
  std::unique_ptr<PlaylistUndoItem> item = std::move(step.back());
  step.pop_back();
  Notify(0);
  return item;
}

void PlaylistUndoStack::Clear() {
  m_steps.clear();
  Notify(0);
}

size_t PlaylistUndoStack::ItemCount() const {
  size_t n = 0;
  for (const auto& step : m_steps) n += step.size();
  return n;
}

void PlaylistUndoStack::Notify(WPARAM wParam) {
  if (m_hub && m_notify != 0 && m_hub->HasReceiver(m_notify)) m_hub->Send(m_notify, kUndoChanged, wParam, 0);
}

}  // namespace kesto
