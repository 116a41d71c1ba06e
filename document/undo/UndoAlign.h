#pragma once
// The canvas's alignment of text windows: for each window node its values (CUndoAlign) or its
// rectangle (CUndoAlignSize) before and after. Every listed node is held with a reference.

#include <utility>
#include <vector>

#include "document/UndoList.h"
#include "platform/WinTypes.h"
#include "scene/KeyFrame.h"

namespace kesto {

// Owns one reference on each node it keeps.
template <class State>
class CAlignRecords {
public:
  CAlignRecords() = default;
  CAlignRecords(const CAlignRecords&) = delete;
  CAlignRecords& operator=(const CAlignRecords&) = delete;
  ~CAlignRecords();
  void Add(CNode* node, const State& state);
  const std::vector<std::pair<CNode*, State>>& Items() const { return m_items; }

private:
  std::vector<std::pair<CNode*, State>> m_items;
};

class CUndoAlign : public CUndoEvent {
public:
  CUndoAlign();

  bool Undo() override { return Apply(m_before); }
  bool Redo() override { return Apply(m_after); }
  bool Do() override { return true; }
  void Describe() override { SetText("2D Windows Alignment"); }
  bool Matches(int32_t mask) const override { return MatchesSceneRule(mask); }

  void AddBefore(CNode* node, const FrameValues* values);
  void AddAfter(CNode* node, const FrameValues* values);
  // The frame whose values the event keeps (0 until set).
  void SetFrame(int32_t frame) { m_frame = frame; }

private:
  bool Apply(const CAlignRecords<FrameValues>& records) const;

  int32_t m_frame = 0;
  CAlignRecords<FrameValues> m_before;
  CAlignRecords<FrameValues> m_after;
};

class CUndoAlignSize : public CUndoEvent {
public:
  CUndoAlignSize();

  bool Undo() override { return Apply(m_before); }
  bool Redo() override { return Apply(m_after); }
  bool Do() override { return true; }
  void Describe() override { SetText("2D Windows Alignment for Width and Height"); }
  bool Matches(int32_t mask) const override { return MatchesSceneRule(mask); }

  // Records the node's text window rectangle as it is now.
  void AddBefore(CNode* node);
  void AddAfter(CNode* node);

private:
  static bool Apply(const CAlignRecords<RECT>& records);

  CAlignRecords<RECT> m_before;
  CAlignRecords<RECT> m_after;
};

}  // namespace kesto
