/*
 * Keeps template fields in one ordered vector of owned entries. AddRegion and Add3DTemplate search
 * it from the back for a new field's place, each with its own rule for unnumbered entries, and
 * both insert through InsertAfter. An entry tells a text window from a 3D template by casting its
 * one element pointer.
 */
#include "text2d/TemplateData.h"

#include "elements/3DTemplate.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "scene/Primitive.h"
#include "scene/TemplateMatch.h"
#include "text2d/Window2D.h"

namespace kesto {

CTemplateData::CTemplateData(CNode* node, CPrimitive* element, ::CLegacyRowBased* region, int32_t fieldNumber,
                             ::CMyElementObj* templateElement, int32_t regionIndex)
    : m_pNode(node),
      m_pElement(element),
      m_pRegion(region),
      m_nFieldNumber(fieldNumber),
      m_pTemplateElement(templateElement),
      m_nRegionIndex(regionIndex) {}

// A match without a region gets -1, which AddRegion treats as unnumbered.
CTemplateData::CTemplateData(const TemplateMatch& match)
    : CTemplateData(match.node, match.element, match.region, match.region ? match.region->m_nNumber : -1,
                    match.textElement, match.regionIndex) {}

CWindow2D* CTemplateData::GetWindow() const { return dynamic_cast<CWindow2D*>(m_pElement); }

C3DTemplate* CTemplateData::Get3DTemplate() const { return dynamic_cast<C3DTemplate*>(m_pElement); }

int32_t CTemplateData::GetFieldType() const {
  if (m_pElement) return m_pElement->GetTypeId();
  return m_pRegion ? int32_t(TypeWindow2D) : 0;
}

// The raw pointer is read before the move empties the argument. It stays valid through later
// insertions, which move only the owning pointers, until RemoveAllFields.
CTemplateData* CTemplateDataList::InsertAfter(size_t count, std::unique_ptr<CTemplateData> field) {
  CTemplateData* added = field.get();
  m_fields.insert(m_fields.begin() + std::ptrdiff_t(count), std::move(field));
  return added;
}

CTemplateData* CTemplateDataList::AddRegion(std::unique_ptr<CTemplateData> field, bool autoFollow) {
  if (!field) return nullptr;
  if (autoFollow) m_bAutoFollow = true;
  const int32_t number = field->m_nFieldNumber;
  if (number < 0) return InsertAfter(m_fields.size(), std::move(field));
  // Adding 2 to 1, 2, 3, -1 passes over -1, 3 and the equal 2, stops at 1 and inserts at index 1.
  for (size_t i = m_fields.size(); i-- > 0;) {
    const int32_t other = m_fields[i]->m_nFieldNumber;
    if (other >= 0 && other < number) return InsertAfter(i + 1, std::move(field));
  }
  return InsertAfter(0, std::move(field));
}

CTemplateData* CTemplateDataList::Add3DTemplate(std::unique_ptr<CTemplateData> field) {
  if (!field) return nullptr;
  const int32_t number = field->m_nFieldNumber;
  // Unnumbered entries stop this search: 101 added to 5, -1 goes in at index 2, behind both.
  for (size_t i = m_fields.size(); i-- > 0;) {
    if (m_fields[i]->m_nFieldNumber < number) return InsertAfter(i + 1, std::move(field));
  }
  return InsertAfter(0, std::move(field));
}

void CTemplateDataList::RemoveAllFields() {
  m_fields.clear();
  m_bAutoFollow = false;
}

}  // namespace kesto
