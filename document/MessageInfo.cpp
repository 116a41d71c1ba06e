// The message information texts.

#include "document/MessageInfo.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "document/TimelineDoc.h"
#include "platform/Variant.h"
#include "playout/FrameBuffer.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {

// Uses localtime_r, which fills the caller's own struct rather than a shared static one. strftime
// returns 0 when the text does not fit, and the buffer is then unspecified, so an empty string is
// returned instead.
std::string LocalTimeText(time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[128];
  return std::strftime(text, sizeof text, "%c", &local) ? std::string(text) : std::string();
}

}  // namespace

// The KB figure is cut off, not rounded: 2047 bytes gives "1 KB (2047 bytes)" and 1023 gives "0 KB
// (1023 bytes)".
std::string MessageInfo::SizeText(uint64_t bytes) {
  char text[96];
  std::snprintf(text, sizeof text, "%" PRIu64 " KB (%" PRIu64 " bytes)", bytes / 1024, bytes);
  return text;
}

void MessageInfo::Fill(CTimelineDoc* doc) {
  if (!doc) doc = CTimelineDoc::GetActiveSceneDoc();
  CSceneGraph* graph = doc ? doc->GetSceneGraph() : nullptr;
  if (!graph) {
    location = size = created = modified = accessed = lastSavedIn = resolution = pixelAspect = frameRate = kLoadFirst;
    return;
  }
  if (doc->GetTitle() != "Untitled") {
    location = doc->GetPathName();
    struct stat64 status {};
    // A failed call leaves a zeroed record, so the size reads "0 KB (0 bytes)" and the times are
    // those of time zero.
    if (stat64(location.c_str(), &status) != 0) status = {};
    size = SizeText(uint64_t(status.st_size));
    created = LocalTimeText(status.st_ctime);
    modified = LocalTimeText(status.st_mtime);
    accessed = LocalTimeText(status.st_atime);
    Variant version;
    // The stored property counts only when it is a non-empty string; otherwise the text is a
    // single space.
    lastSavedIn = graph->GetSceneProperty("_VersionAndBuild", version) && version.Type() == VT_BSTR &&
                          !version.Str().empty()
                      ? version.Str()
                      : std::string(" ");
  } else {
    location = size = created = modified = accessed = lastSavedIn = kSaveFirst;
  }
  CFrameBuffer* channel = doc->GetCurrentChannel();
  const SceneRaster raster = channel ? channel->GetRaster() : SceneRaster{};
  char text[96];
  std::snprintf(text, sizeof text, "%d x %d", raster.width, raster.height);
  resolution = text;
  // A zero denominator gives "0.000" instead of a division by zero; 16 over 15 gives "1.067".
  const float aspect = raster.aspectDen != 0 ? float(raster.aspectNum) / float(raster.aspectDen) : 0.0f;
  std::snprintf(text, sizeof text, "%.3f", double(aspect));
  pixelAspect = text;
  std::snprintf(text, sizeof text, "%.2f fps", double(raster.frameRate));
  frameRate = text;
}

}  // namespace kesto
