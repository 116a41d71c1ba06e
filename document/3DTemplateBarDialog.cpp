/*
 * Keeps a working copy of a 3D text template's link data and update flags, and carries it to and
 * from the element. SetElement chooses the template, Refresh loads the copy, and the action
 * handlers change the copy and write it back. The element is not owned, and a null one is left out
 * of the exchange. NextTemplate walks the active scene in node order and ends with SetElement and
 * Refresh. Window work goes through optional service callbacks, each tested before use.
 */
#include "document/3DTemplateBarDialog.h"

#include "elements/3DTemplate.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {

// Byte layout from the low end: enabled, reserved, decimalPlaces, numeric, which differs from the
// parameter order. Enabled 1, numeric 1, two decimals and reserved 0 give 0x01020001.
int32_t PackDBLinkSettings(uint8_t enabled, uint8_t numeric, uint8_t decimalPlaces, uint8_t reserved) {
  return int32_t(uint32_t(enabled) | uint32_t(reserved) << 8 | uint32_t(decimalPlaces) << 16 | uint32_t(numeric) << 24);
}

void UnpackDBLinkSettings(int32_t packed, uint8_t* enabled, uint8_t* numeric, uint8_t* decimalPlaces,
                          uint8_t* reserved) {
  const uint32_t word = uint32_t(packed);
  if (enabled) *enabled = uint8_t(word & 0xFF);
  if (reserved) *reserved = uint8_t(word >> 8 & 0xFF);
  if (decimalPlaces) *decimalPlaces = uint8_t(word >> 16 & 0xFF);
  if (numeric) *numeric = uint8_t(word >> 24 & 0xFF);
}

// Counts matches from the first node on, even those before the starting node, so the ordinal
// refers to the whole graph: with matches A, B and C and a start at B, the answer is C with
// ordinal 3. A starting node that is not in the graph gives null and ordinal 0.
CNode* NextNodeOfType(CSceneGraph& graph, int32_t typeId, const CNode* after, int32_t* ordinal) {
  if (ordinal) *ordinal = 0;
  if (after && !graph.ContainsNode(after)) return nullptr;
  int32_t count = 0;
  bool passed = after == nullptr;
  for (CNode* node = graph.GetNextNode(nullptr); node; node = graph.GetNextNode(node)) {
    const CPrimitive* element = node->GetPrimitive();
    const bool matches = element && element->GetTypeId() == typeId;
    if (matches) ++count;
    if (!passed) {
      passed = node == after;
      continue;
    }
    if (matches) {
      if (ordinal) *ordinal = count;
      return node;
    }
  }
  return nullptr;
}

bool C3DTemplateBarDialog::LinkEnabled() const {
  uint8_t enabled = 0;
  UnpackDBLinkSettings(m_link.packed, &enabled, nullptr, nullptr, nullptr);
  return enabled != 0;
}

void C3DTemplateBarDialog::Refresh() {
  if (!m_element) return;
  m_link.dataSource = m_element->dataSource;
  m_link.tableName = m_element->tableName;
  m_link.columnName = m_element->columnName;
  m_link.linkInteger = m_element->recordNumber;
  m_link.packed = m_element->linkSettings;
  m_externalUpdate = m_element->externalUpdate ? 1 : 0;
  m_iiUpdate = m_element->remoteUpdate ? 1 : 0;
  m_animate = m_element->IsAnimateMode() ? 1 : 0;
}

void C3DTemplateBarDialog::ShowBar() {
  const ShellDisplayFlags flags = m_services.displayFlags ? m_services.displayFlags() : ShellDisplayFlags{};
  if (flags.embedded && flags.interfaceHidden) return;
  // There is a placement to restore only after a HideBar has recorded one.
  if (m_placement.known && m_services.moveWindow) m_services.moveWindow(m_placement.rect);
  m_visible = true;
  if (m_services.showWindow) m_services.showWindow(true);
}

void C3DTemplateBarDialog::HideBar() {
  if (m_services.windowRect) m_placement.rect = m_services.windowRect();
  // Takes the visibility before it is cleared below, so a second HideBar in a row records false.
  m_placement.showing = m_visible;
  m_placement.known = true;
  m_visible = false;
  if (m_services.showWindow) m_services.showWindow(false);
}

void C3DTemplateBarDialog::WriteLinkData() {
  if (!m_element) return;
  m_element->dataSource = m_link.dataSource;
  m_element->tableName = m_link.tableName;
  m_element->columnName = m_link.columnName;
  m_element->recordNumber = m_link.linkInteger;
  m_element->linkSettings = m_link.packed;
  m_element->externalUpdate = m_externalUpdate;
  m_element->remoteUpdate = m_iiUpdate;
}

void C3DTemplateBarDialog::OnLinkEnabled(bool checked) {
  if (!m_element) return;
  uint8_t enabled = 0, b = 0, c = 0, d = 0;
  UnpackDBLinkSettings(m_link.packed, &enabled, &b, &c, &d);
  // Only the enabled byte changes; the other three are carried over.
  m_link.packed = PackDBLinkSettings(checked ? 1 : 0, b, c, d);
  const bool complete = !m_link.dataSource.empty() && !m_link.tableName.empty() && !m_link.columnName.empty();
  if (!checked || complete) {
    WriteLinkData();
    return;
  }
  OnDBLink();  // the link is set up first
}

void C3DTemplateBarDialog::OnDBLink() {
  if (!m_element || !m_services.runDBLink) return;
  // The dialog edits a copy, so Cancel leaves the bar's data and the element as they were.
  LinkData data = m_link;
  if (!m_services.runDBLink(*this, &data)) return;
  m_link = data;
  WriteLinkData();
}

// External update requires this option: switching it off clears the external flag, and
// OnExternalUpdate switches it on when needed.
void C3DTemplateBarDialog::OnIIUpdate(bool checked) {
  m_iiUpdate = checked ? 1 : 0;
  if (!checked) m_externalUpdate = 0;
  if (!m_element) return;
  m_element->externalUpdate = m_externalUpdate;
  m_element->remoteUpdate = m_iiUpdate;
}

void C3DTemplateBarDialog::OnExternalUpdate(bool checked) {
  m_externalUpdate = checked ? 1 : 0;
  if (checked) m_iiUpdate = 1;
  if (!m_element) return;
  m_element->externalUpdate = m_externalUpdate;
  m_element->remoteUpdate = m_iiUpdate;
}

void C3DTemplateBarDialog::OnAnimateElements(bool checked) {
  m_animate = checked ? 1 : 0;
  if (m_element) m_element->SetAnimateMode(checked);
}

void C3DTemplateBarDialog::OnCancel() {
  HideBar();
  if (m_services.setShowFlag) m_services.setShowFlag(false);
}

bool C3DTemplateBarDialog::NextTemplate() {
  if (!m_element || !m_services.activeGraph) return false;
  CSceneGraph* graph = m_services.activeGraph();
  if (!graph) return false;
  int32_t ordinal = 0;
  CNode* next = NextNodeOfType(*graph, kTemplateTypeId, m_element->GetNode(), &ordinal);
  // Past the last template the search restarts at the first node, so a lone template finds itself
  // again.
  if (!next) next = NextNodeOfType(*graph, kTemplateTypeId, nullptr, &ordinal);
  auto* element = next ? dynamic_cast<C3DTemplate*>(next->GetPrimitive()) : nullptr;
  if (!element) return false;
  SetElement(element);
  // Must follow SetElement, which resets the position to -1.
  m_position = ordinal;
  Refresh();
  return true;
}

int32_t C3DTemplateBarDialog::ComputeTemplatePosition() {
  // A known position is reused until SetElement resets it; without a graph or node it stays -1.
  if (m_position >= 0) return m_position;
  CSceneGraph* graph = m_services.activeGraph ? m_services.activeGraph() : nullptr;
  CNode* node = m_element ? m_element->GetNode() : nullptr;
  if (!graph || !node) return m_position;
  // The templates up to and including the element's node, so the last template counts like the others.
  int32_t count = 0;
  for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n)) {
    const CPrimitive* element = n->GetPrimitive();
    if (element && element->GetTypeId() == kTemplateTypeId) ++count;
    if (n == node) {
      m_position = count;
      break;
    }
  }
  return m_position;
}

}  // namespace kesto
