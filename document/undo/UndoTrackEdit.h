#pragma once
// One edit of one parameter's keys in the key-frame graph (a key, curve or handle drag, an added or
// deleted key, a change of interpolation or tangent lock): the whole track as it was before and after,
// so that undo and redo restore the keys with their handles, modes and ease lengths exactly.

#include <cstdint>
#include <memory>
#include <string>

#include "document/UndoList.h"

namespace kesto {

class CKeyTrack;

class CUndoTrackEdit : public CUndoEvent {
public:
  // Keeps the track as it is now; text names the edit in the undo history.
  CUndoTrackEdit(CNode* node, int32_t param, const std::string& text);
  ~CUndoTrackEdit() override;

  // Keeps the track as the edit left it. False when the keys did not change (nothing to record).
  bool Finish();
  int32_t GetParam() const { return m_param; }

  bool Undo() override { return Apply(m_before.get()); }
  bool Redo() override { return Apply(m_after.get()); }
  bool Matches(int32_t mask) const override { return MatchesNodeRule(GetNode(), mask); }

private:
  bool Apply(const CKeyTrack* track);

  int32_t m_param;
  std::unique_ptr<CKeyTrack> m_before;
  std::unique_ptr<CKeyTrack> m_after;
};

}  // namespace kesto
