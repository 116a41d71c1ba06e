#pragma once
// The "Message Information" dialog's texts: the message file's location, size and times, the version
// that last saved the scene, and the raster of the scene's channel. Qt-free: the dialog (document/ui)
// shows the nine texts.

#include <cstdint>
#include <string>

namespace kesto {

class CTimelineDoc;

struct MessageInfo {
  static constexpr int32_t kCommandId = 32893;
  static constexpr const char* kCaption = "Message Information";
  static constexpr const char* kLoadFirst = "Please load a message first!";
  static constexpr const char* kSaveFirst = "Please save message first!";

  std::string location, size, created, modified, accessed, lastSavedIn, resolution, pixelAspect, frameRate;

  // Fills the texts from a document (none: the application's active scene document).
  void Fill(CTimelineDoc* doc);
  // "%d KB (%d bytes)" of a 64-bit size.
  static std::string SizeText(uint64_t bytes);
};

}  // namespace kesto
