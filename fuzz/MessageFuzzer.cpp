// A message file read by path through the document's open path: the document record, the scene record,
// its nodes, elements, animations and embedded images.
#include <memory>
#include <thread>

#include "document/TimelineDoc.h"
#include "fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesto;
  fuzz::RegisterProgramElements();
  CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
  static ITimelineDocHost host;
  auto doc = std::make_unique<CTimelineDoc>(&host);
  doc->OpenIntoScene(fuzz::WriteInput(data, size, ".kst"), nullptr);
  return 0;
}
