#pragma once
// The template fields of a scene in fill order: every template region of a text window (its field
// number from the region) and every 3D template (numbered 101, 102, ... at each gathering). The list
// owns its entries and places each as it is added, so that a gathering walking the scene in node
// order comes out in the order fields are filled.

#include <cstdint>
#include <memory>
#include <vector>

class CLegacyRowBased;
class CMyElementObj;

namespace kesto {

class C3DTemplate;
class CNode;
class CPrimitive;
class CWindow2D;
struct TemplateMatch;

class CTemplateData {
public:
  CTemplateData() = default;
  CTemplateData(CNode* node, CPrimitive* element, ::CLegacyRowBased* region, int32_t fieldNumber,
                ::CMyElementObj* templateElement = nullptr, int32_t regionIndex = -1);
  // A field found by its link (the scene's FindTemplateData); the number is the region's.
  explicit CTemplateData(const TemplateMatch& match);
  virtual ~CTemplateData() = default;

  CWindow2D* GetWindow() const;
  C3DTemplate* Get3DTemplate() const;
  // The element's type id; a text window's when there is only a region; 0 with neither.
  int32_t GetFieldType() const;

  CNode* m_pNode = nullptr;
  CPrimitive* m_pElement = nullptr;
  ::CLegacyRowBased* m_pRegion = nullptr;  // none for a 3D template
  int32_t m_nFieldNumber = -1;             // negative: no number
  ::CMyElementObj* m_pTemplateElement = nullptr;
  int32_t m_nRegionIndex = -1;  // the region's place among its window's regions
};

class CTemplateDataList {
public:
  CTemplateDataList() = default;
  ~CTemplateDataList() { RemoveAllFields(); }
  CTemplateDataList(const CTemplateDataList&) = delete;
  CTemplateDataList& operator=(const CTemplateDataList&) = delete;

  // A template region: numbered, after the last numbered entry with a smaller number (before equal
  // numbers found earlier), else at the front; unnumbered, at the end. `autoFollow` sets the list's flag.
  CTemplateData* AddRegion(std::unique_ptr<CTemplateData> field, bool autoFollow = false);
  // A 3D template: after the last entry with a smaller number, unnumbered ones counting as smaller.
  CTemplateData* Add3DTemplate(std::unique_ptr<CTemplateData> field);

  size_t GetCount() const { return m_fields.size(); }
  bool IsEmpty() const { return m_fields.empty(); }
  CTemplateData* GetAt(size_t index) const { return index < m_fields.size() ? m_fields[index].get() : nullptr; }
  auto begin() const { return m_fields.begin(); }
  auto end() const { return m_fields.end(); }
  void RemoveAllFields();

  bool HasAutoFollow() const { return m_bAutoFollow; }

private:
  CTemplateData* InsertAfter(size_t count, std::unique_ptr<CTemplateData> field);
  std::vector<std::unique_ptr<CTemplateData>> m_fields;
  bool m_bAutoFollow = false;
};

// Numbers 3D templates are given in scene order at each gathering, from this one on.
constexpr int32_t kFirst3DTemplateNumber = 101;

}  // namespace kesto
