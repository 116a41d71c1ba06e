#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz/FuzzInputs.h"
#include "fuzz/Readers.h"
#include "fuzz/readers/XmlBench.h"
#include "scripting/xml/FirstPass.h"
#include "scripting/xml/UpdateStatus.h"
#include "scripting/xml/XmlReader.h"

namespace kesto::fuzz {

namespace {

// Channel 1 is current and shows the scene "News" at index 0 on its canvas side; no other channel has
// a scene.
class OneChannel : public IXmlUpdateChannels {
 public:
  int32_t CurrentChannelNumber() const override { return 1; }
  bool CurrentCanvasScene(int32_t channel, int32_t* index, std::string* name) const override {
    if (channel != 1) return false;
    *index = 0;
    *name = "News";
    return true;
  }
};

// Every record's location text, as a failure or a warning would name it.
size_t DescribeAll(const CTempFrameBuffer& channel) {
  size_t length = DescribeXmlRecord(&channel).size();
  for (const auto& scene : channel.scenes) {
    length += DescribeXmlRecord(scene.get()).size();
    for (const auto& transition : scene->transitions) {
      length += DescribeXmlRecord(transition.get()).size();
      for (const auto& node : transition->nodes) {
        length += DescribeXmlRecord(node.get()).size();
        if (!node->element) continue;
        length += DescribeXmlRecord(node->element.get()).size();
        if (auto* text = dynamic_cast<const CTemp2dText*>(node->element.get()))
          for (const auto& field : text->templates) length += DescribeXmlRecord(field.get()).size();
      }
    }
  }
  return length;
}

vlm::CElement* TopOf(vlm::CElement& root) {
  vlm::Ref<vlm::CObject> first(root.GetChild(0));
  return first ? first->AsElement() : nullptr;  // the root's own reference keeps it
}

// A local name that still holds a colon (the reader cuts a prefix at the first one) reads again
// differently once written; only names without one are compared.
bool HasColon(std::u16string_view name) { return name.find(u':') != std::u16string_view::npos; }

// The same element names and attribute names in the same places (values and text may differ in
// white space: the writer puts line ends and indents between elements).
bool SameShape(vlm::CElement& a, vlm::CElement& b) {
  if (!HasColon(a.Name()) && a.Name() != b.Name()) return false;
  const auto& attributes = a.Attributes();
  if (std::none_of(attributes.begin(), attributes.end(), [](const auto& kv) { return HasColon(kv.first); })) {
    if (attributes.size() != b.Attributes().size()) return false;
    if (!std::equal(attributes.begin(), attributes.end(), b.Attributes().begin(),
                    [](const auto& x, const auto& y) { return x.first == y.first; }))
      return false;
  }
  const int count = a.GetChildCount();
  if (count != b.GetChildCount()) return false;
  for (int index = 0; index < count; ++index) {
    vlm::Ref<vlm::CObject> left(a.GetChild(index)), right(b.GetChild(index));
    vlm::CElement* l = left ? left->AsElement() : nullptr;
    vlm::CElement* r = right ? right->AsElement() : nullptr;
    if (!l || !r || !SameShape(*l, *r)) return false;
  }
  return true;
}

}  // namespace

bool ReadXmlUpdate(const uint8_t* data, size_t size) {
  if (size == 0) return false;
  const bool asFile = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  vlm::CElement* read = nullptr;
  const HRESULT result = asFile ? vlm::ReadXmlUrl(WriteInput(data + 1, size - 1, ".xml"), &read)
                                : vlm::ReadXmlText(text, &read);
  if (FAILED(result) || !read) return false;
  vlm::Ref<vlm::CElement> root(read);
  vlm::CElement* top = TopOf(*root.Get());
  if (!top) return false;

  const std::unique_ptr<CTempFrameBuffer> records = ReadXmlUpdateRecords(*top, OneChannel());
  if (!records) return false;
  DescribeAll(*records);

  // What the element writer makes of the tree reads again, to the same elements and attributes.
  vlm::CElement* again = nullptr;
  if (FAILED(vlm::ReadXmlText(WrittenXml(*top), &again)) || !again) return false;
  vlm::Ref<vlm::CElement> rereadRoot(again);
  vlm::CElement* reread = TopOf(*rereadRoot.Get());
  return reread && SameShape(*top, *reread);
}

}  // namespace kesto::fuzz
