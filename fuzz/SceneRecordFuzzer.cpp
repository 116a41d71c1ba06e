// A scene record on its own, as the document record hands it on (current version), into a scene of its own.
#include <vector>

#include "fuzz/FuzzInputs.h"
#include "platform/Archive.h"
#include "scene/SceneGraph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesto;
  fuzz::RegisterProgramElements();
  CSceneGraph graph(false, nullptr);
  MemoryStream stream(std::vector<uint8_t>(data, data + size));
  try {
    Archive ar(stream, Archive::load);
    graph.SerializeSceneRecord(ar, 17);
  } catch (const std::exception&) {
  }
  return 0;
}
