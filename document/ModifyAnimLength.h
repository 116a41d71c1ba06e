#pragma once
// The "Modify Animation Length" dialog's data: the scene's new length in frames, for the whole scene
// or only the selected objects. Qt-free: the window (document/ui) exchanges the fields; Apply scales
// the timeline of the document's current scene.

#include <cstdint>

namespace kesto {

class CTimelineDoc;

class CModifyAnimLength {
public:
  static constexpr const char* kTitle = "Modify Animation Length";
  static constexpr int32_t kMinimumLength = 1, kMaximumLength = 1000000;
  // The scaling's notify-the-views option and its selection bit; in- and out-frames always move.
  static constexpr int32_t kScaleOptions = 16 + 2, kSelectionOption = 1;

  // The length the scene has now (its last out-frame + 1), and whether objects are selected.
  explicit CModifyAnimLength(CTimelineDoc& document);

  int32_t GetCurrentLength() const { return m_currentLength; }
  bool HasSelection() const { return m_hasSelection; }
  int32_t length = 0;
  bool selectedOnly = false;

  // Scales the scene (or the selected objects) to the length; false when there is no scene, the
  // length is outside its range or unchanged.
  bool Apply();

private:
  CTimelineDoc& m_document;
  int32_t m_currentLength = 0;
  bool m_hasSelection = false;
};

}  // namespace kesto
