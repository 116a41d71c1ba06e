#pragma once
// One XML scene update: the document as text (kind 1) or as a local file path or "file:" URL
// (kind 2) is read and applied by a scene builder. The result fields say how it ended.

#include "platform/Variant.h"
#include "scripting/xml/SceneBuilder.h"

#include <cstdint>
#include <string>

namespace kesto {

// 0 when the update completed; the reader's failure for a document it cannot read (the result then
// holds the success text); E_NOTIMPL for another kind or a document that is not a text; else the
// builder's status.
HRESULT XMLUpdate(int32_t kind, const Variant& document, const SceneBuilderContext& context, XmlUpdateResult* result);

}  // namespace kesto
