#pragma once
// The values of a node at one frame were changed: the frame values before and after, and which keys
// the change added, so that Undo can delete those and give the others their old values back.

#include <optional>
#include <vector>

#include "document/UndoList.h"
#include "scene/KeyFrame.h"

namespace kesto {

class CUndoModKF : public CUndoEvent {
public:
  CUndoModKF(CNode* node, int32_t frame);

  bool Undo() override;
  bool Redo() override;
  // After the edit: takes the after record; false when nothing changed (the recorder drops the event).
  bool Do() override;
  void Describe() override;
  bool Matches(int32_t mask) const override { return MatchesNodeRule(GetNode(), mask); }

  int32_t GetFrame() const { return m_frame; }
  void SetFrame(int32_t frame) { m_frame = frame; }
  const std::vector<int32_t>& GetAddedKeys() const { return m_addedKeys; }

protected:
  bool HasBefore() const { return m_before.has_value(); }
  bool HasAfter() const { return m_after.has_value(); }
  bool ApplyBefore();
  bool ApplyAfter();
  // Deletes the keys the change added; false without active document or animation.
  bool DeleteAddedKeys();

private:
  int32_t m_frame;
  std::optional<FrameValues> m_before;
  std::optional<FrameValues> m_after;
  std::vector<int32_t> m_beforeKeys;
  std::vector<int32_t> m_afterKeys;
  std::vector<int32_t> m_addedKeys;
};

}  // namespace kesto
