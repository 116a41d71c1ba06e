// Text-effect assignments of a text window and the element-node block of its record. Effects are kept
// as the 152-byte records the effects dialog and the record exchange; only their valid and scope fields
// are read here.

#include <algorithm>
#include <cstring>

#include "platform/Archive.h"
#include "scene/Node.h"
#include "text2d/AdvncdTextFX.h"
#include "text2d/ElementNodes.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

// Keeps the effect records of a text window in a map keyed by whole window, row or template field,
// and turns the window's text into scene nodes those effects animate. The setters fill m_Effects;
// a build looks up each element's pair there, creates or reuses nodes in m_ElementNodes and hands
// them to the effect tool. The same nodes go to and from an archive in an order worked out from
// the current text. m_RegionNodes adds each field's anchor, changed mark and the glyphs it built
// nodes for. Node references are counted by hand, so an entry's nodes are released before it is
// erased.
struct EffectHeader {
  bool valid = false;
  int32_t scope = TextEffectRecord::kAllElements;
};

EffectHeader ReadHeader(const CWindow2D::EffectBytes& bytes) {
  const TextEffectRecord r = TextEffectRecord::FromBytes(bytes);
  return {r.IsValid(), r.applyTo};
}

std::unique_ptr<CWindow2D::EffectBytes> Copy(const CWindow2D::EffectBytes& bytes) {
  return std::make_unique<CWindow2D::EffectBytes>(bytes);
}

// Text region 0 is the free text and regions from 1 on are the template fields; the loops below
// rely on that split. The result can be null, so both callers test it.
CLegacyRowBased* FreeText(CWindow2D& w) { return w.Engine().DLObject().Elements().GetTextRegionPtr(0); }

// The free-text row a template field sits on: the row whose span holds the field's vertical centre.
int FieldRow(CWindow2D& w, const CLegacyRowBased& field) {
  CLegacyRowBased* text = FreeText(w);
  if (!text) return -1;
  text->UpdateIfNeeded();
  // The division by 2.0 keeps half pixels: a field from 20 to 41 has its centre at 30.5, so with
  // rows 0 to 30 and 30 to 60 it sits on row 1. Row spans include their top and exclude their
  // bottom, so a centre exactly on a border matches the lower row alone.
  const RECT& rc = field.GetRect();
  const double centre = (rc.top + rc.bottom) / 2.0;
  for (int i = 0; i < text->RowCount(); ++i) {
    const CLegacyRow* row = text->GetRow(i);
    if (centre >= row->m_dY && centre < row->m_dY + row->m_dHeight) return i;
  }
  // A centre above, below or between the rows gives -1, which callers must not turn into a row
  // key.
  return -1;
}

int CaretRow(CWindow2D& w) {
  CLegacyRowBased* text = FreeText(w);
  if (!text) return -1;
  // The caret is read after the layout is brought up to date, so the row it reports is one of the
  // current rows.
  text->UpdateIfNeeded();
  int row = 0, column = 0;
  text->GetCaret(row, column);
  return row;
}

// Gives -1 when no template is active, which callers test for before they build a field key.
int ActiveFieldNumber(CWindow2D& w) {
  CLegacyRowBased* active = w.Engine().DLObject().ActiveTemplate();
  return active ? active->m_nNumber : -1;
}

}  // namespace

// ---- locating elements ----------------------------------------------------------------------------

bool CWindow2D::LocateElement(const CMyElementObj* element, int& row, int& field) {
  // Searches the regions by element identity. A hit in the free text sets only row, and field
  // stays -1. A hit in a template field sets field to its number and row to the free-text row the
  // field sits on, not the row inside the field. That row can still be -1 when the function
  // returns true, if the field's centre misses the rows.
  row = -1;
  field = -1;
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  for (int r = 0; r < ol.GetNumberOfTextRegions(); ++r) {
    CLegacyRowBased* region = ol.GetTextRegionPtr(r);
    region->UpdateIfNeeded();
    for (int i = 0; i < region->RowCount(); ++i) {
      for (const CLegacyRowEntry& e : region->GetRow(i)->Entries()) {
        if (e.m_Element.get() != element) continue;
        if (r == 0) {
          row = i;
        } else {
          field = region->m_nNumber;
          row = FieldRow(*this, *region);
        }
        return true;
      }
    }
  }
  return false;
}

// ---- reading the map ------------------------------------------------------------------------------

bool CWindow2D::GetTextEffects(const EffectBytes** in, const EffectBytes** out, const CMyElementObj* element,
                               bool* wholeWindow) {
  // The outputs are reset before the first return, so a caller that ignores the result still sees
  // null pointers. The pointers handed out later belong to m_Effects and last only until that
  // entry is replaced or erased.
  if (in) *in = nullptr;
  if (out) *out = nullptr;
  if (wholeWindow) *wholeWindow = false;
  if (m_Effects.empty()) {
    // With no assignments the window is treated uniformly, so wholeWindow is true although the
    // function returns false.
    if (wholeWindow) *wholeWindow = true;
    return false;
  }
  int row = -1, field = -1;
  if (element) {
    LocateElement(element, row, field);
  } else {
    // Without an element the caret and the active template stand in for it, the same sources the
    // setters use to choose their key.
    row = CaretRow(*this);
    field = ActiveFieldNumber(*this);
  }
  // The most specific entry wins. A glyph in field 3 on row 1 tries the field key 3, then the row
  // key 1, then the whole window. The found entry is used as it is: if one of its slots is empty,
  // that slot is not filled from a wider entry.
  auto found = m_Effects.end();
  if (field >= 0) found = m_Effects.find(EffectKey::Field(field));
  // A negative row would alias the whole-window key.
  if (found == m_Effects.end() && row >= 0) found = m_Effects.find(EffectKey::Row(row));
  if (found == m_Effects.end()) found = m_Effects.find(EffectKey::kWholeWindow);
  if (found == m_Effects.end()) return false;
  if (in) *in = found->second.in.get();
  if (out) *out = found->second.out.get();
  // True only if the whole-window entry is the single entry. A window entry beside one row entry
  // gives false, even for an element that resolves to the window entry.
  if (wholeWindow) *wholeWindow = m_Effects.size() == 1 && EffectKey::IsWholeWindow(found->first);
  return true;
}

bool CWindow2D::GetTextEffectsCopy(uint8_t* in, uint8_t* out, const CMyElementObj* element, bool* wholeWindow) {
  // Both buffers must hold TextEffectRecord::kSize bytes. They stay untouched on a false return,
  // whether through a null buffer or because no entry applies.
  if (!in || !out) return false;
  const EffectBytes* a = nullptr;
  const EffectBytes* b = nullptr;
  if (!GetTextEffects(&a, &b, element, wholeWindow)) return false;
  // A missing slot reads as an empty (not valid) record.
  const EffectBytes none = TextEffectRecord{}.ToBytes();
  std::memcpy(in, (a ? *a : none).data(), TextEffectRecord::kSize);
  std::memcpy(out, (b ? *b : none).data(), TextEffectRecord::kSize);
  return true;
}

// ---- assigning --------------------------------------------------------------------------------------

int CWindow2D::RemoveFieldTextEffects(int row) {
  // Erases the entries of the fields that sit on the given row and returns how many there were.
  // Fields with a negative number are skipped, as no entry is looked up for them.
  int removed = 0;
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  for (int r = 1; r < ol.GetNumberOfTextRegions(); ++r) {
    CLegacyRowBased* region = ol.GetTextRegionPtr(r);
    if (region->m_nNumber < 0 || FieldRow(*this, *region) != row) continue;
    removed += int(m_Effects.erase(EffectKey::Field(region->m_nNumber)));
  }
  return removed;
}

bool CWindow2D::SetTextEffects(const EffectBytes* in, const EffectBytes* out, bool outFirst) {
  if (in && out) {
    const EffectHeader hi = ReadHeader(*in), ho = ReadHeader(*out);
    // Two valid records with different scopes cannot share one key, so each goes through its own
    // slot setter. The order shows in the result. Take an empty map, a row-scoped in and a
    // window-scoped out: in first leaves the row entry with both records, because the window
    // setter writes to existing entries too; out first leaves the row entry with in alone and the
    // window entry with out.
    if (hi.valid && ho.valid && hi.scope != ho.scope) {
      if (outFirst) {
        SetTextEffectOut(*out);
        SetTextEffectIn(*in);
      } else {
        SetTextEffectIn(*in);
        SetTextEffectOut(*out);
      }
      return true;
    }
  }
  // The in record decides the scope whenever it is given; the scope of out counts only without it.
  // With neither, the scope is the whole window.
  const int32_t scope = in ? ReadHeader(*in).scope : out ? ReadHeader(*out).scope : TextEffectRecord::kAllElements;
  uint32_t key = EffectKey::kWholeWindow;
  switch (scope) {
    case TextEffectRecord::kCurrentRow: {
      const int row = CaretRow(*this);
      if (row < 0) return false;
      // Field entries are found before row entries, so those left on this row would hide the new
      // row pair from their glyphs.
      RemoveFieldTextEffects(row);
      key = EffectKey::Row(row);
      break;
    }
    case TextEffectRecord::kCurrentTemplate: {
      const int field = ActiveFieldNumber(*this);
      if (field < 0) return false;
      key = EffectKey::Field(field);
      break;
    }
    default:
      // A window-wide assignment replaces everything. Row and field entries left behind would
      // still win in the lookup.
      m_Effects.clear();
      break;
  }
  // The whole pair is replaced, so a null argument leaves its slot empty and the record held there
  // before is lost. AssignSlot differs in this: it changes one slot and keeps the other.
  EffectAssignment pair;
  if (in) pair.in = Copy(*in);
  if (out) pair.out = Copy(*out);
  m_Effects[key] = std::move(pair);
  return true;
}

namespace {

// One slot of SetTextEffectIn / SetTextEffectOut.
void AssignSlot(CWindow2D& w, const CWindow2D::EffectBytes& record, bool inSlot) {
  // Writes one slot and leaves the other slot of each entry it touches as it was. The record goes
  // to the entry its scope names, and also to existing narrower entries that would otherwise hide
  // it.
  auto& map = w.m_Effects;
  auto slot = [inSlot](CWindow2D::EffectAssignment& a) -> std::unique_ptr<CWindow2D::EffectBytes>& {
    return inSlot ? a.in : a.out;
  };
  // Updates an entry only if it exists. Creating one here would give a field its own pair, with
  // the other slot empty, and cut it off from its row's pair.
  auto giveTo = [&](uint32_t key) {
    auto it = map.find(key);
    if (it != map.end()) slot(it->second) = Copy(record);
  };
  uint32_t own = EffectKey::kWholeWindow;
  switch (ReadHeader(record).scope) {
    case TextEffectRecord::kCurrentRow: {
      const int row = CaretRow(w);
      if (row < 0) return;
      own = EffectKey::Row(row);
      CMyElementOL& ol = w.Engine().DLObject().Elements();
      // Fields on the caret's row that have an entry of their own get the record too, since their
      // glyphs never reach the row entry.
      for (int r = 1; r < ol.GetNumberOfTextRegions(); ++r) {
        CLegacyRowBased* region = ol.GetTextRegionPtr(r);
        if (region->m_nNumber >= 0 && FieldRow(w, *region) == row) giveTo(EffectKey::Field(region->m_nNumber));
      }
      break;
    }
    case TextEffectRecord::kCurrentTemplate: {
      const int field = ActiveFieldNumber(w);
      if (field < 0) return;
      own = EffectKey::Field(field);
      break;
    }
    default:
      // Each entry gets a copy of its own because the slots are unique pointers. The whole-window
      // entry is then found below, or added if the map had none.
      for (auto& [key, pair] : map) slot(pair) = Copy(record);
      break;
  }
  auto it = map.find(own);
  if (it != map.end()) {
    slot(it->second) = Copy(record);
    return;
  }
  // A new entry starts with the other slot empty. It now answers the lookup for its elements, so
  // their other effect no longer comes from a wider entry.
  CWindow2D::EffectAssignment pair;
  slot(pair) = Copy(record);
  map.emplace(own, std::move(pair));
}

}  // namespace

void CWindow2D::SetTextEffectIn(const EffectBytes& record) { AssignSlot(*this, record, true); }
void CWindow2D::SetTextEffectOut(const EffectBytes& record) { AssignSlot(*this, record, false); }

// Drops entries whose target is gone: fields whose number no region carries any more, and rows
// past the end of the text. With 3 rows the row keys 0 to 2 stay. Without a free text all row
// entries go. The whole-window entry is kept in any case.
void CWindow2D::PruneTextEffects() {
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  CLegacyRowBased* text = ol.GetTextRegionPtr(0);
  if (text) text->UpdateIfNeeded();
  auto fieldExists = [&](int number) {
    for (int r = 1; r < ol.GetNumberOfTextRegions(); ++r)
      if (ol.GetTextRegionPtr(r)->m_nNumber == number) return true;
    return false;
  };
  for (auto it = m_Effects.begin(); it != m_Effects.end();) {
    bool keep = true;
    // Keys are unsigned, so the row test on the next line widens the key to 64 bits first;
    // compared directly, a signed row count would be converted to unsigned.
    if (EffectKey::IsField(it->first)) keep = fieldExists(EffectKey::FieldNumber(it->first));
    else if (EffectKey::IsRow(it->first)) keep = text && int64_t(it->first) < text->RowCount();
    // erase returns the following iterator, which lets the loop go on after the current entry is
    // gone.
    it = keep ? std::next(it) : m_Effects.erase(it);
  }
}

void PruneTextEffects(CWindow2D& window) { window.PruneTextEffects(); }

}  // namespace kesto

// ---- the element-node block of the window record ---------------------------------------------------

#include <atomic>

#include "elements/2DCharPrimitive.h"
#include "scene/NodeAnimation.h"

namespace kesto {

namespace {

std::atomic<IElementNodeHost*> g_nodeHost{nullptr};

// Covers the plain space and the no-break space (0xA0), and only for character elements; an image
// or field anchor is not a space whatever its code.
bool IsSpaceGlyph(const CMyElementObj& e) {
  return e.GetKind() == CMyElementObj::kCharacter && (e.GetCode() == u' ' || e.GetCode() == 0xA0);
}

// One place of the block: an element of the free text, a template field, or a field's glyph.
struct Slot {
  CMyElementObj* element = nullptr;  // for a template field itself, its composite element
  CLegacyRowBased* field = nullptr;  // the field, for a field's own place
  bool inField = false;              // a glyph of a template field (written from version 14)
};

// The block's places in order: the free text row by row, then each field and its glyphs.
std::vector<Slot> BlockSlots(CWindow2D& w, int32_t version) {
  // The block stores no element ids, only entries in sequence, so writer and reader must arrive at
  // the same list here. Any change to which elements are skipped shifts the entries after them and
  // breaks the reading of existing blocks.
  std::vector<Slot> slots;
  CMyElementOL& ol = w.Engine().DLObject().Elements();
  for (int r = 0; r < ol.GetNumberOfTextRegions(); ++r) {
    CLegacyRowBased* region = ol.GetTextRegionPtr(r);
    region->UpdateIfNeeded();
    const uint16_t generation = region->EraseGeneration();
    if (r > 0) {
      // A field's own place is its composite element, whose node stands for the whole field.
      slots.push_back({w.RegionAnchor(*region), region, false});
      // Before version 14 a field has just its own place. A field with 4 visible glyphs thus takes
      // one place in version 13 and five in version 14.
      if (version < 14) continue;
    }
    for (int i = 0; i < region->RowCount(); ++i) {
      for (const CLegacyRowEntry& e : region->GetRow(i)->Entries()) {
        // Erased entries and elements marked deleted take no place. Spaces of the free text do
        // take one, unlike those of a field, and are simply written empty.
        if (!e.m_Element || !e.IsLive(generation)) continue;
        auto it = w.m_ElementNodes.find(e.m_Element.get());
        if (it != w.m_ElementNodes.end() && it->second.deleted) continue;
        // Field glyphs that are spaces never carry nodes and take no place.
        if (r > 0 && IsSpaceGlyph(*e.m_Element)) continue;
        slots.push_back({e.m_Element.get(), nullptr, r > 0});
      }
    }
  }
  return slots;
}

// A node entry: the node record, its character element's record and its animations.
void WriteNodeEntry(Archive& ar, CNode& node) {
  // The order of node, character and animations has to match ReadNodeEntry. A node without a
  // primitive writes a default character record, so the reader still finds one at that position.
  node.Serialize(ar, nullptr);
  if (CPrimitive* element = node.GetPrimitive()) element->Serialize(ar);
  else C2DCharPrimitive().Serialize(ar);
  const int32_t window[2] = {-1, -1};
  node.SerializeAnimations(ar, window, true);
}

CNode* ReadNodeEntry(Archive& ar, CWindow2D& w, CMyElementObj* element) {
  // Returns a node carrying one reference that the caller must release or store. If reading
  // throws, that reference is dropped before the exception goes on.
  auto* character = new C2DCharPrimitive(element, &w);
  CNode* node = new CNode(character, w.GetSceneGraph(), false);
  node->AddRef();
  try {
    node->Serialize(ar, nullptr);
    character->Serialize(ar);
    // The record names no element of its own; the node's element is bound to the engine element here.
    character->SetEngineElement(element);
    // At least one animation record is read, since the value returned by each record tells whether
    // another follows. The last one read is added to the node like the others.
    bool more = true;
    while (more) {
      auto anim = std::make_unique<CNodeAnimation>();
      int32_t window[2] = {-1, -1};
      more = anim->Serialize(ar, window, false, false);
      anim->node = node;
      // The name is copied first because the order in which the arguments of the call are
      // evaluated is not fixed: release() could empty the pointer before the name is read through
      // it.
      const std::string name = anim->name;
      node->AddAnimation(name, anim.release());
    }
  } catch (...) {
    CNode::Release(node);
    throw;
  }
  return node;
}

// The pointers are cleared so that an entry that stays in the map cannot release the same node
// twice. The flags and blurElement are left alone.
void ReleaseState(CWindow2D::ElementNodeState& s) {
  CNode::Release(s.node);
  CNode::Release(s.blurNode);
  s.node = s.blurNode = nullptr;
}

// A node outside the document's frame range is written with the window's frames and inactive, then
// given its own back.
struct OutsideRangeWrite {
  // The out-frame changes only when the range ends after the node does. With b at 100, a node
  // ending at 80 takes the window's out-frame for the write, while one ending at 120 keeps its
  // own.
  OutsideRangeWrite(CNode& n, CNode& windowNode, int32_t b) : node(n) {
    in = n.GetInFrame();
    out = n.GetOutFrame();
    if (CPrimitive* e = n.GetPrimitive()) wasActive = e->active;
    n.SetInFrame(windowNode.GetInFrame(), false);
    if (b != -1 && b > out) n.SetOutFrame(windowNode.GetOutFrame(), false, false);
    if (CPrimitive* e = n.GetPrimitive()) e->active = false;
  }
  // Restoring in the destructor puts the live node back even if the archive throws in the middle
  // of the entry.
  ~OutsideRangeWrite() {
    node.SetInFrame(in, false);
    node.SetOutFrame(out, false, false);
    if (CPrimitive* e = node.GetPrimitive()) e->active = wasActive;
  }
  CNode& node;
  int32_t in = 0, out = 0;
  bool wasActive = true;
};

// Writes a flag and, after a 1, the node's entry. A 0 is a complete empty place, so each call
// leaves the archive ready for the next place.
void WriteOneNode(Archive& ar, CWindow2D& w, CNode* node, int32_t a, int32_t b) {
  CNode* windowNode = w.GetNode();
  if (!node || !windowNode) {
    ar << int32_t(0);
    return;
  }
  // A limit of -1 means no limit on that side. A node counts as outside unless its frames cover
  // the whole range: for the range 0 to 100, a node from 10 to 60 is outside and one from 0 to 200
  // is not.
  const bool outside = (a != -1 && a < node->GetInFrame()) || (b != -1 && b > node->GetOutFrame());
  if (!outside) {
    ar << int32_t(1);
    WriteNodeEntry(ar, *node);
    return;
  }
  // When the elements are not animated, a node that does not cover the range is left out instead
  // of being written with borrowed frames.
  if (!w.m_bAnimatedElements) {
    ar << int32_t(0);
    return;
  }
  ar << int32_t(1);
  // Must stay in scope until the entry is written, as the node gets its own frames back when this
  // object is destroyed.
  OutsideRangeWrite hold(*node, *windowNode, b);
  WriteNodeEntry(ar, *node);
}

void WriteBlock(CWindow2D& w, Archive& ar, int32_t version) {
  // The range starts as unlimited on both sides, so a host that leaves the values alone makes no
  // node count as outside.
  int32_t a = -1, b = -1;
  ElementNodeHost().GetFrameRange(w, a, b);
  // Without its node and scene the window writes empty places, which keeps the block readable.
  const bool canWrite = w.GetNode() && w.GetSceneGraph();
  // Each place is written even without a node, because the reader counts places. From version 14 a
  // place has two parts, node and blur node, so an empty one is two zero flags; before that it is
  // a single zero.
  for (const Slot& slot : BlockSlots(w, version)) {
    CWindow2D::ElementNodeState* state = nullptr;
    if (canWrite && slot.element) {
      auto it = w.m_ElementNodes.find(slot.element);
      if (it != w.m_ElementNodes.end()) state = &it->second;
    }
    WriteOneNode(ar, w, state ? state->node : nullptr, a, b);
    if (version >= 14) WriteOneNode(ar, w, state ? state->blurNode : nullptr, a, b);
  }
}

// The flags double as a check on the sequence. If the text does not match the block, the reader
// soon meets a value other than 0 or 1 here and stops instead of reading on out of step.
int32_t ReadFlag(Archive& ar) {
  int32_t flag = 0;
  ar >> flag;
  if (flag != 0 && flag != 1) throw ArchiveException(ArchiveException::badFormat, "bad element node flag");
  return flag;
}

void ReadBlock(CWindow2D& w, Archive& ar, int32_t version) {
  // The places come from the text as it is now, so the elements must be in place before the block
  // is read. The list is taken once, before the loop adds entries to m_ElementNodes.
  const std::vector<Slot> slots = BlockSlots(w, version);
  std::vector<CMyElementObj*> fieldGlyphsRead;
  try {
    for (const Slot& slot : slots) {
      // Nodes stay in this local state until the whole place has been read. If the blur part
      // fails, the catch below can release the node already read, which no map entry knows yet.
      CWindow2D::ElementNodeState loaded;
      try {
        if (ReadFlag(ar)) loaded.node = ReadNodeEntry(ar, w, slot.element);
        if (version >= 14 && ReadFlag(ar)) {
          // Only a glyph can have a blurred copy.
          if (!slot.element || slot.element->GetKind() != CMyElementObj::kCharacter)
            throw ArchiveException(ArchiveException::badSchema, "blur node for an element without a blur copy");
          loaded.blurNode = ReadNodeEntry(ar, w, slot.element);
        }
      } catch (...) {
        ReleaseState(loaded);
        throw;
      }
      if (!loaded.node && !loaded.blurNode) continue;
      // A blur node without its glyph node is of no use, but it had to be read in full to get to
      // the next place, so it is dropped only now.
      if (loaded.blurNode && !loaded.node) {
        ReleaseState(loaded);
        continue;
      }
      CWindow2D::ElementNodeState& state = w.m_ElementNodes[slot.element];
      // An element may already have nodes from an earlier build or load; their references would be
      // lost if the pointers were simply overwritten.
      ReleaseState(state);
      state.node = loaded.node;
      state.blurNode = loaded.blurNode;
      state.animated = true;
      // Lets a later BuildElementNodes in mode 0 see that there are nodes to collect, even if the
      // engine has not been created.
      w.m_bHasElementNodes = 1;
      if (slot.inField) fieldGlyphsRead.push_back(slot.element);
    }
  } catch (...) {
    // The nodes of the elements not yet read are dropped before the error goes on.
    w.ReleaseElementNodes();
    throw;
  }
  // Glyphs of fields without an effect pair keep no nodes.
  for (CMyElementObj* e : fieldGlyphsRead) {
    int row = -1, field = -1;
    w.LocateElement(e, row, field);
    // A field with its own entry in m_Effects keeps its glyph nodes, and RebuildRegionNodes later
    // finds them through this glyph list. A pair that reaches the field only through its row or
    // the window does not count here.
    if (field >= 0 && w.m_Effects.count(EffectKey::Field(field))) {
      // The field remembers the glyphs whose nodes it holds, for its next rebuild.
      CMyElementOL& ol = w.Engine().DLObject().Elements();
      for (int r = 1; r < ol.GetNumberOfTextRegions(); ++r)
        if (ol.GetTextRegionPtr(r)->m_nNumber == field) w.m_RegionNodes[ol.GetTextRegionPtr(r)].glyphs.push_back(e);
      continue;
    }
    auto it = w.m_ElementNodes.find(e);
    if (it == w.m_ElementNodes.end()) continue;
    // The nodes are released before the erase, because erasing an entry does not release them.
    ReleaseState(it->second);
    w.m_ElementNodes.erase(it);
  }
}

}  // namespace

// Passing null goes back to the built-in default host. The host is not owned, so it must outlive
// its registration.
void SetElementNodeHost(IElementNodeHost* host) { g_nodeHost.store(host); }

IElementNodeHost& ElementNodeHost() {
  // The default host is a function-local static, so callers get a valid reference without checking
  // whether a host was set.
  static IElementNodeHost none;
  IElementNodeHost* host = g_nodeHost.load();
  return host ? *host : none;
}

// The states hold plain node pointers, so the map releases them when it is destroyed. This does
// not cover single entries: whoever calls erase or clear has to call ReleaseState first.
CWindow2D::ElementNodeMap::~ElementNodeMap() {
  for (auto& [element, state] : *this) ReleaseState(state);
}

// Clearing the map also forgets the animated, hidden and deleted flags, which live in the same
// entries. The field anchors in m_RegionNodes stay, but their glyph lists go, since they name
// elements whose nodes are gone. The edit node is reset because it may point to a released node.
void CWindow2D::ReleaseElementNodes() {
  for (auto& [element, state] : m_ElementNodes) ReleaseState(state);
  m_ElementNodes.clear();
  for (auto& [region, state] : m_RegionNodes) state.glyphs.clear();
  m_pEditNode = nullptr;
  m_bHasElementNodes = 0;
}

void CWindow2D::SerializeElementNodes(Archive& ar, int32_t recordVersion) {
  if (ar.IsStoring()) WriteBlock(*this, ar, recordVersion);
  else ReadBlock(*this, ar, recordVersion);
}

void SerializeElementNodes(CWindow2D& window, Archive& ar, int32_t recordVersion) {
  window.SerializeElementNodes(ar, recordVersion);
}

}  // namespace kesto

// ---- the window of the 2D character elements --------------------------------------------------------

#include "elements/2DObjectPrimitive.h"
#include "gl_resources/textures/TexFilter.h"
#include "render_device/GL.h"

namespace kesto {

namespace {

// The row of an element in any region: nullptr when the element is in none.
const CLegacyRow* RowOf(CWindow2D& w, const CMyElementObj& element) {
  // The row returned is the one inside the element's own region, so for a field glyph it is the
  // field's row. LocateElement would report the free-text row there.
  CMyElementOL& ol = w.Engine().DLObject().Elements();
  for (int r = 0; r < ol.GetNumberOfTextRegions(); ++r) {
    CLegacyRowBased* region = ol.GetTextRegionPtr(r);
    region->UpdateIfNeeded();
    for (int i = 0; i < region->RowCount(); ++i)
      for (const CLegacyRowEntry& e : region->GetRow(i)->Entries())
        if (e.m_Element.get() == &element) return region->GetRow(i);
  }
  return nullptr;
}

// Learns the texture the font cache binds for a page.
class CBoundTextureLoader : public CDeviceTexLoader {
public:
  using CDeviceTexLoader::CDeviceTexLoader;
  // Notes the texture and still performs the real binding. If several are bound during one load,
  // the last one is kept.
  void Bind(uint32_t texture) override {
    bound = texture;
    CDeviceTexLoader::Bind(texture);
  }
  uint32_t bound = 0;
};

}  // namespace

// Tells only that an entry exists. The setters below create one on first use, so an element that
// merely had a flag set to false also counts.
bool CWindow2D::IsInAnimatedList(const CMyElementObj& element) const {
  return m_ElementNodes.count(&element) > 0;
}

bool CWindow2D::IsElementAnimated(const CMyElementObj& element) const {
  auto it = m_ElementNodes.find(&element);
  return it != m_ElementNodes.end() && it->second.animated;
}

void CWindow2D::SetElementAnimated(CMyElementObj& element, bool animated) {
  m_ElementNodes[&element].animated = animated;
}

bool CWindow2D::IsElementDeleted(const CMyElementObj& element) const {
  auto it = m_ElementNodes.find(&element);
  return it != m_ElementNodes.end() && it->second.deleted;
}

// Only the flag changes: nodes the element already has stay in its entry. From then on the element
// takes no place in the block and CreateElementNode refuses it.
void CWindow2D::SetElementDeleted(CMyElementObj& element, bool deleted) {
  m_ElementNodes[&element].deleted = deleted;
}

void CWindow2D::UpdateElementTexture(CMyElementObj& element) { m_Glyphs.UpdateElementTexture(element); }

// Returns false for elements that are not character objects, and when the glyph cache cannot
// supply the quad; rect is then left as it was.
bool CWindow2D::GetCharTextureRect(CMyElementObj& element, GlyphRect& rect) {
  auto* glyph = dynamic_cast<CMyCharObj*>(&element);
  if (!glyph) return false;
  CCacheChar entry;
  CGlyphTextures::GlyphQuad quad;
  if (!m_Glyphs.GetCharTextureRect(entry, *glyph, quad, GL(-1))) return false;
  rect = {quad.left, quad.top, quad.right, quad.bottom, quad.ua, quad.va, quad.ub, quad.vb};
  return true;
}

int32_t CWindow2D::GetFontCacheId(const CMyElementObj& element) const {
  auto* glyph = dynamic_cast<const CMyCharObj*>(&element);
  if (!glyph) return 0;
  return const_cast<CGlyphTextures&>(m_Glyphs).KeyFor(*glyph).m_FontCacheId;
}

// The rectangle query comes first because it fills in the cache entry whose page is loaded next.
// The page is loaded through a loader that notes the texture bound, and that is the value
// returned. A result of 0 means there is no texture, be it for lack of a glyph, a device or a
// loaded page.
unsigned CWindow2D::LoadGlyphTexture(CMyElementObj& element) {
  auto* glyph = dynamic_cast<CMyCharObj*>(&element);
  CGL* device = GL(-1);
  if (!glyph || !device) return 0;
  CCacheChar entry;
  CGlyphTextures::GlyphQuad quad;
  if (!m_Glyphs.GetCharTextureRect(entry, *glyph, quad, device)) return 0;
  CBoundTextureLoader loader(device);
  if (!Engine().DLObject().Elements().FontCache().LoadTex(entry.m_Page, loader)) return 0;
  m_Glyphs.ResetBinding();  // the page is bound outside the glyph batch now
  return loader.bound;
}

// An element found in no region scales by 1.0, so callers can multiply without a check. The
// const_cast is needed because finding the row may update the layout.
double CWindow2D::GetRowScaling(const CMyElementObj& element) const {
  const CLegacyRow* row = RowOf(const_cast<CWindow2D&>(*this), element);
  return row ? row->GetScalingValue() : 1.0;
}

// On false, top and bottom are left unset.
bool CWindow2D::GetRowSpan(const CMyElementObj& element, double& top, double& bottom) const {
  const CLegacyRow* row = RowOf(const_cast<CWindow2D&>(*this), element);
  if (!row) return false;
  top = row->m_dY;
  bottom = row->m_dY + row->m_dHeight;
  return true;
}

bool CWindow2D::PrepareProjection() {
  // Window pixels map to scene units through the measured units per pixel; unmeasured, nothing maps.
  return m_UnitsPerPixel[0] != 0 && m_UnitsPerPixel[1] != 0;
}

// With 0.5 units per pixel on both axes, the pixel (100, 40) maps to (50, -20). When the units are
// not measured yet, the function returns false and the outputs keep their values.
bool CWindow2D::ProjectPoint(double x, double y, double& sceneX, double& sceneY) {
  if (!PrepareProjection()) return false;
  // Pixels run down from the window's top-left corner; scene y runs up.
  sceneX = x * m_UnitsPerPixel[0];
  sceneY = -y * m_UnitsPerPixel[1];
  return true;
}

C2DObjectPrimitive* CWindow2D::FindEmbeddedImage(uint32_t id) {
  // Without this test an id such as 0x10001 would be cut to 1 and find another object. The id
  // 0xFFFF is refused as well.
  if (id > 0xFFFE) return nullptr;  // the object table keys by 16 bits
  const auto* entry = m_ObjectTable.Find(uint16_t(id));
  // Null covers an unknown id, an entry without data and an object of another type.
  return entry && entry->m_pData ? dynamic_cast<C2DObjectPrimitive*>(entry->m_pData->object.get()) : nullptr;
}

bool CWindow2D::GetBlockLayout(CMyElementObj& element, BlockLayout& layout) {
  // A nested block is a template field's anchor: its field's rows are the block's rows.
  if (element.GetKind() != CMyElementObj::kRegion) return false;
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  for (int r = 1; r < ol.GetNumberOfTextRegions(); ++r) {
    CLegacyRowBased* region = ol.GetTextRegionPtr(r);
    // The anchor's id is matched against the field number that RegionAnchor gave it, so the two
    // must stay in step.
    if (int(element.GetId()) != region->m_nNumber) continue;
    region->UpdateIfNeeded();
    const RECT box = region->GetRect();
    // The layout is reset only once the field is found; on a false return the caller's layout is
    // untouched.
    layout = {};
    layout.left = box.left;
    layout.top = box.top;
    layout.width = box.right - box.left;
    layout.height = box.bottom - box.top;
    const uint16_t generation = region->EraseGeneration();
    for (int i = 0; i < region->RowCount(); ++i) {
      const CLegacyRow* row = region->GetRow(i);
      BlockRow out;
      out.scaling = row->GetScalingValue();
      for (const CLegacyRowEntry& e : row->Entries()) {
        if (!e.m_Element || !e.IsLive(generation)) continue;
        BlockGlyph g;
        g.rect = {e.m_Element->GetX0(), e.m_Element->GetY0(), e.m_Element->GetX0() + e.m_Element->GetWidth(),
                  e.m_Element->GetY0() + e.m_Element->GetHeight()};
        g.space = e.m_Element->GetCode() == u' ';
        out.glyphs.push_back(g);
      }
      // Rows without a live glyph are added too, so the index of a row in the layout is its index
      // in the field.
      layout.rows.push_back(std::move(out));
    }
    return true;
  }
  return false;
}

bool CWindow2D::GetBlockStyle(const CMyElementObj& element, LOGFONTA& font, EFFPAR& eff) const {
  return CMyDisplayData::GetFontEffect(element, font, eff);
}

std::string CWindow2D::GetBlockName(const CMyElementObj& element) const { return GetElementName(element); }

}  // namespace kesto

// ---- building element nodes -------------------------------------------------------------------------

#include <cmath>
#include <map>

namespace kesto {

namespace {

bool IsSpace(const CMyElementObj& e) { return IsSpaceGlyph(e); }

// Decides which end of the node list an element goes to. Images go to the front, and so do styled
// glyphs for which DefersInBlock holds; field anchors and other elements go to the back.
bool FrontOf(const CMyElementObj& element) {
  if (element.IsImage()) return true;
  auto* glyph = dynamic_cast<const CMyCharObj*>(&element);
  // Glyphs carry no separate edge pass here, so the style's first directional edge alone decides.
  return glyph && glyph->GetStyle() && CWindow2D::DefersInBlock(*glyph, false, false);
}

// A name set on the element comes first, then the field's own name or "Field" with its number. A
// glyph is named by its character when that is ASCII, so "A" gives "A", while a code from 0x80 up,
// or 0, gives "Character".
std::string NodeNameOf(const CWindow2D& w, const CMyElementObj& element) {
  std::string name = w.GetElementName(element);
  if (!name.empty()) return name;
  if (element.GetKind() == CMyElementObj::kRegion) {
    auto* anchor = dynamic_cast<const CLegacy2DElement*>(&element);
    if (anchor && !anchor->GetName().empty()) return anchor->GetName();
    return "Field " + std::to_string(int32_t(element.GetId()));
  }
  const char16_t code = element.GetCode();
  return code > 0 && code < 0x80 ? std::string(1, char(code)) : "Character";
}

// The decoded records of one build, so the effect tool sees one stable pair per map entry.
class EffectCache {
public:
  explicit EffectCache(CWindow2D& w) : m_window(w) {}
  bool Find(const CMyElementObj* element, TextEffectRecord*& in, TextEffectRecord*& out) {
    const CWindow2D::EffectBytes* a = nullptr;
    const CWindow2D::EffectBytes* b = nullptr;
    if (!m_window.GetTextEffects(&a, &b, element, nullptr)) {
      in = out = nullptr;
      return false;
    }
    return Decode(a, b, in, out);
  }
  // The pair of a template field: its own entry, else its row's, else the whole window's.
  bool FindForRegion(CLegacyRowBased& region, TextEffectRecord*& in, TextEffectRecord*& out) {
    in = out = nullptr;
    auto& map = m_window.m_Effects;
    auto found = map.find(EffectKey::Field(region.m_nNumber));
    if (found == map.end()) {
      // The field's row is found through its first live glyph. A field without one has no known
      // row, so after its own entry only the whole-window entry is tried.
      int row = -1, field = -1;
      if (CMyElementObj* first = FirstGlyph(region)) m_window.LocateElement(first, row, field);
      if (row >= 0) found = map.find(EffectKey::Row(row));
    }
    if (found == map.end()) found = map.find(EffectKey::kWholeWindow);
    if (found == map.end()) return false;
    return Decode(found->second.in.get(), found->second.out.get(), in, out);
  }

private:
  static CMyElementObj* FirstGlyph(CLegacyRowBased& region) {
    region.UpdateIfNeeded();
    const uint16_t generation = region.EraseGeneration();
    for (int i = 0; i < region.RowCount(); ++i)
      for (const CLegacyRowEntry& e : region.GetRow(i)->Entries())
        if (e.m_Element && e.IsLive(generation)) return e.m_Element.get();
    return nullptr;
  }
  bool Decode(const CWindow2D::EffectBytes* a, const CWindow2D::EffectBytes* b, TextEffectRecord*& in,
              TextEffectRecord*& out) {
    // The key is the address of the stored in record, or of the out record when there is no in.
    // The cache therefore holds only while m_Effects is unchanged: a replaced record could reuse
    // an address and be taken for the old one. An entry with two empty slots decodes to two null
    // pointers and gives false.
    auto& pair = m_decoded[a ? static_cast<const void*>(a) : static_cast<const void*>(b)];
    if (a && !pair.first) pair.first = std::make_unique<TextEffectRecord>(TextEffectRecord::FromBytes(*a));
    if (b && !pair.second) pair.second = std::make_unique<TextEffectRecord>(TextEffectRecord::FromBytes(*b));
    in = pair.first.get();
    out = pair.second.get();
    return in || out;
  }
  CWindow2D& m_window;
  std::map<const void*, std::pair<std::unique_ptr<TextEffectRecord>, std::unique_ptr<TextEffectRecord>>> m_decoded;
};

// The blurred copy of a glyph: the engine keeps a region's copies in a list of their own, each centred
// on the glyph it was made from with the same character.
ElementPtr BlurCopyOf(CWindow2D& w, const CMyElementObj& glyph) {
  if (glyph.GetKind() != CMyElementObj::kCharacter) return nullptr;
  // Matching centres works although the copy may be larger. A glyph at x 10 with width 8 and a
  // copy at x 7 with width 14 both have their centre at 14. The centre must agree in y as well,
  // within 0.01 to allow for rounding.
  const double cx = glyph.GetX0() + glyph.GetWidth() / 2, cy = glyph.GetY0() + glyph.GetHeight() / 2;
  CMyElementOL& ol = w.Engine().DLObject().Elements();
  for (int r = 0; r < ol.GetNumberOfTextRegions(); ++r)
    for (const ElementPtr& copy : ol.GetTextRegionPtr(r)->BlurCopies()) {
      if (copy->GetCode() != glyph.GetCode()) continue;
      const double x = copy->GetX0() + copy->GetWidth() / 2, y = copy->GetY0() + copy->GetHeight() / 2;
      if (std::abs(x - cx) < 0.01 && std::abs(y - cy) < 0.01) return copy;
    }
  return nullptr;
}

void Deactivate(CNode* node) {
  if (node && node->GetPrimitive()) node->GetPrimitive()->active = false;
}

// Each front node goes before the earlier ones, so placing A at the back and then B and C at the
// front gives C, B, A.
void Place(std::vector<CNode*>& list, CNode* node, bool front) {
  if (front) list.insert(list.begin(), node);
  else list.push_back(node);
}

void Remove(std::vector<CNode*>& list, CNode* node) {
  if (node) list.erase(std::remove(list.begin(), list.end(), node), list.end());
}

}  // namespace

bool CWindow2D::IsElementHidden(const CMyElementObj& element) const {
  auto it = m_ElementNodes.find(&element);
  return it != m_ElementNodes.end() && it->second.hidden;
}

void CWindow2D::SetElementHidden(CMyElementObj& element, bool hidden) { m_ElementNodes[&element].hidden = hidden; }

bool CWindow2D::IsRegionChanged(const CLegacyRowBased& region) const {
  auto it = m_RegionNodes.find(&region);
  return it != m_RegionNodes.end() && it->second.changed;
}

// Makes the anchor on the first call and returns the same object afterwards, which lets its
// address serve as the field's key in m_ElementNodes. Place and size are taken from the field's
// rectangle at that first call, so the field should be laid out before then.
CMyElementObj* CWindow2D::RegionAnchor(CLegacyRowBased& region) {
  RegionNodeState& state = m_RegionNodes[&region];
  if (!state.anchor) {
    const RECT& rc = region.GetRect();
    // The anchor's id is the field number: the block layout finds its field by it.
    state.anchor = std::make_shared<CLegacy2DElement>(CMyElementObj::kRegion, uint32_t(region.m_nNumber),
                                                      region.DefaultStyle(), &region, rc.right - rc.left,
                                                      rc.bottom - rc.top, region.m_Name);
    state.anchor->Place(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  }
  return state.anchor.get();
}

// Only looks up. It is null until the field has both an anchor and a node, and it creates neither.
CNode* CWindow2D::RegionNode(const CLegacyRowBased& region) const {
  auto it = m_RegionNodes.find(&region);
  if (it == m_RegionNodes.end() || !it->second.anchor) return nullptr;
  auto node = m_ElementNodes.find(it->second.anchor.get());
  return node == m_ElementNodes.end() ? nullptr : node->second.node;
}

CNode* CWindow2D::CreateElementNode(CMyElementObj* element, bool& front, bool includeHidden) {
  front = false;
  if (!element || IsElementDeleted(*element)) return nullptr;
  if (IsSpace(*element)) return nullptr;
  if (element->GetKind() == CMyElementObj::kCharacter && IsElementHidden(*element) && !includeHidden) return nullptr;
  // Set before an existing node is returned, so that a reused node is placed like a new one.
  front = FrontOf(*element);
  ElementNodeState& state = m_ElementNodes[element];
  state.animated = true;
  // An existing node comes back as it is; name, frames and mask settings are applied only to a new
  // one. This keeps nodes read from an archive and lets repeated passes work on the same nodes.
  if (state.node) return state.node;
  auto* character = new (std::nothrow) C2DCharPrimitive(element, this);
  if (!character) return nullptr;
  CNode* node = new (std::nothrow) CNode(character, GetSceneGraph(), true);
  if (!node) {
    delete character;
    return nullptr;
  }
  // This reference belongs to the map entry and is dropped by ReleaseState. The caller gets a
  // plain pointer and must not release it.
  node->AddRef();
  node->SetName(NodeNameOf(*this, *element));
  if (CNode* windowNode = GetNode()) {
    node->SetInFrame(windowNode->GetInFrame(), false);
    node->SetOutFrame(windowNode->GetOutFrame(), false, false);
  }
  // A character masks, and is masked, as its window does.
  character->SetMaskOption(GetMaskOption());
  character->SetMaskBits(GetMaskBits());
  state.node = node;
  return node;
}

namespace {

// Makes (or keeps) the node of a glyph's blurred copy: named after the glyph's node with ".blur" and
// starting at its in-frame. Without a copy any old blur node goes.
CNode* MakeBlurNode(CWindow2D& w, CMyElementObj& glyph, CNode& glyphNode) {
  CWindow2D::ElementNodeState& state = w.m_ElementNodes[&glyph];
  ElementPtr copy = BlurCopyOf(w, glyph);
  if (!copy) {
    // Releasing here keeps a blur node from drawing a copy the engine no longer lists.
    CNode::Release(state.blurNode);
    state.blurNode = nullptr;
    state.blurElement.reset();
    return nullptr;
  }
  if (state.blurNode) {
    if (state.blurElement != copy) {
      // The engine made new copies: the node draws the new one.
      if (auto* c = dynamic_cast<C2DCharPrimitive*>(state.blurNode->GetPrimitive())) c->SetEngineElement(copy.get());
      // The entry keeps hold of the copy the node draws, and it is replaced only after the node
      // has been pointed at the new one.
      state.blurElement = copy;
    }
    return state.blurNode;
  }
  auto* character = new (std::nothrow) C2DCharPrimitive(copy.get(), &w);
  if (!character) return nullptr;
  CNode* node = new (std::nothrow) CNode(character, w.GetSceneGraph(), true);
  if (!node) {
    delete character;
    return nullptr;
  }
  node->AddRef();
  node->SetName(glyphNode.GetName() + ".blur");
  node->SetInFrame(glyphNode.GetInFrame(), false);
  node->SetOutFrame(glyphNode.GetOutFrame(), false, false);
  character->SetMaskOption(w.GetMaskOption());
  character->SetMaskBits(w.GetMaskBits());
  state.blurNode = node;
  state.blurElement = std::move(copy);
  return node;
}

// Fields count without spaces, because their loop skips them. The free text counts them, because
// there spaces are also fed to the effect tool.
int LiveCount(const CLegacyRow& row, uint16_t generation, bool skipSpaces) {
  int n = 0;
  for (const CLegacyRowEntry& e : row.Entries())
    if (e.m_Element && e.IsLive(generation) && !(skipSpaces && IsSpaceGlyph(*e.m_Element))) ++n;
  return n;
}

// The engine keeps no entry limit per row, so every entry of a row counts.
int EntriesToVisit(const CLegacyRow& row) { return row.Size(); }

// The place of each node of a field in the field's order: its own node first, then each glyph's node
// followed by its blur copy's.
std::map<CNode*, int> NodePlaces(CWindow2D& w, CLegacyRowBased& region) {
  // The field's own node gets -1, and the glyph with ordinal n gets 2n and its blur node 2n + 1.
  // The third glyph thus has 4 and 5. Entries without nodes also use up an ordinal, which leaves
  // gaps but keeps the order.
  std::map<CNode*, int> places;
  if (CNode* own = w.RegionNode(region)) places[own] = -1;
  int ordinal = 0;
  for (int r = 0; r < region.RowCount(); ++r)
    for (const CLegacyRowEntry& e : region.GetRow(r)->Entries()) {
      auto it = w.m_ElementNodes.find(e.m_Element.get());
      if (it != w.m_ElementNodes.end()) {
        if (it->second.node) places.emplace(it->second.node, 2 * ordinal);
        if (it->second.blurNode) places.emplace(it->second.blurNode, 2 * ordinal + 1);
      }
      ++ordinal;
    }
  return places;
}

}  // namespace

void CWindow2D::BuildRegionElementNodes(CLegacyRowBased& region, std::vector<CNode*>& list, int mode,
                                        CAdvncdTextFX* tool, bool newRow, bool& front) {
  // Mode 0 only collects the nodes that exist and marks them as not animated. Other modes create
  // glyph nodes, and mode 2 also passes each one to the effect tool. A field without rows adds
  // nothing to the list and keeps its changed mark.
  front = false;
  region.UpdateIfNeeded();
  if (region.RowCount() == 0) return;
  // The field's own node gives way to its glyphs' nodes.
  if (CNode* own = RegionNode(region)) {
    // A non-null own node means that anchor and entry both exist, so these lookups add nothing to
    // the maps.
    ElementNodeState& state = m_ElementNodes[m_RegionNodes[&region].anchor.get()];
    if (mode == 0) {
      Deactivate(own);
      // Where the own node is not taken out by the host, it stays in the list but inactive, so the
      // field is not drawn twice.
      list.push_back(own);
    } else if (ElementNodeHost().TakeRegionNodeOut(*this, *own)) {
      CNode::Release(state.node);
      state.node = nullptr;
    } else {
      Deactivate(own);
      list.push_back(own);
    }
  }
  const uint16_t generation = region.EraseGeneration();
  for (int r = 0; r < region.RowCount(); ++r) {
    const CLegacyRow& row = *region.GetRow(r);
    const int count = LiveCount(row, generation, true);
    // The count has to reach the tool before the first glyph of the row does.
    if (tool) tool->SetRowElementCount(count);
    if (tool && count == 0 && mode == 2) tool->SkipEmptyRow();
    bool firstOfRow = true;
    const auto entries = row.Entries();
    const int limit = std::min<int>(int(entries.size()), EntriesToVisit(row));
    for (int i = 0; i < limit; ++i) {
      const CLegacyRowEntry& e = entries[size_t(i)];
      CMyElementObj* element = e.m_Element.get();
      if (!element || !e.IsLive(generation) || IsSpace(*element)) continue;
      if (mode == 0) {
        auto it = m_ElementNodes.find(element);
        if (it == m_ElementNodes.end()) continue;
        it->second.animated = false;
        if (it->second.node) list.push_back(it->second.node);
        if (it->second.blurNode) list.push_back(it->second.blurNode);
        continue;
      }
      // A hidden glyph keeps its nodes, switched off but still in the list, and the effect tool
      // does not get to see them. No new node is made for it.
      if (IsElementHidden(*element)) {
        ElementNodeState& state = m_ElementNodes[element];
        Deactivate(state.node);
        Deactivate(state.blurNode);
        if (state.node) list.push_back(state.node);
        if (state.blurNode) list.push_back(state.blurNode);
        continue;
      }
      bool glyphFront = false;
      CNode* node = CreateElementNode(element, glyphFront, true);
      if (!node) continue;
      Place(list, node, glyphFront);
      front |= glyphFront;
      // RebuildRegionNodes needs this list to find nodes whose glyphs have left the field. A keyed
      // build comes through here twice, hence the check for duplicates.
      auto& built = m_RegionNodes[&region].glyphs;
      if (std::find(built.begin(), built.end(), element) == built.end()) built.push_back(element);
      int32_t bw = 0, bh = 0;
      CNode* blur = nullptr;
      if (tool && tool->GetBlurSize(bw, bh)) {
        blur = MakeBlurNode(*this, *element, *node);
        if (blur) list.push_back(blur);
      } else {
        ElementNodeState& state = m_ElementNodes[element];
        // Without a blurring effect a blur node from an earlier build must go, or it would stay in
        // the entry and be written to the archive.
        CNode::Release(state.blurNode);
        state.blurNode = nullptr;
        state.blurElement.reset();
      }
      // The last argument marks the first glyph of a new row. The field's first row counts only if
      // the caller passes newRow, so with false a field of two rows sets it just once, at the
      // start of the second. Skipped spaces and hidden glyphs do not use up firstOfRow.
      if (mode == 2 && tool) tool->ApplyToElement(node, blur, firstOfRow && (newRow || r > 0));
      firstOfRow = false;
    }
  }
  SetRegionChanged(region, false);
}

void CWindow2D::RebuildChangedRegionNodes(std::vector<CNode*>& list) {
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  for (int r = ol.GetNumberOfTextRegions() - 1; r >= 1; --r) {
    CLegacyRowBased* region = ol.GetTextRegionPtr(r);
    if (!IsRegionChanged(*region)) continue;
    if (!m_Effects.empty()) {
      // Effects run across fields and rows: only a whole keyed build keeps their timing right.
      list.clear();
      // The whole build walks through all the fields, so the loop has nothing left to do after it.
      BuildElementNodes(2, list);
      return;
    }
    RebuildRegionNodes(*region, list);
    SetRegionChanged(*region, false);
  }
}

void CWindow2D::RebuildRegionNodes(CLegacyRowBased& region, std::vector<CNode*>& list) {
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  if (!m_bAnimatedElements || &region == ol.GetTextRegionPtr(0)) return;
  // The old glyph nodes go: the field's text is new. The field remembers whose nodes it built, as its
  // old glyphs may be gone from its rows by now.
  RegionNodeState& regionState = m_RegionNodes[&region];
  for (const CMyElementObj* glyph : regionState.glyphs) {
    auto it = m_ElementNodes.find(glyph);
    if (it == m_ElementNodes.end()) continue;
    // The list holds plain pointers, so the nodes must leave it, and the edit node must be reset,
    // before ReleaseState can destroy them.
    Remove(list, it->second.node);
    Remove(list, it->second.blurNode);
    if (m_pEditNode && (m_pEditNode == it->second.node || m_pEditNode == it->second.blurNode)) m_pEditNode = nullptr;
    ReleaseState(it->second);
    m_ElementNodes.erase(it);
  }
  regionState.glyphs.clear();
  EffectCache effects(*this);
  TextEffectRecord* in = nullptr;
  TextEffectRecord* out = nullptr;
  // RebuildChangedRegionNodes gets here only with an empty effect map, so for its calls this test
  // fails and the field's own node is used.
  if (effects.FindForRegion(region, in, out)) {
    CAdvncdTextFX tool(nullptr, nullptr);
    tool.BeginPass(false);
    tool.SetEffects(in, out);
    int32_t bw = 0, bh = 0;
    if (tool.GetBlurSize(bw, bh)) {
      // The copies must exist before the glyph nodes are built, since MakeBlurNode searches for
      // them. One size serves both directions: 4 and 7 give 7.
      region.CreateBlur(std::max(bw, bh), tool.HasRowScope());
      RecacheElements(GL(-1), region.m_nNumber);
    }
    bool front = false;
    BuildRegionElementNodes(region, list, 2, &tool, false, front);
    return;
  }
  // Without effects the field's own node shows the new text.
  if (CNode* own = RegionNode(region))
    if (auto* c = dynamic_cast<C2DCharPrimitive*>(own->GetPrimitive())) c->SetEngineElement(RegionAnchor(region));
}

// Fills the list with the window's element nodes. Mode 0 gathers existing nodes and marks them as
// still, other modes create them, and mode 2 also applies the effects. With effects present, mode
// 2 runs twice over the same nodes: a measuring pass, then the real one.
void CWindow2D::BuildElementNodes(int mode, std::vector<CNode*>& list) {
  // When there is neither an engine, a fresh window nor any earlier nodes, mode 0 has nothing to
  // collect and leaves the caller's list as it is.
  if (!m_Engine.IsCreated() && !m_bFresh && mode == 0 && !m_bHasElementNodes) return;
  m_bAnimatedElements = mode != 0;
  if (!m_bAnimatedElements) m_pEditNode = nullptr;
  const bool keyed = mode == 2 && !m_Effects.empty();
  const int passes = keyed ? 2 : 1;
  // Shared by both passes, so they work on the same decoded records. m_Effects must not change
  // while the build runs.
  EffectCache effects(*this);
  CMyElementOL& ol = m_Engine.DLObject().Elements();
  CLegacyRowBased* text = ol.GetTextRegionPtr(0);
  text->UpdateIfNeeded();
  const uint16_t generation = text->EraseGeneration();
  for (int pass = 0; pass < passes; ++pass) {
    // Each pass lists all nodes again. What the first pass made is kept in m_ElementNodes, so
    // clearing the list loses nothing and avoids doubles.
    list.clear();
    const bool measuring = passes == 2 && pass == 0;
    CAdvncdTextFX tool(nullptr, nullptr);
    tool.BeginPass(measuring);
    if (keyed)
      if (CNode* windowNode = GetNode())
        for (auto& [element, state] : m_ElementNodes)
          if (state.node) {
            // Both passes must start from the window's frames, not from what an earlier build or
            // pass left on the nodes.
            state.node->SetInFrame(windowNode->GetInFrame(), false);
            state.node->SetOutFrame(windowNode->GetOutFrame(), false, false);
          }
    // Applies one element's pair to the tool; true when the tool changed.
    auto feed = [&](TextEffectRecord* in, TextEffectRecord* out, bool rowChanged, int rowCount) {
      // Runs for each live element of the free text, spaces included, and once for each field. A
      // row-scoped effect starts afresh at each new row, and the element count is set again after
      // that reset. A template-scoped one is reset at every call.
      const bool changed = tool.SetEffects(in, out);
      if (changed || rowChanged) tool.SetRowElementCount(rowCount);
      if (tool.HasRowScope()) {
        if (rowChanged) {
          tool.Reset(true);
          tool.SetRowElementCount(rowCount);
        }
      } else if (tool.HasTemplateScope()) {
        tool.Reset(false);
      }
      int32_t bw = 0, bh = 0;
      if (tool.GetBlurSize(bw, bh) && m_bAnimatedElements && changed && measuring) {
        // Blur copies are made only while measuring, and only when the pair changes. The second
        // pass then finds them in place, and MakeBlurNode moves existing blur nodes over to the
        // new copies.
        m_Engine.DLObject().CreateBlur(std::max(bw, bh), tool.HasRowScope(), tool.HasTemplateScope());
        RecacheElements(GL(-1));
      }
      return changed;
    };
    for (int r = 0; r < text->RowCount(); ++r) {
      const int rowCount = LiveCount(*text->GetRow(r), generation, false);
      bool rowStart = true;
      for (const CLegacyRowEntry& e : text->GetRow(r)->Entries()) {
        CMyElementObj* element = e.m_Element.get();
        if (!element || !e.IsLive(generation)) continue;
        const bool firstOfRow = rowStart;
        rowStart = false;
        TextEffectRecord* in = nullptr;
        TextEffectRecord* out = nullptr;
        effects.Find(element, in, out);
        // Comes before the test of the element's kind, so that elements without a node of their
        // own still take part in the row and scope changes.
        feed(in, out, firstOfRow, rowCount);
        if (element->GetKind() != CMyElementObj::kCharacter && !element->IsImage()) continue;
        if (!m_bAnimatedElements) {
          auto it = m_ElementNodes.find(element);
          if (it == m_ElementNodes.end()) continue;
          it->second.animated = false;
          if (it->second.node) list.push_back(it->second.node);
          if (it->second.blurNode) list.push_back(it->second.blurNode);
          continue;
        }
        bool front = false;
        CNode* node = CreateElementNode(element, front, false);
        if (!node) continue;
        Place(list, node, front);
        CNode* blur = MakeBlurNode(*this, *element, *node);
        if (blur) list.push_back(blur);
        if (mode == 2) tool.ApplyToElement(node, blur, firstOfRow && r > 0);
      }
    }
    // The template fields are the window's composites: one node for the whole field while it has no
    // effect pair, its glyphs' nodes (in their order in the field) while it has one.
    std::map<std::pair<int, int>, CNode*> fieldNodes;
    for (int f = 1; f < ol.GetNumberOfTextRegions(); ++f) {
      CLegacyRowBased& region = *ol.GetTextRegionPtr(f);
      region.UpdateIfNeeded();
      TextEffectRecord* in = nullptr;
      TextEffectRecord* out = nullptr;
      const bool paired = effects.FindForRegion(region, in, out);
      // The field counts as no new row and passes a count of 0, because BuildRegionElementNodes
      // sets the count for each row itself.
      feed(in, out, false, 0);
      if (paired) {
        std::vector<CNode*> glyphs;
        bool front = false;
        BuildRegionElementNodes(region, glyphs, mode, &tool, false, front);
        if (!m_bAnimatedElements) {
          list.insert(list.end(), glyphs.begin(), glyphs.end());
          continue;
        }
        // Glyph nodes of paired fields are sorted by their place in the field, so the front
        // placement used inside BuildRegionElementNodes does not carry over to the final list.
        const std::map<CNode*, int> places = NodePlaces(*this, region);
        int late = int(places.size()) * 2;
        for (CNode* node : glyphs) {
          auto place = places.find(node);
          fieldNodes[{f, place != places.end() ? place->second : late++}] = node;
        }
        continue;
      }
      CMyElementObj* anchor = RegionAnchor(region);
      if (!m_bAnimatedElements) {
        auto it = m_ElementNodes.find(anchor);
        if (it == m_ElementNodes.end()) continue;
        it->second.animated = false;
        if (it->second.node) list.push_back(it->second.node);
        continue;
      }
      bool front = false;
      CNode* node = CreateElementNode(anchor, front, false);
      if (!node) continue;
      if (CPrimitive* element = node->GetPrimitive()) element->active = true;  // a field's node may have been set aside
      Place(list, node, front);
    }
    // The map is ordered by field and then by place, so these nodes follow the free text and the
    // unpaired fields, field by field and with each blur node right after its glyph's node.
    for (const auto& [place, node] : fieldNodes) list.push_back(node);
  }
  if (m_bAnimatedElements && m_Engine.IsCreated()) m_Engine.DLObject().ClearSelection();
  // This is what the early return at the top tests, so a later call in mode 0 still runs if this
  // build listed any node.
  m_bHasElementNodes = !list.empty();
  // Animated characters are scaled by their keys: without mipmaps they would shimmer.
  if (m_bAnimatedElements) {
    CTexFilter filter{static_cast<uint32_t>(GetTextureFilter())};
    // A filter that already uses mipmaps is left as the window has it.
    if (!filter.UsesMipmaps(0)) {
      filter.SetMinFilter(GL_LINEAR_MIPMAP_LINEAR, 0);
      filter.SetAnisotropy(2.0f, 0);
      SetTextureFilter(int32_t(filter.GetPacked()));
    }
  }
}

}  // namespace kesto
