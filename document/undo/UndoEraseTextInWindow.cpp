#include "document/undo/UndoEraseTextInWindow.h"

#include <algorithm>

#include "document/NodeList.h"
#include "document/TimelineDoc.h"
#include "document/undo/UndoMod2DWindowKF.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {

namespace {

CMyElementOL* ElementsOf(CNode* node) {
  CWindow2D* window = undo::TextWindowOf(node);
  return window ? &window->Engine().DLObject().Elements() : nullptr;
}

bool ParagraphHolds(const CLegacyRowBased& region, int32_t paragraph, const CMyElementObj* element) {
  const auto& paras = region.Paragraphs();
  if (paragraph < 0 || paragraph >= int32_t(paras.size())) return false;
  const auto& entries = paras[size_t(paragraph)].entries;
  return std::any_of(entries.begin(), entries.end(), [&](const CLegacyRowEntry& e) { return e.m_Element.get() == element; });
}

// The row of the paragraph that holds the paragraph position (the last row of the paragraph when
// the position lies past its end), or -1.
int32_t RowFor(CLegacyRowBased& region, int32_t paragraph, int32_t position) {
  region.UpdateIfNeeded();
  int32_t found = -1;
  for (int32_t r = 0; r < region.RowCount(); ++r) {
    const CLegacyRow* row = region.GetRow(r);
    if (!row || row->Paragraph() != paragraph) continue;
    found = r;
    if (position <= row->End()) break;
  }
  return found;
}

}  // namespace

CUndoEraseTextInWindow::CUndoEraseTextInWindow(CNode* node) {
  SetKind(kKindEraseTextInWindow);
  if (!node)
    if (CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc()) node = doc->GetCurrentNode();
  SetNode(node);
}

CUndoEraseTextInWindow::~CUndoEraseTextInWindow() {
  for (SavedWindow& window : m_windows) CNode::Release(window.node);
}

bool CUndoEraseTextInWindow::Matches(int32_t mask) const {
  CNodeList nodes;
  for (const SavedWindow& window : m_windows) nodes.push_back(window.node);
  return MatchesNodesRule(GetNode(), &nodes, mask);
}

size_t CUndoEraseTextInWindow::RecordedRows() const {
  size_t rows = 0;
  for (const SavedWindow& window : m_windows) rows += window.rows.size();
  return rows;
}

bool CUndoEraseTextInWindow::Do() {
  CNode* node = GetNode();
  SetText((node ? node->GetName() : std::string()) + ": Erase all text in current 2D window.");
  CWindow2D* window = undo::TextWindowOf(node);
  if (!window) return true;
  m_hadElementNodes = window->m_bAnimatedElements != 0;
  DropElementNodes(*window);
  window->Engine().DLObject().EraseAllText();
  RecordRows(node);
  return true;
}

void CUndoEraseTextInWindow::DropElementNodes(CWindow2D& window) {
  if (!m_hadElementNodes) return;
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  if (!doc) return;
  CSceneGraph* scene = doc->GetSceneGraph();
  CNode* group = window.GetEditNode();
  doc->DropElementAnimation(window);
  // The group the element nodes were gathered in goes with them once it is empty.
  if (scene && group && group != window.GetNode() && scene->ContainsNode(group) && group->GetChildCount() == 0) {
    if (window.m_pEditNode == group) window.SetEditNode(nullptr);
    doc->NotifyViews(nullptr, kHintNodeDeleted, group);
    scene->RemoveNode(group, false, false);
  }
}

void CUndoEraseTextInWindow::RebuildElementNodes(CWindow2D& window) {
  if (!m_hadElementNodes) return;
  CTimelineDoc* doc = CTimelineDoc::GetActiveSceneDoc();
  ITimelineCanvas* canvas = doc ? doc->GetCanvas() : nullptr;
  if (!canvas) return;
  // The keyed build makes the nodes of the restored text with their effects' animation and adds them.
  canvas->RefreshDependentNodes(&window, true);
  doc->NotifyViews(nullptr, kHintRefreshAll, nullptr);
}

void CUndoEraseTextInWindow::RecordRows(CNode* node) {
  CMyElementOL* ol = ElementsOf(node);
  if (!ol) return;
  node->AddRef();
  SavedWindow saved{node, {}};
  const uint16_t generation = ol->m_wEraseGeneration;
  for (int32_t i = 1; i < ol->GetNumberOfTextRegions(); ++i) {
    CLegacyRowBased* region = ol->GetTextRegionPtr(i);
    region->ClearSelection();
    region->UpdateIfNeeded();
    for (int32_t r = 0; r < region->RowCount(); ++r) {
      const CLegacyRow* row = region->GetRow(r);
      SavedRow savedRow{i, row->Paragraph(), {}};
      const auto entries = row->Entries();
      for (size_t k = 0; k < entries.size(); ++k)
        if (entries[k].m_EraseTag == generation && entries[k].m_Element)
          savedRow.entries.push_back({entries[k].m_Element, row->Begin() + int32_t(k)});
      saved.rows.push_back(std::move(savedRow));
    }
  }
  m_windows.push_back(std::move(saved));
}

const CUndoEraseTextInWindow::SavedWindow* CUndoEraseTextInWindow::Saved(const CNode* node) const {
  for (const SavedWindow& window : m_windows)
    if (window.node == node) return &window;
  return nullptr;
}

void CUndoEraseTextInWindow::UndoErase(CNode* node) {
  CMyElementOL* ol = ElementsOf(node);
  if (ol && ol->m_wEraseGeneration > 0) --ol->m_wEraseGeneration;
}

void CUndoEraseTextInWindow::RedoErase(CNode* node) {
  if (CMyElementOL* ol = ElementsOf(node)) ++ol->m_wEraseGeneration;
}

void CUndoEraseTextInWindow::RestoreRows(CNode* node) {
  CMyElementOL* ol = ElementsOf(node);
  const SavedWindow* saved = Saved(node);
  if (!ol || !saved) return;
  const uint16_t tag = uint16_t(ol->m_wEraseGeneration + 1);
  for (const SavedRow& savedRow : saved->rows) {
    CLegacyRowBased* region = ol->GetTextRegionPtr(savedRow.region);
    if (!region) continue;
    region->ClearSelection();
    const int32_t setting = region->m_nInsertSetting;
    region->m_nInsertSetting = 0;
    int32_t lastRow = -1;
    for (const SavedEntry& entry : savedRow.entries) {
      // Entries still in their row come back by the generation alone.
      if (ParagraphHolds(*region, savedRow.paragraph, entry.element.get())) continue;
      const int32_t r = RowFor(*region, savedRow.paragraph, entry.position);
      CLegacyRow* row = r >= 0 ? region->GetRow(r) : nullptr;
      if (!row) continue;
      CLegacyRowEntry restored(entry.element);
      restored.m_EraseTag = tag;
      row->InsertEntry(restored, entry.position - row->Begin());
      lastRow = r;
    }
    if (CLegacyRow* row = lastRow >= 0 ? region->GetRow(lastRow) : nullptr) {
      row->BaselineAdjust();
      row->CaretJustify(0, 0, 0);
    }
    region->m_nInsertSetting = setting;
  }
}

void CUndoEraseTextInWindow::EraseRows(CNode* node) {
  CMyElementOL* ol = ElementsOf(node);
  if (!ol) return;
  const uint16_t generation = ol->m_wEraseGeneration;
  for (int32_t i = 1; i < ol->GetNumberOfTextRegions(); ++i) {
    CLegacyRowBased* region = ol->GetTextRegionPtr(i);
    region->ClearSelection();
    region->UpdateIfNeeded();
    for (int32_t r = 0; r < region->RowCount(); ++r) {
      for (;;) {
        CLegacyRow* row = region->GetRow(r);
        if (!row) break;
        const auto entries = row->Entries();
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const CLegacyRowEntry& e) { return e.m_EraseTag == generation; });
        if (it == entries.end()) break;
        if (row->BackSpaceRowEntry(1, r, int32_t(it - entries.begin()) + 1, 0) == 0) break;
      }
    }
  }
}

bool CUndoEraseTextInWindow::Undo() {
  UndoErase(GetNode());
  RestoreRows(GetNode());
  if (CWindow2D* window = undo::TextWindowOf(GetNode())) RebuildElementNodes(*window);
  return true;
}

bool CUndoEraseTextInWindow::Redo() {
  if (CWindow2D* window = undo::TextWindowOf(GetNode())) DropElementNodes(*window);
  RedoErase(GetNode());
  EraseRows(GetNode());
  return true;
}

}  // namespace kesto
