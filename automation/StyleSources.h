#pragma once
// The style sources of font objects handed out over another owner's style: a text window's own
// style (through its node's live mark), a template region's default style (through the window's
// mark and the region's number), a free-form row's style. Each reads the owner's style afresh and
// answers false once the owner has gone.

#include <memory>

#include "automation/FontProxy.h"
#include "scene/LiveMark.h"

namespace kesto {

// The style record of the text window of the node behind the mark.
std::shared_ptr<IFontStyleSource> MakeWindowStyleSource(LiveMarkPtr nodeMark);

}  // namespace kesto
