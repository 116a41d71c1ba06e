/*
 * Lets scripts work on one laid-out text row whose index may change with every edit. The
 * constructor turns a row index into a lasting identity, a paragraph id plus a place among that
 * paragraph's wrapped rows, and HoldRow turns it back into the present row at the start of nearly
 * every member. The row and paragraph pointers it yields serve that one call, as a new layout may
 * replace them. Members that change the layout invalidate or edit the region, bring it up to date
 * and then call Redraw.
 */
#include "automation/RowElementProxy.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "automation/AutomationErrors.h"
#include "automation/CanvasProxy.h"
#include "automation/CharacterProxy.h"
#include "automation/CustPropsObject.h"
#include "automation/CustomProperties.h"
#include "automation/ImageElementProxy.h"
#include "automation/NodeProxy.h"
#include "automation/RowBasedElementProxy.h"
#include "automation/TextProxy.h"
#include "elements/2DObjectPrimitive.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

Variant NoObject() { return Variant::Dispatch(nullptr); }

// Gives null for a null element and for an element of another type, so callers need a single test.
CWindow2D* WindowOf(CPrimitive* element) {
  return element && element->GetTypeId() == TypeWindow2D ? dynamic_cast<CWindow2D*>(element) : nullptr;
}

// The active text of the window (its active field, else its free text) and its index.
std::shared_ptr<CLegacyRowBased> ActiveText(CWindow2D& window, int32_t& index) {
  CVelmar2dCGDLObject& list = window.Engine().DLObject();
  // Active gives a reference, so its address is looked up in the list to reach the shared pointer
  // that the row object's weak handle needs. A negative index means no text.
  index = list.Elements().IndexOf(&list.Active());
  return index >= 0 ? list.Elements().GetTextRegion(index) : nullptr;
}

// The live elements of a laid-out row, in their order.
std::vector<ElementPtr> LiveElements(const CLegacyRowBased& region, const CLegacyRow& row) {
  std::vector<ElementPtr> out;
  // Erased entries can remain in the row; the region's present erase generation tells which still
  // count. Element and ElementCount both use this list, so their numbering agrees.
  const uint16_t generation = region.EraseGeneration();
  for (const CLegacyRowEntry& entry : row.Entries())
    if (entry.m_Element && entry.IsLive(generation)) out.push_back(entry.m_Element);
  return out;
}

// The window's drawing follows an edit of the text.
void Redraw(CWindow2D& window) {
  {
    // Recaching needs a GL context; without one it is skipped and the redraw is still requested.
    // The inner block ends the context's lifetime before the draw is posted.
    CanvasContext context;
    if (context.Made()) window.RecacheElements(GL(kWindowDevice));
  }
  window.Engine().m_bRedrawRequest = true;
  window.Engine().PostDrawData();
  if (CNode* node = window.GetNode()) NotifyNodeViews(node, 0);
}

// The constructor cannot report a bad row index, so IsBound is asked afterwards, and an unbound
// object gives up its reference instead of reaching the script.
IDispatch* MakeFromChoice(const ElementChoice& choice) {
  auto* object = new CRowElementProxy(choice.window, choice.row, choice.nodeObject);
  // A row object is only handed out for a row that exists.
  if (!object->IsBound()) {
    object->Release();
    return nullptr;
  }
  return object;
}

}  // namespace

void InstallRowElementObjectMaker() { SetElementObjectMaker(ElementObjectClass::Row, &MakeFromChoice); }
void RemoveRowElementObjectMaker() { SetElementObjectMaker(ElementObjectClass::Row, nullptr); }

// Each early return leaves m_bound false, and HoldRow then answers empty without raising an error.
CRowElementProxy::CRowElementProxy(CWindow2D* window, int32_t row, CNodeProxy* nodeObject)
    : CElementProxy(kRowElementKind, window, nodeObject) {
  if (window == nullptr) return;
  int32_t regionIndex = -1;
  std::shared_ptr<CLegacyRowBased> region = ActiveText(*window, regionIndex);
  if (!region) return;
  // Row indexes and the caret's row mean something only on an up-to-date layout, so this comes
  // before both are read.
  region->UpdateIfNeeded();
  if (row < 0) {
    int column = 0;
    region->GetCaret(row, column);
  }
  const CLegacyRow* laid = region->GetRow(row);
  const Paragraph* paragraph = laid ? region->GetParagraph(laid->Paragraph()) : nullptr;
  if (paragraph == nullptr) return;
  m_region = region;
  m_paragraphId = paragraph->id;
  // Counts the earlier rows of the same paragraph. If rows 0 to 4 belong to paragraphs A, A, B, B,
  // B, then row 4 finds rows 2 and 3 before it and gets wrap index 2.
  for (int32_t i = 0; i < row; ++i)
    if (region->GetRow(i)->Paragraph() == laid->Paragraph()) ++m_wrapIndex;
  m_bound = true;
}

CWindow2D* CRowElementProxy::RowAt::Window() const { return WindowOf(window.get()); }

CRowElementProxy::RowAt CRowElementProxy::HoldRow() const {
  RowAt at;
  at.window = Hold();
  // An unbound object returns an empty result here, which is why callers test the result even
  // though a lost row raises an error.
  if (!m_bound) return at;
  CWindow2D* window = at.Window();
  at.region = m_region.lock();
  // A field removed from the window may still be kept alive elsewhere, so locking the weak handle
  // is not enough: the region must also be in the window's list.
  at.regionIndex = window && at.region ? window->Engine().DLObject().Elements().IndexOf(at.region.get()) : -1;
  if (at.regionIndex >= 0) {
    at.region->UpdateIfNeeded();
    int32_t wraps = 0;
    for (int32_t i = 0; i < at.region->RowCount(); ++i) {
      CLegacyRow* row = at.region->GetRow(i);
      Paragraph* paragraph = at.region->GetParagraph(row->Paragraph());
      if (paragraph == nullptr || paragraph->id != m_paragraphId) continue;
      // Passes over matching rows until the stored place is reached: with m_wrapIndex 2 the first
      // two rows of the paragraph are skipped and the third is taken.
      if (wraps++ != m_wrapIndex) continue;
      at.index = i;
      at.row = row;
      at.paragraph = paragraph;
      break;
    }
  }
  // Reached when the window, the text or the paragraph has gone, and also when the paragraph now
  // wraps into fewer rows: wrap index 2 has no match once only two rows are left.
  if (at.row == nullptr) RaiseAutomationError(kAutoErrInvalidItem, "Invalid Item");
  return at;
}

// Switches the active text only if another one is active, then sets the caret in either case. The
// row must come fresh from HoldRow, because its index is used directly.
void CRowElementProxy::MakeCurrent(const RowAt& at, int32_t column) {
  CVelmar2dCGDLObject& list = at.Window()->Engine().DLObject();
  if (list.Elements().IndexOf(&list.Active()) != at.regionIndex) list.SetActiveTemplate(at.regionIndex);
  at.region->SetCaret(at.index, column);
}

// ---- own members ----

Variant CRowElementProxy::GetJustify(const DispatchArgs&) {
  RowAt at = HoldRow();
  return Variant(at ? at.paragraph->justification : int32_t(0));
}

void CRowElementProxy::SetJustify(const DispatchArgs&, const Variant& value) {
  RowAt at = HoldRow();
  if (!at) return;
  // Justification belongs to the paragraph, so all rows wrapped from it change together. The
  // layout is redone before Redraw so that the drawing uses the new positions.
  at.paragraph->justification = int32_t(value.IntValue());
  at.region->Invalidate();
  at.region->UpdateIfNeeded();
  Redraw(*at.Window());
}

// The index is the present one: a row made as 3 answers 4 after a row is inserted above it.
Variant CRowElementProxy::GetRowNumber(const DispatchArgs&) {
  RowAt at = HoldRow();
  return Variant(at ? at.index : int32_t(-1));
}

Variant CRowElementProxy::WriteCompositeGlyph(const DispatchArgs&) { return Variant::Bool(true); }

Variant CRowElementProxy::DeleteAll(const DispatchArgs&) {
  RowAt at = HoldRow();
  if (!at) return {};
  const int32_t paragraph = at.row->Paragraph();
  // Begin and End are positions within the paragraph, so the selection covers this row only and
  // not the other rows wrapped from the same paragraph.
  at.region->Select({paragraph, at.row->Begin()}, {paragraph, at.row->End()});
  at.region->DeleteSelection();
  at.region->ClearSelection();
  at.region->UpdateIfNeeded();
  Redraw(*at.Window());
  return {};
}

Variant CRowElementProxy::GetCaretPos(const DispatchArgs& args) {
  // The first two arguments receive x and y, so both must be by-reference; otherwise the answer is
  // false and nothing is written.
  if (args.Count() < 2 || !args[0].IsByRef() || !args[1].IsByRef()) return Variant::Bool(false);
  RowAt at = HoldRow();
  if (!at) return Variant::Bool(false);
  int caretRow = 0, column = 0;
  // This is the caret of the whole text, which may stand in another row; the optional third result
  // is still searched among this row's characters.
  at.region->GetCaret(caretRow, column);
  const CLegacyRow* row = at.region->GetRow(caretRow);
  // The row's left edge plus the caret's offset within the row: 20 plus 35.4 is 55.4, written back
  // as 55.
  const double x = (row ? row->m_dX : 0.0) + at.region->CaretRowX();
  const double y = row ? row->m_dY : 0.0;
  (void)args[0].AssignThroughRef(Variant(int32_t(std::lround(x))));
  (void)args[1].AssignThroughRef(Variant(int32_t(std::lround(y))));
  if (args.Count() > 2 && args[2].IsByRef()) {
    int32_t index = -1, position = 0;
    // Also the search limit: when no character's left edge is nearer than this, the index stays
    // -1. On equal distances the first character wins.
    double best = 10000.0;
    for (const ElementPtr& element : LiveElements(*at.region, *at.row)) {
      // Only characters advance position, so the index can differ from the one Element takes. In a
      // row of character, picture, character, the last is 1 here but 2 for Element.
      if (element->GetKind() != CMyElementObj::kCharacter) continue;
      const double distance = std::fabs(element->GetX0() - x);
      if (distance < best) {
        best = distance;
        index = position;
      }
      ++position;
    }
    (void)args[2].AssignThroughRef(Variant(index));
  }
  return Variant::Bool(true);
}

Variant CRowElementProxy::HandleChar(const DispatchArgs&) { return {}; }

Variant CRowElementProxy::GetSelectedRowColor(const DispatchArgs&) {
  RowAt at = HoldRow();
  return Variant(at ? at.paragraph->selectedRowColor : int32_t(0));
}

// Kept in the paragraph, so rows wrapped from it share the colour. Unlike SetJustify, this starts
// no layout or redraw.
void CRowElementProxy::SetSelectedRowColor(const DispatchArgs&, const Variant& value) {
  if (RowAt at = HoldRow()) at.paragraph->selectedRowColor = int32_t(value.IntValue());
}

Variant CRowElementProxy::GetRowColor(const DispatchArgs&) {
  RowAt at = HoldRow();
  return Variant(at ? at.paragraph->rowColor : int32_t(0));
}

void CRowElementProxy::SetRowColor(const DispatchArgs&, const Variant& value) {
  if (RowAt at = HoldRow()) at.paragraph->rowColor = int32_t(value.IntValue());
}

void CRowElementProxy::SetCaretPos(const DispatchArgs&, const Variant& value) {
  RowAt at = HoldRow();
  if (!at) return;
  const int32_t position = int32_t(value.IntValue());
  // -1 goes to the window's list as a cursor step and does not make this row current; other values
  // are taken as a column in this row.
  if (position == -1) {
    at.Window()->Engine().DLObject().CursorLeftRight(false, true);
  } else {
    MakeCurrent(at, position);
  }
  at.Window()->Engine().m_bRedrawRequest = true;
  at.Window()->Engine().PostDrawData();
}

Variant CRowElementProxy::SetActive(const DispatchArgs&) {
  RowAt at = HoldRow();
  if (!at) return {};
  CVelmar2dCGDLObject& list = at.Window()->Engine().DLObject();
  int caretRow = 0, column = 0;
  at.region->GetCaret(caretRow, column);
  // Each text has its own caret, so a matching caret row is not enough: the text must be the
  // active one too. If both hold, the caret keeps its column; otherwise it goes to column 0.
  const bool current = list.Elements().IndexOf(&list.Active()) == at.regionIndex && caretRow == at.index;
  if (!current) MakeCurrent(at, 0);
  return {};
}

Variant CRowElementProxy::Element(const DispatchArgs& args) {
  RowAt at = HoldRow();
  if (!at) return NoObject();
  const std::vector<ElementPtr> elements = LiveElements(*at.region, *at.row);
  // Counts from zero over the live elements; an index outside them gives a null object, not an
  // error.
  const int32_t n = args.I4(0);
  if (n < 0 || n >= int32_t(elements.size())) return NoObject();
  const ElementPtr& element = elements[size_t(n)];
  CWindow2D* window = at.Window();
  switch (element->GetKind()) {
    case CMyElementObj::kCharacter: {
      IDispatch* character = MakeCharacterObject(window, element);
      return character ? Variant::AttachDispatch(character) : NoObject();
    }
    case CMyElementObj::kImage: {
      // The picture element carries only an id; the window's object table leads from it to the
      // bound object. A missing entry or an object of another class gives a null object.
      const auto* entry = window->m_ObjectTable.Find(uint16_t(element->GetId()));
      CPrimitive* bound = entry && entry->m_pData ? entry->m_pData->object.get() : nullptr;
      auto* image = dynamic_cast<C2DObjectPrimitive*>(bound);
      if (image == nullptr) return NoObject();
      return Variant::AttachDispatch(new C2DObjElementProxy(kImageElementKind, image, m_nodeObject));
    }
    case CMyElementObj::kRegion: {
      // An embedded field is found by its number, which is not its index in the element list.
      CLegacyRowBased* region = window->GetLegacyRowBasedByNumber(int(element->GetId()));
      IDispatch* object = region ? MakeRowBasedElementObject(window, region, m_nodeObject) : nullptr;
      return object ? Variant::AttachDispatch(object) : NoObject();
    }
    default: return NoObject();
  }
}

Variant CRowElementProxy::GetElementCount(const DispatchArgs&) {
  RowAt at = HoldRow();
  return Variant(at ? int32_t(LiveElements(*at.region, *at.row).size()) : int32_t(0));
}

Variant CRowElementProxy::GetTextWindow(const DispatchArgs&) {
  // Needs only the window, not the row, so this and GetNode still answer after the row has been
  // deleted.
  ElementHold held = Hold();
  CWindow2D* window = WindowOf(held.get());
  if (window == nullptr) return NoObject();
  return Variant::AttachDispatch(new C2DWindowNodeProxy(window));
}

// ---- the base members ----

// Left 0 to the window's right edge, the row's top to its baseline, scaled and moved to the canvas.
bool CRowElementProxy::ComputeScreenRect(int32_t out[4]) {
  RowAt at = HoldRow();
  if (!at) return false;
  const CVelmar2dCGWnd& engine = at.Window()->Engine();
  const double sx = engine.m_dPixelScaleX, sy = engine.m_dPixelScaleY;
  const double right = engine.m_rcFrame.right - engine.m_rcFrame.left;
  // Scaling comes before the frame's offset, which is already in canvas pixels. With frame top
  // 100, scale 0.5, row top 31 and baseline 20, the result runs from 16 + 100 = 116 to 26 + 100 =
  // 126.
  const double top = at.row->m_dY, bottom = at.row->m_dY + at.row->m_dBaseline;
  out[0] = engine.m_rcFrame.left;
  out[1] = int32_t(std::ceil(top * sy)) + engine.m_rcFrame.top;
  out[2] = int32_t(std::ceil(right * sx)) + engine.m_rcFrame.left;
  out[3] = int32_t(std::ceil(bottom * sy)) + engine.m_rcFrame.top;
  return true;
}

// The row in window pixels, from the window's left edge.
bool CRowElementProxy::ComputeExtentRect(int32_t out[4]) {
  RowAt at = HoldRow();
  if (!at) return false;
  out[0] = 0;
  // Rounds outwards so that partly covered pixels are included: top 30.4 with height 24.2 gives 30
  // to 55. Unlike the screen rectangle, this takes the row's full height and no scale.
  out[1] = int32_t(std::floor(at.row->m_dY));
  out[2] = int32_t(std::ceil(at.row->m_dX + at.row->m_dWidth));
  out[3] = int32_t(std::ceil(at.row->m_dY + at.row->m_dHeight));
  return true;
}

Variant CRowElementProxy::GetRect(const DispatchArgs&) {
  int32_t r[4] = {0, 0, 0, 0};
  if (!ComputeScreenRect(r)) return NoObject();
  return ClippedRect(r);
}

// The free text's rows have their text object; a field's rows are reached through the field.
Variant CRowElementProxy::GetText(const DispatchArgs&) {
  RowAt at = HoldRow();
  // Index 0 in the window's list is the free text; a higher index is a field and gives a null
  // object.
  if (!at || at.regionIndex != 0) return NoObject();
  return Variant::AttachDispatch(new CFreeformTextProxy(at.Window(), at.index));
}

Variant CRowElementProxy::GetNode(const DispatchArgs& args) { return GetTextWindow(args); }

// A row keeps its namespaces in a container of its own (made on first use), with the definitions
// registered for template fields and rows (type 30).
Variant CRowElementProxy::Properties(const DispatchArgs& args) {
  constexpr int32_t kRowPropertyType = 30;
  RowAt at = HoldRow();
  const CCustomProperties* registry = GetCustomProperties();
  if (!at || registry == nullptr) return NoObject();
  CWindow2D* window = at.Window();
  // Works on a copy of the GUID and stores it back only once the namespace has been found or made,
  // so a failed call leaves the paragraph unchanged.
  std::string guid = at.paragraph->propertyGUID;
  const std::string ns = QualifyNamespace(args.Str(0));
  if (registry->GetContainerNamespace(window, guid, kRowPropertyType, ns) == nullptr) return NoObject();
  at.paragraph->propertyGUID = guid;
  return Variant::AttachDispatch(CCustPropsObject::CreateForContainer(window, guid, kRowPropertyType, ns));
}

Variant CRowElementProxy::Move(const DispatchArgs& args) {
  RowAt at = HoldRow();
  if (!at) return Variant::Bool(false);
  const int32_t x = args.I4(0), y = args.I4(1);
  const bool relative = args.Bool(3);
  CWindow2D* window = at.Window();
  if (relative) {
    // The row's shift works on the caret's row: this row becomes it for the shift.
    MakeCurrent(at, 0);
    // A zero shift is skipped, though the caret has already moved to this row.
    if (y != 0 || x != 0) window->Engine().DLObject().ShiftRow(x, y, false);
    Redraw(*window);
    return Variant::Bool(true);
  }
  // The row's top goes to y (canvas pixels); x and the frame are not used.
  const int32_t top = y - window->Engine().m_rcFrame.top;
  // Adds the distance still to go to the shift already present. With frame top 100 and y 180 the
  // target is 80; a row top of 50.3 rounds to 50, so shiftY grows by 30. The shift is kept on the
  // paragraph, not on the single row.
  at.paragraph->shiftY += top - int32_t(std::lround(at.row->m_dY));
  at.region->Invalidate();
  at.region->UpdateIfNeeded();
  Redraw(*window);
  return Variant::Bool(false);
}

const DispatchTable& CRowElementProxy::Table() const {
  static const DispatchTable table = [] {
    using R = CRowElementProxy;
    MemberList<R> list;
    // The common members go in first; the numbers behind the entries below count only this class's
    // own members, starting at 1.
    AddCommonMembers(list);
    return list.Property("Justify", VT_I4, &R::GetJustify, &R::SetJustify)                                // 1
        .ReadOnly("RowNumber", VT_I4, &R::GetRowNumber)                                                  // 2
        .Method("WriteCompositeGlyph", {VT_VARIANT}, VT_BOOL, &R::WriteCompositeGlyph)                   // 3
        .Method("DeleteAll", {}, VT_EMPTY, &R::DeleteAll)                                                // 4
        .Method("GetCaretPos", {VT_VARIANT, VT_VARIANT, VT_VARIANT}, VT_BOOL, &R::GetCaretPos)           // 5
        .Method("HandleChar", {VT_I4, VT_VARIANT}, VT_EMPTY, &R::HandleChar)                             // 6
        .Property("SelectedRowColor", VT_I4, &R::GetSelectedRowColor, &R::SetSelectedRowColor)           // 7
        .Property("RowColor", VT_I4, &R::GetRowColor, &R::SetRowColor)                                   // 8
        .WriteOnly("SetCaretPos", VT_I4, &R::SetCaretPos)                                                // 9
        .Method("SetActive", {}, VT_EMPTY, &R::SetActive)                                                // 10
        .ReadOnlyWithArgument("Element", {VT_I4}, VT_DISPATCH, &R::Element)                              // 11
        .ReadOnly("ElementCount", VT_I4, &R::GetElementCount)                                            // 12
        .ReadOnly("TextWindow", VT_DISPATCH, &R::GetTextWindow)                                          // 13
        .Build();
  }();
  return table;
}

}  // namespace kesto
