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

// The current text style of the document of the canvas view the automation is bound to, read afresh
// at each member; false while no canvas view with a document is bound.
std::shared_ptr<IFontStyleSource> MakeCanvasDocumentStyleSource();

// Hands a style to the bound canvas view, as the style message does: the canvas applies the font and
// the effects to its selection and they become the document's current style. The effect record carries
// the automation marker while the canvas takes it. False without a canvas view.
bool ApplyStyleThroughCanvas(const LOGFONTA& font, const EFFPAR& eff);

}  // namespace kesto
