// A timebox: key marks, key grab and drag, span move and stretch, the menu and status texts.

#include "document/TimelineItem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "document/TimeSlider.h"
#include "document/TimelineFrame.h"
#include "document/TimelineView.h"
#include "document/undo/UndoMoveKF.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"

namespace kesto {

// Keeps one timeline box tied to a counted node reference and turns pointer positions into key and
// span edits on that node. Keys are stored relative to the node's in frame, while grabs, menus and
// undo use absolute frames, so most methods convert with GetInFrame. A key drag runs OnLeftDown,
// OnMouseMove, then OnLeftUp, sharing the grabbed frame and parameters. When OnLeftDown grabs
// nothing, a span drag may end in EndSpanDrag, which relies on the shifts that OnLeftDown set to
// zero.
CTimelineItem::CTimelineItem(CNode* node, int32_t param, CTimelineFrame* frame)
    : m_node(node), m_param(param), m_frame(frame) {
  if (m_node) m_node->AddRef();
}

CTimelineItem::~CTimelineItem() {
  if (m_node) CNode::Release(m_node);
}

// Clearing the pointer keeps the destructor from releasing the same reference twice. The methods
// that read the node test for null, so a detached box just yields empty results.
void CTimelineItem::DetachNode() {
  if (m_node) CNode::Release(m_node);
  m_node = nullptr;
}

// Returns null for a node row, a detached box, or a node with no active animation, so callers must
// test the result.
CKeyTrack* CTimelineItem::GetTrack() const {
  if (!m_node || m_param < 0) return nullptr;
  CNodeAnimation* anim = m_node->GetActiveAnimation();
  return anim ? anim->GetTrack(m_param) : nullptr;
}

// The result is in frame client coordinates, not box coordinates. Callers read a negative value as
// a key that is not on screen.
int32_t CTimelineItem::KeyX(int32_t relativeFrame) const {
  return m_frame->FrameToX(m_node->GetInFrame() + relativeFrame);
}

// A key is in reach up to two pixels either side: for a key at 50, x from 48 to 52 hits.
bool CTimelineItem::KeyNear(int32_t keyX, int32_t x) const { return keyX >= 0 && std::abs(x - keyX) < 3; }

std::vector<TimelineKeyMark> CTimelineItem::KeyMarks() const {
  std::vector<TimelineKeyMark> marks;
  CNodeAnimation* anim = m_node ? m_node->GetActiveAnimation() : nullptr;
  if (!anim) return marks;
  // Keys count from 0 within the span, so a span of 40 frames has its last key position at 39.
  const int32_t last = anim->GetDuration() - 1;
  std::set<int32_t> seen;
  auto add = [&](int32_t rel) {
    const int32_t fx = KeyX(rel);
    if (fx < 0) return;
    const int32_t x = fx - m_rect.x;
    // One mark per pixel column: keys of several tracks on the same frame, or close frames when
    // zoomed out, collapse into the first one added.
    if (!seen.insert(x).second) return;
    // The first key's bar runs right from x and the last key's runs left, so both stay inside the
    // box. Others are centred: x of 50 gives 48 to 52.
    if (rel == 0)
      marks.push_back({m_node->GetInFrame(), x, x + 4});
    else if (rel == last)
      marks.push_back({m_node->GetInFrame() + rel, x - 4, x});
    else if (x <= m_rect.width + 2)
      marks.push_back({m_node->GetInFrame() + rel, x - 2, x + 2});
  };
  if (m_param >= 0) {
    if (CKeyTrack* track = GetTrack())
      for (const auto& [rel, key] : track->keys) (void)key, add(rel);
  } else {
    for (const auto& [param, track] : anim->Tracks())
      for (const auto& [rel, key] : track->keys) (void)key, (void)param, add(rel);
  }
  return marks;
}

int32_t CTimelineItem::LineX() const {
  const int32_t x = m_frame->GetLineX() - m_rect.x;
  return x >= 0 && x < m_rect.width ? x : -1;
}

bool CTimelineItem::OnLeftDown(int32_t x, int32_t y) {
  m_startShift = m_endShift = 0;
  m_grabbedKey = -1;
  m_grabbedParams.clear();
  if (IsNodeRow()) m_grabbedParam = -1;
  else m_grabbedParam = m_param;
  // In the lower half the last key cannot be grabbed, so a press there can stretch the end of the
  // span instead. In a box 16 high, offsets from 8 down count as lower.
  const bool lower = y - m_rect.y >= m_rect.height / 2;
  CNodeAnimation* anim = m_node ? m_node->GetActiveAnimation() : nullptr;
  if (anim && !m_frame->IsCoarseZoom()) {
    const int32_t last = anim->GetDuration() - 1;
    if (IsNodeRow() || m_grabbedParam < 0) {
      for (const auto& [param, track] : anim->Tracks())
        for (const auto& [rel, key] : track->keys) {
          (void)key;
          if (rel == 0) continue;
          // Keys are walked in frame order, so this ends only the current track; the next track is
          // still searched.
          if (rel == last && lower) break;
          if (!KeyNear(KeyX(rel), x)) continue;
          // The first key in reach fixes the grabbed frame. Later hits only add their parameter,
          // so that a drag on a node row moves several tracks together.
          if (m_grabbedKey < 0) m_grabbedKey = m_node->GetInFrame() + rel;
          m_grabbedParam = param;
          m_grabbedParams.push_back(param);
        }
    } else if (CKeyTrack* track = GetTrack()) {
      for (const auto& [rel, key] : track->keys) {
        (void)key;
        if (rel == last && lower) continue;
        if (KeyNear(KeyX(rel), x)) {
          m_grabbedKey = m_node->GetInFrame() + rel;
          break;
        }
      }
    }
  }
  if (!m_selected || m_frame->IsCtrlHeld()) m_frame->SelectTimebox(this);
  // This stays at the frame where the drag began while m_grabbedKey follows the pointer; the undo
  // record needs both.
  m_dragStart = m_grabbedKey;
  m_keyMoved = false;
  return m_grabbedKey >= 0;
}

// Skips the first key, and the last key in the lower half, so that the cursor does not offer a
// grab on the span's ends there.
bool CTimelineItem::IsOverKey(int32_t x, int32_t y) const {
  CNodeAnimation* anim = m_node ? m_node->GetActiveAnimation() : nullptr;
  if (!anim || m_frame->IsCoarseZoom()) return false;
  const bool lower = y - m_rect.y >= m_rect.height / 2;
  const int32_t last = anim->GetDuration() - 1;
  for (const auto& [param, track] : anim->Tracks()) {
    if (!IsNodeRow() && param != m_param) continue;
    for (const auto& [rel, key] : track->keys) {
      (void)key;
      if (rel == 0 || (rel == last && lower)) continue;
      if (KeyNear(KeyX(rel), x)) return true;
    }
  }
  return false;
}

void CTimelineItem::OnMouseMove(int32_t x, bool leftDown) {
  if (!leftDown) {
    m_grabbedParams.clear();
    if (IsNodeRow()) m_grabbedParam = -1;
    return;
  }
  if (m_frame->IsCoarseZoom() || m_grabbedKey < 0 || !m_node) return;
  m_keyMoved = true;
  if (m_grabbedParam < 0) return;
  const int32_t f = m_frame->XToFrame(x);
  // Moves within the same frame do nothing, and a negative frame is no valid target.
  if (f < 0 || f == m_grabbedKey) return;
  if (IsNodeRow())
    for (int32_t param : m_grabbedParams) m_node->MoveKey(param, m_grabbedKey, f);
  else
    m_node->MoveKey(m_param, m_grabbedKey, f);
  const float rate = m_frame->GetFrameRate();
  m_frame->ShowStatus("Moved to " + ShortTimecode(f, rate) + " (" + ShortTimecode(f - m_node->GetInFrame(), rate) +
                      " relative to object)");
  // The next move looks the key up at this frame, so without the update it would search where the
  // key no longer is.
  m_grabbedKey = f;
  m_frame->KeyChanged(this);
}

void CTimelineItem::OnLeftUp() {
  m_grabbedParams.clear();
  // Node rows record -1 in place of a parameter, since their drag may have moved keys of several
  // tracks.
  const int32_t param = IsNodeRow() ? -1 : m_grabbedParam;
  if (IsNodeRow()) m_grabbedParam = -1;
  if (m_keyMoved && m_node) {
    auto* event = new CUndoMoveKF(m_node);
    event->Set(m_dragStart, m_grabbedKey, param);
    m_frame->PushUndo(event);
    m_frame->RebuildCurrentMotionPath();
  }
  m_keyMoved = false;
}

// Edges are relative to the old box. With a width of 200, (20, 220) moves the span, (20, 200)
// drags its start and (0, 220) its end.
bool CTimelineItem::EndSpanDrag(int32_t left, int32_t right) {
  const int32_t oldWidth = m_rect.width;
  if (!m_node || m_frame->IsCoarseZoom() || (left == 0 && right == oldWidth)) return false;
  const int32_t oldIn = m_node->GetInFrame();
  if (left != 0 && m_node->GetName() != "Camera") {
    const int32_t in = std::max(m_frame->XToFrame(m_rect.x + left), 0);
    m_startShift = in - oldIn;
    m_node->SetInFrame(in, true);
  }
  if (right - left != oldWidth) {
    const int32_t outBefore = m_node->GetOutFrame();
    // SetInFrame has already carried the end along, so a start-only drag takes the shift back.
    // Moving 10..50 to start at 15 gives an end of 55, then 55 - 5 = 50, and m_endShift becomes
    // -5.
    const int32_t out = right == oldWidth ? outBefore - m_startShift : m_frame->XToFrame(m_rect.x + right);
    // An end at or before the start is ignored, which leaves m_endShift at zero.
    if (out > m_node->GetInFrame()) {
      m_node->SetOutFrame(out, true, true);
      m_endShift = m_node->GetOutFrame() - outBefore;
    }
  }
  if (m_startShift == 0 && m_endShift == 0) return false;
  m_node->RebuildMotionPath();
  return true;
}

std::string CTimelineItem::SpanStatusText(int32_t left, int32_t right) const {
  if (!m_node) return {};
  const int32_t in = m_node->GetInFrame();
  int32_t start = left != 0 ? m_frame->XToFrame(m_rect.x + left) : in;
  start = std::max(start, 0);
  // An unchanged width means a plain move, so the end follows the start: 10..50 with its start at
  // 15 reads as ending at 55.
  const int32_t end = right - left == m_rect.width ? m_node->GetOutFrame() + (start - in)
                                                   : m_frame->XToFrame(m_rect.x + right);
  const float rate = m_frame->GetFrameRate();
  return m_node->GetName() + " starts at " + ShortTimecode(start, rate) + ", ends at " + ShortTimecode(end, rate) +
         ", duration " + ShortTimecode(end - start, rate);
}

std::vector<std::string> CTimelineItem::MenuTexts(bool* modifyEnabled, bool* addEnabled, bool* deleteEnabled) const {
  std::vector<std::string> out;
  if (!m_node) return out;
  const float rate = m_frame->GetFrameRate();
  const int32_t in = m_node->GetInFrame(), outFrame = m_node->GetOutFrame();
  out.push_back(IsNodeRow() ? m_node->GetName() : m_text + " of " + m_node->GetName());
  out.push_back("Starts " + ShortTimecode(in, rate));
  out.push_back("Ends " + ShortTimecode(outFrame, rate));
  out.push_back("Duration " + ShortTimecode(outFrame - in, rate));
  // A parameter row offers modify and delete on an existing key, or add where there is none. A
  // node row leaves add and delete enabled.
  bool modify = false, add = true, del = true;
  if (!IsNodeRow()) {
    if (m_grabbedKey >= 0 && m_node->GetKeyAt(m_param, m_grabbedKey, nullptr, nullptr)) {
      modify = true;
      add = false;
      out.push_back("Keyframe selected at " + ShortTimecode(m_grabbedKey, rate));
    } else {
      del = false;
    }
    if (CKeyTrack* track = GetTrack()) {
      // Counts the initial value too: keys at 0, 12 and 30 are listed as the initial value, #1 and
      // #2.
      int32_t index = 0;
      char text[160];
      for (const auto& [rel, key] : track->keys) {
        if (rel == 0)
          std::snprintf(text, sizeof text, "Initial value: %-7.3f at %s", key.value,
                        ShortTimecode(in + rel, rate).c_str());
        else
          std::snprintf(text, sizeof text, "Keyframe #%d: %-7.3f at %s", index, key.value,
                        ShortTimecode(in + rel, rate).c_str());
        ++index;
        out.push_back(text);
      }
    }
  } else if (m_grabbedKey >= 0) {
    if (const int32_t count = m_node->CountKeysAt(m_grabbedKey); count > 0) {
      modify = true;
      out.push_back("Keyframe selected at " + ShortTimecode(m_grabbedKey, rate) + " (" + std::to_string(count) +
                    " attributes)");
    }
  }
  if (modifyEnabled) *modifyEnabled = modify;
  if (addEnabled) *addEnabled = add;
  if (deleteEnabled) *deleteEnabled = del;
  return out;
}

// Appends each removed parameter with its old value, which the caller needs to build an undo
// record. The value is read before the key goes.
bool CTimelineItem::DeleteKeysAt(int32_t frame, std::vector<std::pair<int32_t, double>>& deleted) {
  if (!m_node) return false;
  bool any = false;
  if (!IsNodeRow()) {
    double value = 0;
    if (m_node->GetKeyAt(m_param, frame, &value, nullptr) && m_node->DeleteKey(m_param, frame)) {
      deleted.emplace_back(m_param, value);
      any = true;
    }
  } else if (m_node->CountKeysAt(frame) > 0 && m_node->GetActiveAnimation()) {
    // This bound must match kLastParam in TimelineView.cpp, which the other key commands use.
    for (int32_t param = 0; param <= 47; ++param) {
      double value = 0;
      // Only keys actually deleted are listed.
      if (m_node->GetKeyAt(param, frame, &value, nullptr) && m_node->DeleteKey(param, frame)) {
        deleted.emplace_back(param, value);
        any = true;
      }
    }
  }
  if (any) m_frame->KeyChanged(this);
  return any;
}

// Works at the current frame, not at the grabbed key, and refuses node rows because they name no
// single parameter.
bool CTimelineItem::SetKeyValueAtCurrentFrame(double value) {
  if (!m_node || IsNodeRow()) return false;
  return m_node->SetKey(m_param, m_frame->GetCurrentFrame(), value, -1, true);
}

}  // namespace kesto
