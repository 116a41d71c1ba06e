/*
 * Edits the face and edges of a style record through a set of page values. Selecting a row loads
 * that component into the values; a handler then changes one, and WriteBack stores the selected
 * component again, updates the sample, sets Modified and refreshes the view. Row 0 is the face and
 * row n is edge n − 1, so the row number indexes m_HasTexture and m_HasRamp directly, while the
 * edge arrays lie one lower. Because WriteBack stores whatever the page holds, code that shifts
 * edges or moves the selection reloads the values first.
 */
#include "properties/EffectsStylePage.h"

#include <algorithm>
#include <cstring>

#include "properties/StyleDoc.h"
#include "properties/StylePage.h"
#include "properties/StyleView.h"

namespace kesto {

namespace {

// Program-wide: whether a component is still in its first-ramp state, and whether it is remembered as
// having had a ramp before "B&itmap" was chosen.
struct FillMemories {
  // Indexed by component, 0 being the face. While an entry is true, a return to a ramp in
  // OnFillKind opens the colour dialog; once it is false the ramp flags are simply set again.
  std::array<bool, kComponentCount> firstRamp;
  // Choosing a texture clears m_HasRamp, so the record alone can no longer tell that a ramp was
  // there; this keeps that fact for the way back to "Colo&r".
  std::array<bool, kComponentCount> hadRamp;
  FillMemories() { Reset(); }
  void Reset() {
    firstRamp.fill(true);
    hadRamp.fill(false);
  }
};

FillMemories& Memories() {
  // Built on first use and shared by all page objects. Loading another document does not reset it.
  static FillMemories memories;
  return memories;
}

void ClearRamp(AnchorInformation& ramp) {
  for (Anchor& anchor : ramp.m_Anchors) {
    anchor.m_Color = 0;
    anchor.m_Alpha = 255;
    anchor.m_Position = 0.f;
    anchor.m_Flag = 0;
    anchor.m_Enabled = 0;
  }
}

// Moves edge `from` of the record to `to`.
void MoveEdge(EFFPAR& e, int to, int from) {
  e.m_EdgeType[to] = e.m_EdgeType[from];
  e.m_EdgeAngle[to] = e.m_EdgeAngle[from];
  e.m_EdgeSize[to] = e.m_EdgeSize[from];
  e.m_EdgeColor[to] = e.m_EdgeColor[from];
  e.m_EdgeTransparency[to] = e.m_EdgeTransparency[from];
  e.m_EdgeSoftness[to] = e.m_EdgeSoftness[from];
  // The flag arrays hold the face at 0, so edge n has its flags at n + 1.
  e.m_HasTexture[to + 1] = e.m_HasTexture[from + 1];
  e.m_HasRamp[to + 1] = e.m_HasRamp[from + 1];
  // Without a ramp the target keeps its old anchors, which the cleared m_HasRamp marks as not in
  // use.
  if (e.m_HasRamp[from + 1]) {
    e.m_EdgeRamp[to] = e.m_EdgeRamp[from];
    e.m_EdgeDrawingCase[to] = e.m_EdgeDrawingCase[from];
  }
  std::memcpy(e.m_EdgeTexture[to], e.m_EdgeTexture[from], kTexturePathSize);
}

// Uses the same angle 135 and size 5 as NewEdgeValues, but type 0, so the freed entry reads as
// "Edge, None".
void ResetEdge(EFFPAR& e, int edge) {
  e.m_EdgeColor[edge] = 0;
  e.m_EdgeAngle[edge] = 135;
  e.m_EdgeSize[edge] = 5;
  e.m_EdgeType[edge] = 0;
  e.m_EdgeSoftness[edge] = 0;
  e.m_EdgeTransparency[edge] = 0;
  e.m_HasTexture[edge + 1] = 0;
  e.m_HasRamp[edge + 1] = 0;
  ClearRamp(e.m_EdgeRamp[edge]);
  e.m_EdgeDrawingCase[edge] = 0;
}

void PutEdge(EFFPAR& e, int edge, const EdgeClipboard& clip) {
  e.m_EdgeType[edge] = clip.type;
  e.m_EdgeAngle[edge] = clip.direction;
  e.m_EdgeSize[edge] = clip.size;
  e.m_EdgeColor[edge] = clip.colour;
  e.m_EdgeTransparency[edge] = clip.transparency;
  e.m_EdgeSoftness[edge] = clip.blur;
  e.m_HasTexture[edge + 1] = clip.hasTexture ? 1 : 0;
  e.m_HasRamp[edge + 1] = clip.hasRamp ? 1 : 0;
  if (clip.hasRamp) {
    e.m_EdgeRamp[edge] = clip.ramp;
    e.m_EdgeDrawingCase[edge] = clip.drawingCase;
  }
  e.SetEdgeTexture(edge, clip.hasTexture ? clip.texture : std::string());
}

}  // namespace

// Without a host the page uses its own m_plainHost, whose methods do nothing or return defaults,
// so m_host is never null and is called without a check.
CEffectsStylePage::CEffectsStylePage(CStyleView* owner, IEffectsStylePageHost* host)
    : CStylePageModel(StylePage::EffectsStyle, owner), m_host(host ? host : &m_plainHost) {
  ClearRamp(EdgeRamp);
}

void CEffectsStylePage::ResetFillMemories() { Memories().Reset(); }

const char* CEffectsStylePage::EdgeRowText(int type) {
  switch (type) {
    case 1: return "Edge, Border";
    case 2: return "Edge, Drop Shadow";
    case 3: return "Edge, Offset";
    default: return "Edge, None";
  }
}

EFFPAR* CEffectsStylePage::Record() const { return m_doc ? &m_doc->StyleEffects() : nullptr; }

bool CEffectsStylePage::NoneEnabled() const {
  // "None" is offered only on the last edge row, so that no gap arises between edges. With rows
  // Face, A, B it is refused on row 1 (1 < 2) and allowed on row 2.
  if (m_row <= 0) return false;
  const bool inner = m_row < int(m_rows.size()) - 1;
  return !(inner && m_rows.size() >= 3);
}

bool CEffectsStylePage::CutCopyEnabled() const { return m_row >= 1 && m_row <= 6 && EdgeType != 0; }

void CEffectsStylePage::Refresh() {
  ReloadControls();
  if (onRefresh) onRefresh();
}

void CEffectsStylePage::UpdateSample(bool force) {
  if (m_doc && m_sample && m_host->IsActivePage()) m_doc->UpdateFontSample(m_sample, force);
}

void CEffectsStylePage::CreateWindow() {
  CStylePageModel::CreateWindow();
  OnInitDialog();
}

void CEffectsStylePage::OnInitDialog() {
  if (m_doc) {
    LoadFace();
    FillComponentList();
  }
  // Row 0 exists even without a document, because m_rows starts with "Face".
  OnComponentSelected(0);
}

void CEffectsStylePage::LoadFromDocument(CStyleDoc& document) {
  m_doc = &document;
  FillComponentList();
  // Passing false skips WriteBack, so merely loading a document neither changes its values from
  // the page nor sets Modified.
  Reload(false);
  Refresh();
}

// ---- reading the record ----

void CEffectsStylePage::FillComponentList() {
  EFFPAR* e = Record();
  m_rows.assign(1, "Face");
  if (!e) return;
  // A count outside 0 to kEdgeCount is set to 0 in the record itself, before it is used to index
  // the edge arrays.
  if (e->m_NumEdges < 0 || e->m_NumEdges > kEdgeCount) e->m_NumEdges = 0;
  for (int k = 0; k < e->m_NumEdges; ++k) m_rows.emplace_back(EdgeRowText(e->m_EdgeType[k]));
  // A record with no edges still gets one "Edge, None" row, so there is a row on which the first
  // edge can be made. Zero edges give two rows, as one edge does.
  if (e->m_NumEdges == 0) m_rows.emplace_back(EdgeRowText(0));
  if (m_row >= int(m_rows.size())) m_row = 0;
}

void CEffectsStylePage::LoadFace() {
  EFFPAR* e = Record();
  if (!e) return;
  FaceTransparency = e->m_Transparency;
  FaceBlur = e->m_FaceBlur;
  FaceTexture = e->FaceTexture();
}

// Leaves Fill alone; LoadFill has to follow for the same component, since StoreEdge chooses what
// it writes by Fill.
void CEffectsStylePage::LoadEdge(int k) {
  EFFPAR* e = Record();
  if (!e || k < 0 || k >= kEdgeCount) return;
  Direction = e->m_EdgeAngle[k];
  EdgeSize = e->m_EdgeSize[k];
  EdgeType = e->m_EdgeType[k];
  EdgeColour = e->m_EdgeColor[k];
  EdgeTransparency = e->m_EdgeTransparency[k];
  EdgeBlur = e->m_EdgeSoftness[k];
  EdgeTexture = e->EdgeTexture(k);
  EdgeRamp = e->m_EdgeRamp[k];
  EdgeDrawingCase = e->m_EdgeDrawingCase[k];
}

void CEffectsStylePage::LoadFill(int c) {
  EFFPAR* e = Record();
  if (!e) return;
  // The two flags together encode the fill: no texture flag means solid, the texture flag alone a
  // texture, and both a ramp. A ramp therefore always needs m_HasTexture set as well.
  const bool texture = e->m_HasTexture[c] != 0, ramp = e->m_HasRamp[c] != 0;
  Fill = !texture ? FillSolid : (ramp ? FillRamp : FillTexture);
  ButtonColour = c == 0 ? e->m_FaceColor : e->m_EdgeColor[c - 1];
  ButtonPath = c == 0 ? e->FaceTexture() : e->EdgeTexture(c - 1);
  if (c > 0) EdgeColour = ButtonColour;
}

void CEffectsStylePage::Reload(bool update) {
  if (!m_doc) return;
  LoadFace();
  if (m_row > 0) {
    EFFPAR* e = Record();
    const int edges = std::clamp(e->m_NumEdges, 0, kEdgeCount);
    // The record may have lost edges since the row was selected. With 2 edges and row 4, 3 >= 2
    // holds, the list is rebuilt to three rows and row 2 becomes the selection. The minimum of 1
    // accounts for the "Edge, None" row of an edgeless record.
    if (m_row - 1 >= std::max(edges, 1)) {
      FillComponentList();
      m_row = int(m_rows.size()) - 1;
    }
    LoadEdge(m_row - 1);
  }
  LoadFill(m_row);
  if (update) {
    Refresh();
    WriteBack();
  }
}

// ---- writing the record ----

void CEffectsStylePage::StoreEdge(int k) {
  EFFPAR* e = Record();
  if (!e || k < 0 || k >= kEdgeCount) return;
  const int c = k + 1;
  e->m_EdgeType[k] = EdgeType;
  e->m_EdgeAngle[k] = Direction;
  e->m_EdgeSize[k] = EdgeSize;
  e->m_EdgeSoftness[k] = EdgeBlur;
  e->m_EdgeTransparency[k] = EdgeTransparency;
  if (Fill == FillRamp) {
    e->m_HasTexture[c] = 1;
    e->m_HasRamp[c] = 1;
    e->m_EdgeRamp[k] = EdgeRamp;
    e->m_EdgeDrawingCase[k] = EdgeDrawingCase;
  } else if (Fill == FillTexture) {
    e->m_HasTexture[c] = 1;
    e->m_HasRamp[c] = 0;
    e->SetEdgeTexture(k, EdgeTexture);
    e->m_EdgeColor[k] = EdgeColour;
  } else {
    e->m_HasTexture[c] = 0;
    e->m_HasRamp[c] = 0;
    e->m_EdgeColor[k] = EdgeColour;
  }
}

// Stores only the selected edge. The face's texture path and its texture and ramp flags are not
// written here, so handlers that change them must put them into the record before calling this.
void CEffectsStylePage::WriteBack() {
  EFFPAR* e = Record();
  if (!e) return;
  if (m_row >= 1 && m_row <= kEdgeCount) {
    StoreEdge(m_row - 1);
    if (m_row < int(m_rows.size())) m_rows[size_t(m_row)] = EdgeRowText(EdgeType);
  }
  // The face colour comes from the fill button while it shows the face; with an edge row selected the
  // button shows that edge, and the face keeps its colour.
  if (m_row == 0) e->m_FaceColor = ButtonColour & 0xFFFFFF;
  e->m_Transparency = FaceTransparency;
  e->m_EdgeBlur = EdgeBlur;
  e->m_FaceBlur = FaceBlur;
  // OnSystemFontsChanged redraws the sample only while this is 0.
  e->m_BitmapFontLink = 0;
  UpdateSample(false);
  // Cleared after the sample update, so a request of 2 left by OnApply is still in the record
  // during that call.
  e->m_ApplyRequest = 0;
  Modified = true;
  Refresh();
}

// ---- handlers ----

void CEffectsStylePage::OnComponentSelected(int row) {
  if (row < 0 || row >= int(m_rows.size())) return;
  m_row = row;
  m_host->StoreSelectedRow(row);
  if (row > 0) {
    LoadEdge(row - 1);
    FillComponentList();
    if (row >= int(m_rows.size())) row = int(m_rows.size()) - 1;
    m_row = row;
  }
  LoadFill(m_row);
  Refresh();
}

void CEffectsStylePage::NewEdgeValues() {
  EdgeType = 2;
  Direction = 135;
  EdgeSize = 5;
  Fill = FillSolid;
  EdgeColour = 0;
  ButtonColour = 0;
  EdgeTexture.clear();
  EdgeBlur = 0;
  EdgeTransparency = 0;
}

void CEffectsStylePage::OnAdd() {
  EFFPAR* e = Record();
  if (!e || m_rows.size() > 6) return;
  // A current type of None appends nothing, and the last row is used instead. From Face and "Edge,
  // None" the new edge takes row 1 and m_NumEdges becomes 1; from Face and one shadow a third row
  // is added and the count becomes 2.
  if (EdgeType != 0) {
    m_rows.emplace_back(EdgeRowText(EdgeType));
  }
  m_row = int(m_rows.size()) - 1;
  NewEdgeValues();
  const int rows = int(m_rows.size());
  if (rows >= 2 && rows <= 7) {
    // The count and the edge must be in the record before OnComponentSelected, which rebuilds the
    // rows from m_NumEdges and reloads the values from the entry.
    e->m_NumEdges = rows - 1;
    StoreEdge(m_row - 1);
  }
  OnComponentSelected(m_row);
  WriteBack();
}

void CEffectsStylePage::OnCopy() {
  // An edge of type None is not copied, so the clipboard keeps what it held.
  if (m_row < 1 || m_row > kEdgeCount || EdgeType == 0) return;
  EdgeClipboard clip;
  clip.size = EdgeSize;
  clip.direction = Direction;
  clip.type = EdgeType;
  clip.transparency = EdgeTransparency;
  clip.blur = EdgeBlur;
  clip.colour = EdgeColour;
  if (Fill == FillRamp) {
    clip.hasTexture = clip.hasRamp = true;
    clip.ramp = EdgeRamp;
    clip.drawingCase = EdgeDrawingCase;
  } else if (Fill == FillTexture) {
    clip.hasTexture = true;
    clip.texture = EdgeTexture;
  }
  m_clipboard = clip;
  Refresh();
}

// With two or more edge rows the selected one is removed; a sole edge keeps its row and only its
// type becomes None.
void CEffectsStylePage::OnCut() {
  EFFPAR* e = Record();
  if (!e || m_row < 1 || m_row > kEdgeCount) return;
  OnCopy();
  const int k = m_row - 1;
  const bool deleted = m_rows.size() > 2;
  if (deleted) {
    m_rows.erase(m_rows.begin() + m_row);
  } else if (EdgeType == 0) {
    return;
  } else {
    EdgeType = 0;
    e->m_EdgeType[k] = 0;
    m_rows[size_t(m_row)] = EdgeRowText(0);
  }
  const int edges = std::clamp(e->m_NumEdges, 0, kEdgeCount);
  const int count = int(m_rows.size()) - 1;
  if (deleted) {  // the following edges move up; the freed last entry is reset
    // An unfinished last row may not be counted in m_NumEdges, so the range reaches at least the
    // cut entry. Cutting row 2 of three edges gives k = 1 and used = 3: edge 2 moves to 1, entry 2
    // is reset and the count becomes 2.
    const int used = std::max(edges, k + 1);
    for (int j = k; j + 1 < used; ++j) MoveEdge(*e, j, j + 1);
    ResetEdge(*e, used - 1);
  }
  e->m_NumEdges = count;
  if (m_row >= int(m_rows.size())) m_row = int(m_rows.size()) - 1;
  OnComponentSelected(m_row);
  WriteBack();
}

void CEffectsStylePage::OnPaste() {
  EFFPAR* e = Record();
  if (!e || m_row < 1 || m_row > kEdgeCount || !m_clipboard) return;
  const int k = m_row - 1;
  // A None edge is overwritten in place; otherwise the clip is inserted after the selected edge.
  if (e->m_EdgeType[k] == 0 || EdgeType == 0) {
    PutEdge(*e, k, *m_clipboard);
    if (e->m_NumEdges < m_row) e->m_NumEdges = m_row;
    m_rows[size_t(m_row)] = EdgeRowText(m_clipboard->type);
  } else {
    // The record has six edges; a paste that would need a seventh is refused.
    if (e->m_NumEdges >= kEdgeCount) {
      m_host->ShowMessage(kSeventhEdgeRefusal, "Paste");
      return;
    }
    const int count = std::clamp(e->m_NumEdges, 0, kEdgeCount - 1) + 1;
    e->m_NumEdges = count;
    // Runs from the end downwards so that each entry is copied before it is overwritten. With
    // three edges and row 1 selected, count is 4: edge 2 goes to 3, edge 1 to 2, and the clip
    // lands in entry 1, shown as row 2.
    for (int j = count - 1; j > k + 1; --j) MoveEdge(*e, j, j - 1);
    PutEdge(*e, k + 1, *m_clipboard);
    m_rows.insert(m_rows.begin() + m_row + 1, EdgeRowText(m_clipboard->type));
    m_row += 1;
  }
  OnComponentSelected(m_row);
  WriteBack();
}

void CEffectsStylePage::OnDirectionSlider(int position) {
  // Inverts SliderValue and wraps into 0 to 359: position 135 gives −45 and then 315, position
  // −300 gives 390 and then 30.
  int direction = 90 - position;
  while (direction < 0) direction += 360;
  if (direction > 359) direction %= 360;
  Direction = direction;
  WriteBack();
}

void CEffectsStylePage::OnDirectionEdit(int value) {
  Direction = value;
  WriteBack();
}

void CEffectsStylePage::OnEdgeSize(int value) {
  EdgeSize = std::clamp(value, 0, 200);
  WriteBack();
}

void CEffectsStylePage::OnTransparency(int value) {
  value = std::clamp(value, 0, 100);
  // One control serves both components; the selected row decides which value it changes.
  if (m_row > 0) EdgeTransparency = value;
  else FaceTransparency = value;
  WriteBack();
}

void CEffectsStylePage::OnBlur(int value) {
  value = std::clamp(value, 0, 100);
  if (m_row > 0) EdgeBlur = value;
  else FaceBlur = value;
  WriteBack();
}

void CEffectsStylePage::OnEdgeType(int type) {
  EFFPAR* e = Record();
  if (!e || m_row < 1) return;
  EdgeType = std::clamp(type, 0, 3);
  const int rows = int(m_rows.size());
  const bool last = m_row == rows - 1;
  // Read from the record, which does not have the new type until WriteBack; that is enough here,
  // because the result matters only when another row is being changed.
  const bool lastIsNone = rows >= 2 && e->m_EdgeType[std::clamp(rows - 2, 0, kEdgeCount - 1)] == 0;
  // A trailing None row is not counted as an edge. With three rows, setting row 2 to None makes
  // the count 1, and giving it a type again makes it 2.
  if ((last && EdgeType == 0) || (!last && lastIsNone)) e->m_NumEdges = std::max(rows - 2, 0);
  else e->m_NumEdges = std::min(rows - 1, kEdgeCount);
  WriteBack();
}

// Returns false when no file was picked, leaving the record untouched. Callers must have checked
// that there is a record, and they put Fill back on false.
bool CEffectsStylePage::PickTextureFor(int c, bool forcePick) {
  EFFPAR* e = Record();
  std::string path = c == 0 ? FaceTexture : EdgeTexture;
  // A path the component already has is reused without asking, unless forcePick is set.
  if (forcePick || path.empty()) {
    ButtonPath.clear();
    path = m_host->PickTexture();
    ButtonPath = path;
  }
  if (path.empty()) return false;
  if (c == 0) {
    FaceTexture = path;
    e->SetFaceTexture(path);
  } else {
    EdgeTexture = path;
    e->SetEdgeTexture(c - 1, path);
  }
  e->m_HasTexture[c] = 1;
  e->m_HasRamp[c] = 0;
  return true;
}

// "Colo&r" stands for both a solid colour and a ramp, and the memories decide between them. An
// edge with a ramp that goes to a texture sets hadRamp, so going back yields FillRamp; one that
// was solid clears it and comes back solid.
void CEffectsStylePage::OnFillKind(bool bitmap) {
  EFFPAR* e = Record();
  if (!e) return;
  const int c = Component();
  FillMemories& memory = Memories();
  const int before = Fill;
  int kind = bitmap ? FillTexture : FillSolid;
  if (bitmap) {
    // Must run before PickTextureFor, which clears m_HasRamp. A component that already has a
    // texture matches neither case, so choosing "B&itmap" twice does not lose the memory.
    if (e->m_HasTexture[c] && e->m_HasRamp[c]) {
      memory.hadRamp[size_t(c)] = true;
      if (c > 0) memory.firstRamp[size_t(c)] = false;
    } else if (!e->m_HasTexture[c] && !e->m_HasRamp[c]) {
      memory.hadRamp[size_t(c)] = false;
    }
  } else if (e->m_HasTexture[c] && memory.hadRamp[size_t(c)]) {
    kind = FillRamp;
  }
  Fill = kind;
  if (kind == FillTexture) {
    if (!PickTextureFor(c, false)) {
      Fill = before;  // the radio, the fill button and the list are put back
      Refresh();
      return;
    }
  } else if (kind == FillSolid) {
    e->m_HasTexture[c] = 0;
    e->m_HasRamp[c] = 0;
  } else if (memory.firstRamp[size_t(c)]) {
    m_host->OpenColourDialog(c == 0);
    memory.firstRamp[size_t(c)] = false;
  } else {
    e->m_HasTexture[c] = 1;
    e->m_HasRamp[c] = 1;
  }
  WriteBack();
}

void CEffectsStylePage::OnTextureFileMessage() {
  EFFPAR* e = Record();
  if (!e) return;
  const int before = Fill;
  Fill = FillTexture;
  // The pick is forced, so the host is asked even when the component already has a texture.
  if (!PickTextureFor(Component(), true)) {
    Fill = before;
    Refresh();
    return;
  }
  WriteBack();
}

void CEffectsStylePage::OnTextureChosen(const std::string& path) {
  EFFPAR* e = Record();
  if (!e || path.empty()) return;
  const int c = Component();
  Fill = FillTexture;
  ButtonPath = path;
  if (c == 0) {
    FaceTexture = path;
    e->SetFaceTexture(path);
  } else {
    EdgeTexture = path;
    e->SetEdgeTexture(c - 1, path);
  }
  e->m_HasTexture[c] = 1;
  e->m_HasRamp[c] = 0;
  WriteBack();
}

void CEffectsStylePage::OnFillClicked() {
  EFFPAR* e = Record();
  if (!e) return;
  const int c = Component();
  if (Fill == FillTexture) {
    if (ButtonPath.empty()) {
      m_host->ShowMessage(ButtonError, kCannotReadTextureCaption);
      return;  // the record stays as it was
    }
    if (c == 0) {
      FaceTexture = ButtonPath;
      e->SetFaceTexture(ButtonPath);
    } else {
      EdgeTexture = ButtonPath;
      e->SetEdgeTexture(c - 1, ButtonPath);
    }
    e->m_HasTexture[c] = 1;
    e->m_HasRamp[c] = 0;
  } else {
    Memories().firstRamp[size_t(c)] = false;
    // Edges take the button's colour here, since StoreEdge writes EdgeColour; for the face
    // WriteBack reads ButtonColour itself.
    if (c > 0) EdgeColour = ButtonColour & 0xFFFFFF;
  }
  WriteBack();
}

void CEffectsStylePage::OnRampChanged(const AnchorInformation& ramp, int drawingCase) {
  EFFPAR* e = Record();
  if (!e) return;
  const int c = Component();
  // The style document takes the ramp and remembers that it changed; the page's edge values follow it
  // so that the write-back keeps it.
  m_doc->TakeRamp(c, ramp, drawingCase);
  if (c > 0) {
    EdgeRamp = ramp;
    EdgeDrawingCase = drawingCase;
  }
  WriteBack();
}

bool CEffectsStylePage::OnRampMessage(bool face, const AnchorInformation& ramp, int drawingCase) {
  if (!Record() || face != (Component() == 0)) return false;
  OnRampChanged(ramp, drawingCase);
  return true;
}

void CEffectsStylePage::OnApply() {
  // Set before the message goes out, so the request is already in the record when the main window
  // is told. The next WriteBack clears it.
  if (EFFPAR* e = Record()) e->m_ApplyRequest = 2;
  m_host->SendApplyToMainWindow();
  Modified = true;
}

void CEffectsStylePage::OnSystemFontsChanged() {
  EFFPAR* e = Record();
  if (e && m_host->IsActivePage() && e->m_BitmapFontLink == 0) UpdateSample(true);
}

void CEffectsStylePage::OnSetActive() {
  // m_active is never set back to false, so only the first activation updates the sample; later
  // ones clear the document's ramp-changed mark instead.
  if (!m_active) UpdateSample(false);
  else if (m_doc) m_doc->SetRampChanged(false);
  m_active = true;
  ReportEdit(1);
}

// ---- the properties window's edit commands ----

bool CEffectsStylePage::HandlesEditCommand(uint32_t id) const {
  return id == kCutCommand || id == kCopyCommand || id == kPasteCommand;
}

// Uses the same conditions as the page's own buttons, so menu and buttons agree.
bool CEffectsStylePage::CanEditCommand(uint32_t id) const {
  if (id == kPasteCommand) return PasteEnabled();
  if (id == kCutCommand || id == kCopyCommand) return CutCopyEnabled();
  return false;
}

void CEffectsStylePage::OnEditCommand(uint32_t id) {
  if (id == kCutCommand) OnCut();
  else if (id == kCopyCommand) OnCopy();
  else if (id == kPasteCommand) OnPaste();
}

bool CEffectsStylePage::OnSheetMessage(uint32_t message) {
  if (message != 1241) return false;
  OnTextureFileMessage();
  // The message counts as handled even when no file was picked.
  return true;
}

}  // namespace kesto
