/*
 * Carries one scene update from document to result: the variant's text is read into an element
 * tree under the configured size cap, then a scene builder applies the tree and its status and
 * text are copied into the result.
 */
#include "scripting/xml/XmlUpdate.h"

#include "scripting/xml/Element.h"
#include "scripting/xml/UpdateStatus.h"
#include "scripting/xml/XmlReader.h"

namespace kesto {

HRESULT XMLUpdate(int32_t kind, const Variant& document, const SceneBuilderContext& context, XmlUpdateResult* result) {
  const Variant& source = FollowReferences(document);
  result->status = kXmlUpdateCompleted;
  result->text = XmlUpdateMessage(kXmlUpdateCompleted);
  if ((kind != 1 && kind != 2) || source.Type() != VT_BSTR) return E_NOTIMPL;

  const vlm::XmlReadOptions options = vlm::XmlReadOptionsFromSettings();
  vlm::CElement* root = nullptr;
  const HRESULT read =
      kind == 1 ? vlm::ReadXmlText(source.Str(), &root, options) : vlm::ReadXmlUrl(source.Str(), &root, options);
  if (FAILED(read)) return read;
  // Takes over the reader's reference to the root and outlives the builder, which works on the
  // bare pointer.
  vlm::Ref<vlm::CElement> held(root);

  bool built = false;
  {
    SceneBuilder builder(root, context);
    built = builder.BuildScene();
    result->status = builder.GetStatus();
    result->text = builder.GetStatusText();
  }
  return built ? S_OK : result->status;
}

}  // namespace kesto
