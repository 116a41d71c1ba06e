#pragma once
// The properties window's scene pages ("Transition" and "Playout") read the scene document again.

namespace kesto {

class CTimelineDoc;

void RefreshScenePages(CTimelineDoc& document);

}  // namespace kesto
