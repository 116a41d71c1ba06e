#pragma once
// What an XML scene update reaches of the running program, and how it ended: the application object
// fills the context in, the XML update's scene builder works in it.

#include <cstdint>
#include <functional>
#include <string>

namespace kesto {

class CFrameBufferMgr;
class CMfcglView;
class CPrimitive;
class CTimelineDoc;

struct SceneBuilderContext {
  CTimelineDoc* document = nullptr;  // the scene document of the canvas view; none without a view
  CMfcglView* view = nullptr;
  CFrameBufferMgr* channels = nullptr;
  // Makes a movie node from a file on the canvas; its element, or none.
  std::function<CPrimitive*(const std::string& path)> addMovie;
  // A routine line in the "SceneBuilder" log category.
  std::function<void(const std::string&)> log;
};

struct XmlUpdateResult {
  int32_t status = 0;
  std::string text;
};

}  // namespace kesto
