// How a 3D template places its characters while the operator types, deletes, breaks rows and moves
// the caret: position keys of the child characters at the template's playback frame, rows 0.5 apart,
// spaces 0.125 wide, each row kept at the justification line.

#include <algorithm>
#include <limits>

#include "elements/3DTemplate.h"
#include "elements/ImageElementHost.h"
#include "render_device/GL.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"
#include "platform/TextCodec.h"

namespace kesto {

namespace {

constexpr double kSpace = 0.125;
constexpr double kRowHeight = 0.5;

// Gives null both for a missing node and for a node whose element is not a character, so callers
// need only one check.
CCharacterPrimitive* CharacterOf(const CNode* n) { return n ? dynamic_cast<CCharacterPrimitive*>(n->GetPrimitive()) : nullptr; }

}  // namespace

// Position reads and SetNodePosition writes go through this frame, so an edit reads and keys the
// same moment. Without a node it falls back to 0.
int32_t C3DTemplate::Frame() const { return node ? node->GetPlaybackFrame() : 0; }

// Takes the first three frame values as x, y and z. On failure p is left untouched, and
// PlaceCaretAtRowStart and SetText rely on that: they preset p to the caret and ignore the result.
bool C3DTemplate::Position(const CNode* n, double p[3]) const {
  if (!n) return false;
  FrameValuesRef v = const_cast<CNode*>(n)->GetFrameValues(Frame(), 0, false);
  if (!v) return false;
  for (int k = 0; k < 3; ++k) p[k] = v[k];
  return true;
}

// A missing node or one without an element counts as 0 wide, so RemoveCharacter shifts nothing
// when no removed child is remembered.
double C3DTemplate::Width(const CNode* n) {
  double w = 0, h = 0;
  if (n && n->GetPrimitive()) n->GetPrimitive()->GetExtent(&w, &h);
  return w;
}

// A child that is no character, or whose row is still negative, counts as being on the caret's
// current row. The answer for such a child therefore changes whenever `row` does.
int32_t C3DTemplate::RowOf(const CNode* n) const {
  const CCharacterPrimitive* c = CharacterOf(n);
  const int32_t r = c ? c->row : -1;
  return r < 0 ? row : r;
}

bool C3DTemplate::SetNodePosition(CNode* n, double x, double y, double z) {
  if (!n) return false;
  const int32_t f = Frame();
  n->SetKey(XPosition, f, x, 0, true);
  n->SetKey(YPosition, f, y, 0, true);
  n->SetKey(ZPosition, f, z, 0, true);
  return true;
}

// Reads the position first and keys the sum, so offsets accumulate: two calls with dx 0.2 move the
// node by 0.4. A node without readable values is not keyed at all.
bool C3DTemplate::OffsetNode(CNode* n, double dx, double dy, double dz) {
  double p[3];
  if (!Position(n, p)) return false;
  return SetNodePosition(n, p[0] + dx, p[1] + dy, p[2] + dz);
}

// ---- rows ----

CNode* C3DTemplate::NextOnRow(CNode* n) const {
  // Children are kept in reading order, so the next on the row is the next sibling, provided its
  // row number matches. Without n the walk starts just after the caret: the sibling after `left`
  // when `left` is on the current row, otherwise `right` if that is.
  if (!node) return nullptr;
  if (n) {
    CNode* next = node->GetNextChild(n);
    return next && RowOf(next) == RowOf(n) ? next : nullptr;
  }
  if (left && RowOf(left) == row) {
    CNode* next = node->GetNextChild(left);
    return next && RowOf(next) == row ? next : nullptr;
  }
  return right && RowOf(right) == row ? right : nullptr;
}

CNode* C3DTemplate::PreviousOnRow(CNode* n) const {
  if (!node) return nullptr;
  // Without n the answer is `left` itself, since that is the child just before the caret. `right`
  // is consulted only when `left` lies on another row or is missing.
  if (n) {
    CNode* previous = node->GetPrevChild(n);
    return previous && RowOf(previous) == RowOf(n) ? previous : nullptr;
  }
  if (left && RowOf(left) == row) return left;
  if (right && RowOf(right) == row) {
    CNode* previous = node->GetPrevChild(right);
    return previous && RowOf(previous) == RowOf(right) ? previous : nullptr;
  }
  return nullptr;
}

// `left` wins when both neighbours are on the row. SetJustification depends on this: getting
// `right` back tells it that the caret stands before the first character of the row.
CNode* C3DTemplate::CaretRowNeighbour() const {
  if (left && RowOf(left) == row) return left;
  if (right && RowOf(right) == row) return right;
  return nullptr;
}

// Walks back sibling by sibling until the row number changes. Null means the caret row has no
// character next to the caret, and Row then returns an empty list.
CNode* C3DTemplate::FirstOnRow(CNode* n) const {
  if (!n) n = CaretRowNeighbour();
  if (!n || !node) return nullptr;
  while (CNode* previous = PreviousOnRow(n)) n = previous;
  return n;
}

std::vector<CNode*> C3DTemplate::Row(CNode* from) const {
  std::vector<CNode*> out;
  for (CNode* n = FirstOnRow(from); n; n = NextOnRow(n)) out.push_back(n);
  return out;
}

// The edges start at opposite extremes so that the first readable character sets both. The right
// edge is position plus width: characters at 1.0 and 1.4, the second 0.3 wide, give 1.0 to 1.7.
bool C3DTemplate::GroupExtentX(const std::vector<CNode*>& group, double* l, double* r) const {
  *l = std::numeric_limits<double>::max();
  *r = -std::numeric_limits<double>::max();
  if (group.empty()) return false;
  for (CNode* n : group) {
    double p[3];
    if (!Position(n, p)) continue;
    *l = std::min(*l, p[0]);
    *r = std::max(*r, p[0] + Width(n));
  }
  return true;
}

void C3DTemplate::OffsetGroup(const std::vector<CNode*>& group, double dx, double dy, double dz) {
  for (CNode* n : group) OffsetNode(n, dx, dy, dz);
}

// Moves the group as one block, so gaps between characters, including those left by spaces,
// survive. With the line at 4 and a group from 1 to 3, left moves it by 3, centre by 2 and right
// by 1.
void C3DTemplate::Justify(const std::vector<CNode*>& group) {
  double l = 0, r = 0;
  if (!GroupExtentX(group, &l, &r)) return;
  const double x = GetJustifyX();
  if (justification == 1) OffsetGroup(group, x - l, 0, 0);
  if (justification == 2) OffsetGroup(group, x - (l + r) / 2, 0, 0);
  if (justification == 3) OffsetGroup(group, x - r, 0, 0);
}

// ---- the caret ----

double C3DTemplate::GetJustifyX() const {
  switch (justification) {
    case 1: return localBounds[0];
    case 2: return (double(localBounds[0]) + double(localBounds[1])) / 2;
    case 3: return localBounds[1];
    default: return 0;
  }
}

void C3DTemplate::SetCaret(double x, double y, double z) {
  caret[0] = x, caret[1] = y, caret[2] = z;
  // With characters present only the caret moves. In an empty template the caret also defines
  // where the text will stand, so the bounds shrink to that point and the centre is keyed there;
  // later GetJustifyX calls read those bounds.
  if (!node || node->GetChildCount() > 0) return;
  localBounds[0] = localBounds[1] = float(x);
  localBounds[2] = localBounds[3] = float(y);
  localBounds[4] = localBounds[5] = float(z);
  const int32_t f = Frame();
  node->SetKey(XCenter, f, x, 0, true);
  node->SetKey(YCenter, f, y, 0, true);
  node->SetKey(ZCenter, f, z, 0, true);
}

// Puts the caret at the left edge of n and makes n's row current, keeping the caret's depth.
// `left` and `right` are not touched; the caller has to set them to match.
bool C3DTemplate::PlaceCaretAt(CNode* n) {
  double p[3];
  if (!Position(n, p)) return false;
  SetCaret(p[0], p[1], caret[2]);
  row = RowOf(n);
  return true;
}

bool C3DTemplate::PlaceCaretAfter(CNode* n) {
  double p[3];
  if (!Position(n, p)) return false;
  SetCaret(p[0] + Width(n), p[1], caret[2]);
  row = RowOf(n);
  return true;
}

// Only a direct child of the template is accepted, because the caret's neighbours are siblings
// under its node. Afterwards n is `left`, its next sibling is `right`, and the caret stands at n's
// right edge.
bool C3DTemplate::SelectCharacter(CNode* n) {
  if (!n || !node || n->GetParent() != node) return false;
  left = n;
  right = node->GetNextChild(n);
  return PlaceCaretAfter(n);
}

// Takes the height and depth of the first child of the whole template, not of the current row, and
// leaves `row` as it is. Without children the caret's own height and depth stay.
void C3DTemplate::PlaceCaretAtRowStart() {
  CNode* first = node ? node->GetNextChild(nullptr) : nullptr;
  double p[3] = {caret[0], caret[1], caret[2]};
  if (first) Position(first, p);
  SetCaret(GetJustifyX(), first ? p[1] : caret[1], first ? p[2] : caret[2]);
}

bool C3DTemplate::MoveCaret(int32_t direction) {
  if (!node) return false;
  switch (direction) {
    // Steps back over one character: `left` becomes `right` and the child before it the new
    // `left`. As this follows child order, stepping back from a row start lands before the last
    // character of the row above, and PlaceCaretAt updates `row`.
    case 1:
      if (!left) return false;
      PlaceCaretAt(left);
      right = left;
      left = node->GetPrevChild(right);
      return true;
    // The mirror of direction 1: the caret passes over `right` and stands behind it, on whatever
    // row that character has.
    case 2:
      if (!right) return false;
      left = right;
      right = node->GetNextChild(left);
      return PlaceCaretAfter(left);
    case 3: {
      CNode* neighbour = CaretRowNeighbour();
      CNode* before = neighbour ? node->GetPrevChild(neighbour) : nullptr;
      CNode* first = before ? FirstOnRow(before) : nullptr;
      if (!first) return false;
      PlaceCaretAt(first);
      right = first;
      left = node->GetPrevChild(first);
      return true;
    }
    // Walks to the last character of the caret row; the child after it opens the next row and the
    // caret goes in front of it. A caret row with no neighbouring character gives false.
    case 4: {
      CNode* neighbour = CaretRowNeighbour();
      if (!neighbour) return false;
      CNode* last = neighbour;
      while (CNode* next = NextOnRow(last)) last = next;
      CNode* first = node->GetNextChild(last);
      if (!first) return false;  // the last row
      PlaceCaretAt(first);
      right = first;
      left = node->GetPrevChild(first);
      return true;
    }
    default: return false;
  }
}

// ---- editing ----

void C3DTemplate::ShiftRowForInsert(CNode* n) {
  const double w = Width(n);
  std::vector<CNode*> before, after;
  for (CNode* p = PreviousOnRow(n); p; p = PreviousOnRow(p)) before.push_back(p);
  for (CNode* a = NextOnRow(n); a; a = NextOnRow(a)) after.push_back(a);
  if (justification == 1) {
    OffsetGroup(after, w, 0, 0);
  } else if (justification == 2) {
    OffsetNode(n, -w / 2, 0, 0);
    OffsetGroup(before, -w / 2, 0, 0);
    OffsetGroup(after, w / 2, 0, 0);
  } else if (justification == 3) {
    OffsetNode(n, -w, 0, 0);
    OffsetGroup(before, -w, 0, 0);
  }
}

// Places an existing character node at the caret: it joins the template's children, takes the
// caret's position and row, and the row makes room for it. The character must already have a node,
// otherwise nothing changes and the result is false.
bool C3DTemplate::InsertCharacter(CCharacterPrimitive* character, const FrameValues* /*values*/) {
  if (!character || !node) return false;
  CNode* n = character->GetNode();
  if (!n) return false;
  CopyAppearance(character);
  codes.push_back(character->code);
  // The node may already be a child, as when SetText calls, and must not count itself. With n as
  // the sole child the test is 1 > 1, so the template counts as having been empty and the anchor
  // is keyed at the end.
  const bool hadChildren = node->GetChildCount() > (n->GetParent() == node ? 1 : 0);
  if (n->GetParent() != node) {
    if (CNode* old = n->GetParent()) old->RemoveChild(n);
    node->AddChild(n);
    if (auto* scene = dynamic_cast<CSceneGraph*>(GetSceneGraph())) scene->AddNode(n, node, n->GetId(), false);
  }
  // Row walks and caret neighbours follow child order, so n has to take its place by `right`
  // before SelectCharacter looks up its siblings.
  if (right && right != n)
    if (auto* scene = dynamic_cast<CSceneGraph*>(GetSceneGraph())) scene->ReorderNode(n, right);
  SetNodePosition(n, caret[0], caret[1], caret[2]);
  character->row = row;
  SelectCharacter(n);
  ShiftRowForInsert(n);
  // The shift may have moved n under centre or right justification, so the caret is set behind it
  // again.
  SelectCharacter(n);
  // Growing with -1 first brings the ids level with the codes, so the last entry belongs to the
  // code just appended.
  nodeIds.resize(codes.size(), -1);
  nodeIds.back() = n->GetId();
  if (!hadChildren) UpdateAnchorKeys(Frame(), -1);
  return true;
}

// A space has no node: it exists as code 32 with id -1 and as a gap, made by advancing the caret
// and pushing the rest of the row along. `left` and `right` stay, so the next character is still
// inserted between them.
void C3DTemplate::InsertSpace() {
  codes.push_back(32);
  nodeIds.resize(codes.size(), -1);
  nodeIds.back() = -1;
  SetCaret(caret[0] + kSpace, caret[1], caret[2]);
  std::vector<CNode*> after;
  for (CNode* a = NextOnRow(nullptr); a; a = NextOnRow(a)) after.push_back(a);
  for (CNode* a : after) {
    FrameValuesRef v = a->GetFrameValues(a->GetInFrame(), 0, false);
    if (v) a->SetKey(XPosition, a->GetInFrame(), v[XPosition] + kSpace, 0, true);
  }
}

void C3DTemplate::BreakRow(CNode* n) {
  if (!node) return;
  // With nothing after the caret only the caret moves: a caret at y 2.0 on row 0 goes to y 1.5 on
  // row 1, at the justification line. The next character inserted takes that row number.
  if (!n) {
    SetCaret(GetJustifyX(), caret[1] - kRowHeight, caret[2]);
    ++row;
    return;
  }
  // n and the rest of its row move down, while the part before n stays. Both halves are justified
  // again separately, since each is now a row with its own extent.
  std::vector<CNode*> before;
  for (CNode* p = PreviousOnRow(n); p; p = PreviousOnRow(p)) before.insert(before.begin(), p);
  std::vector<CNode*> moved{n};
  for (CNode* a = NextOnRow(n); a; a = NextOnRow(a)) moved.push_back(a);
  const int32_t nodeRow = RowOf(n);
  // Everything after the moved group goes one row down first, so the row walks still see the old rows.
  std::vector<CNode*> later;
  for (CNode* a = node->GetNextChild(moved.back()); a; a = node->GetNextChild(a)) later.push_back(a);
  Justify(before);
  for (CNode* m : moved) {
    if (CCharacterPrimitive* c = CharacterOf(m)) c->row = nodeRow + 1;
    OffsetNode(m, 0, -kRowHeight, 0);
  }
  Justify(moved);
  for (CNode* a : later) {
    if (CCharacterPrimitive* c = CharacterOf(a)) c->row = RowOf(a) + 1;
    OffsetNode(a, 0, -kRowHeight, 0);
  }
  // Also makes n's new row the current one, with the caret in front of n.
  PlaceCaretAt(n);
}

// Closes the gap after a child has left; OnChildNodeRemoved must have run first, as it sets
// `removed` and the caret's neighbours. The removed node's width is read here, so the node must
// still exist. Followers on the row move left by that width, then the row is justified again.
void C3DTemplate::RemoveCharacter() {
  if (!node) return;
  const double w = Width(removed);
  std::vector<CNode*> group;
  if (right && RowOf(right) == row) {
    std::vector<CNode*> shifted{right};
    for (CNode* a = NextOnRow(right); a; a = NextOnRow(a)) shifted.push_back(a);
    OffsetGroup(shifted, -w, 0, 0);
    group = Row(right);
  } else {
    group = Row(nullptr);
  }
  Justify(group);
  removed = nullptr;
  if (left)
    PlaceCaretAfter(left);
  else if (CNode* first = node->GetNextChild(nullptr))
    PlaceCaretAfter(first);
  else
    PlaceCaretAtRowStart();
}

void C3DTemplate::SetJustification(int32_t value) {
  justification = value;
  if (node)
    for (CNode* first = node->GetNextChild(nullptr); first;) {
      std::vector<CNode*> group{first};
      for (CNode* a = NextOnRow(first); a; a = NextOnRow(a)) group.push_back(a);
      Justify(group);
      first = node->GetNextChild(group.back());
    }
  // The rows have moved, so the caret is placed again from its neighbour. On an empty row it goes
  // straight to the new justification line.
  CNode* neighbour = CaretRowNeighbour();
  if (neighbour && neighbour == right)
    PlaceCaretAt(right);
  else if (neighbour)
    PlaceCaretAfter(left);
  else
    SetCaret(GetJustifyX(), caret[1], caret[2]);
  UpdateAnchorKeys(Frame(), -1);
  if (INodeChannel* channel = GetFrameBuffer()) channel->InvalidateCanvas();
}

// Lays the widths of each row end to end from the first character's x and keeps the furthest right
// edge. With x 1, a row of 0.3 and 0.4 reaches 1.7 and a second row of 1.0 reaches 2.0, so the box
// extends to at least 2.0.
bool C3DTemplate::UpdateExtent(int32_t frame) {
  CNode* first = node ? node->GetNextChild(nullptr) : nullptr;
  double x0 = 0;
  if (first)
    if (FrameValuesRef v = first->GetFrameValues(frame, 0, false)) x0 = v[XPosition];
  localBounds[0] = localBounds[1] = float(x0);
  double widest = -std::numeric_limits<double>::max(), sum = x0;
  int32_t counter = 0;
  for (CNode* n = first; n; n = node->GetNextChild(n)) {
    if (RowOf(n) == counter) {
      sum += Width(n);
      continue;
    }
    widest = std::max(widest, sum);
    ++counter;
    sum = double(localBounds[0]) + Width(n);
  }
  widest = std::max(widest, sum);
  const bool result = ComputeGroupBounds(frame, false, true);
  // The row estimate can only widen the computed box in x, never shrink it, so this has to follow
  // ComputeGroupBounds.
  localBounds[0] = float(std::min(x0, double(localBounds[0])));
  localBounds[1] = float(std::max(widest, double(localBounds[1])));
  return result;
}

// Keys the template's centre on the justification side of all its characters, with height and
// depth taken from the first one. Parameter -1 or XCenter is accepted; any other parameter, an
// empty template or a justification outside 1 to 3 keys nothing and gives false.
bool C3DTemplate::UpdateAnchorKeys(int32_t frame, int32_t parameter) {
  if (parameter != -1 && parameter != XCenter) return false;
  CNode* first = node ? node->GetNextChild(nullptr) : nullptr;
  if (!first) return false;
  FrameValuesRef v = first->GetFrameValues(frame, 0, false);
  if (!v) return false;
  std::vector<CNode*> all;
  for (CNode* n = first; n; n = node->GetNextChild(n)) all.push_back(n);
  double l = 0, r = 0;
  GroupExtentX(all, &l, &r);
  double x = 0;
  if (justification == 1) x = l;
  else if (justification == 2) x = (l + r) / 2;
  else if (justification == 3) x = r;
  else return false;
  node->SetKey(XCenter, frame, x, 0, true);
  node->SetKey(YCenter, frame, v[YPosition], 0, true);
  node->SetKey(ZCenter, frame, v[ZPosition], 0, true);
  return true;
}

bool C3DTemplate::NudgeRow(int32_t direction, double step) {
  // Directions 8 to 13 are the coarse forms of 1 to 6, with ten times the step: direction 9 with
  // step 0.01 becomes direction 2 with 0.1, a move to the right.
  if (direction >= 8 && direction <= 13) {
    direction -= 7;
    step *= 10;
  }
  const double d[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  if (direction < 1 || direction > 6) return false;
  const std::vector<CNode*> group = Row(nullptr);
  if (group.empty()) return false;
  const double* v = d[direction - 1];
  OffsetGroup(group, v[0] * step, v[1] * step, v[2] * step);
  if (INodeChannel* channel = GetFrameBuffer()) channel->InvalidateCanvas();
  return true;
}

// ---- the whole text ----

namespace {

// The canvas view's context made current while a text is typed (glyph meshes and their textures are
// made in it), when the thread has none; released afterwards.
class TypingContext {
public:
  explicit TypingContext(ICanvasView* view) {
    CGL* gl = ElementDevice();
    // m_view is set only when this object made the context current, so the destructor never
    // releases one that the thread already had.
    if (view && view->HasContext() && !(gl && gl->GetCurrentContext()) && view->MakeContextCurrent(true)) m_view = view;
  }
  ~TypingContext() {
    if (m_view) m_view->MakeContextCurrent(false);
  }
  // A copy would release the same context a second time.
  TypingContext(const TypingContext&) = delete;
  TypingContext& operator=(const TypingContext&) = delete;

private:
  ICanvasView* m_view = nullptr;
};

}  // namespace

bool C3DTemplate::SetText(const std::u16string& text, bool ansi) {
  if (GetTextBstr(false) == text) return false;
  auto* scene = dynamic_cast<CSceneGraph*>(GetSceneGraph());
  ICanvasView* view = CanvasView();
  INodeDocument* doc = Document();
  // Everything the typing needs is checked before the first change, so a false result leaves the
  // old characters in place.
  if (!node || !scene || !view || !doc) return false;
  // A red-locked template keeps its text while the system plays out.
  const bool playout = SceneSettings::IsPlayoutMode();
  if (playout && node->GetEditLevel() > 2) return false;
  // The update itself is no playout edit: the switch is off while the text is typed.
  SceneSettings::SetPlayoutMode(false);
  TypingContext context(view);
  // The characters are removed and typed with "Default" active; the transition that was active
  // before is restored at the end.
  const std::string transition = scene->GetActiveTransitionName();
  scene->ActivateTransition("Default", false);
  CNode* first = node->GetNextChild(nullptr);
  // The new text starts at the height and depth of the old first character, which must be read
  // before that node is removed. Without one, the caret's values serve.
  double p[3] = {caret[0], caret[1], caret[2]};
  if (first) Position(first, p);
  // Collected first, because removing a node during the walk would break the step to its next
  // sibling.
  std::vector<CNode*> children;
  for (CNode* c = node->GetNextChild(nullptr); c; c = node->GetNextChild(c)) children.push_back(c);
  // The characters go as the document deletes nodes: out of the selection, the views told first.
  for (CNode* c : children) {
    if (scene->IsSelected(c)) scene->Deselect(c);
    doc->NotifyViews(5, c);
    scene->RemoveNode(c, true, false);
  }
  if (!(scene->IsSelected(node) && scene->GetSelectedCount() == 1)) doc->NotifyViews(1, node);
  codes.clear();
  nodeIds.clear();
  // These may still point at nodes just removed, and the first insertion would otherwise use them
  // as neighbours.
  left = right = removed = nullptr;
  row = 0;
  SetCaret(GetJustifyX(), p[1], p[2]);
  for (char16_t unit : text) {
    if (unit == u'\r') {
      NewLine();
      continue;
    }
    // Skipped so that "\r\n" breaks the row once.
    if (unit == u'\n') continue;
    if (unit == u' ') {
      InsertSpace();
      continue;
    }
    uint32_t code = unit;
    // As the canvas types it in Unicode input: only a code above 255 is a wide character; a code of
    // one byte is named by that byte.
    uint8_t wide = unit > 255 ? 1 : 0;
    if (ansi) {
      // The one Windows-1252 byte that reads back as this unit; none: the unit is skipped.
      int byte = -1;
      // A search over the code page: U+20AC, for example, is found at byte 128, which becomes the
      // code. Byte 0 is not tried.
      for (int b = 1; b < 256 && byte < 0; ++b) {
        const char ch = char(b);
        if (Cp1252ToUtf16(std::string_view(&ch, 1)) == std::u16string(1, unit)) byte = b;
      }
      if (byte < 0) continue;
      code = uint32_t(byte);
      wide = 0;
    }
    CharacterRequest request{code, wide, prototype->GetFontData(), nullptr, 0};
    auto* character = new CCharacterPrimitive(request);
    auto* n = new CNode(character, scene, true);
    // The number is the index the code is about to get. Spaces count too, so "A B" gives "Char 0"
    // and "Char 2".
    n->SetName(std::string("Char ") + std::to_string(codes.size()));
    node->AddChild(n);
    scene->AddNode(n, node, -1, false);
    character->ResetTransformKeys();
    InsertCharacter(character, nullptr);
  }
  if (!transition.empty()) scene->ActivateTransition(transition, false);
  SceneSettings::SetPlayoutMode(playout);
  return true;
}

// ---- notices from the node layer ----

void C3DTemplate::OnChildNodeRemoved(CNode* child) {
  if (!node || !child) return;
  if (child == left) left = node->GetPrevChild(child);
  if (child == right) right = node->GetNextChild(child);
  removed = child;
  for (size_t i = 0; i < nodeIds.size() && i < codes.size(); ++i)
    if (nodeIds[i] == child->GetId()) codes[i] = i + 1 == codes.size() ? 0 : 32;
}

// A character with a row is one that was placed before, so the caret goes behind it and its
// blanked code is filled in again by node id. Characters with a negative row are passed over;
// InsertCharacter gives them their row.
void C3DTemplate::OnChildNodeAdded(CNode* child) {
  CCharacterPrimitive* c = CharacterOf(child);
  if (!c || c->row < 0 || !node || child->GetParent() != node) return;
  left = child;
  right = node->GetNextChild(child);
  PlaceCaretAfter(child);
  for (size_t i = 0; i < nodeIds.size() && i < codes.size(); ++i)
    if (nodeIds[i] == child->GetId() && (codes[i] == 32 || codes[i] == 0) && codes[i] != c->code) codes[i] = c->code;
}

}  // namespace kesto
