/*
 * Opens the input as a .kst message in a new timeline document, once the elements are registered
 * and the calling thread is named the UI thread.
 */
#include <memory>
#include <thread>

#include "document/TimelineDoc.h"
#include "fuzz/FuzzInputs.h"
#include "fuzz/Readers.h"

namespace kesto::fuzz {

bool ReadMessageFile(const uint8_t* data, size_t size) {
  RegisterProgramElements();
  CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
  static ITimelineDocHost host;
  auto doc = std::make_unique<CTimelineDoc>(&host);
  return doc->OpenIntoScene(WriteInput(data, size, ".kst"), nullptr);
}

}  // namespace kesto::fuzz
