#include "fuzz/FuzzInputs.h"
#include "fuzz/Readers.h"
#include "fuzz/readers/PlayListBench.h"
#include "platform/Registry.h"

namespace kesto::fuzz {

bool ReadPlayList(const uint8_t* data, size_t size) {
  if (size == 0) return false;
  static QueueMessageHub* hub = [] {
    Registry::SetFolder(ScratchFolder() / "settings");
    auto* made = new QueueMessageHub(QueueMessageHub::Mode::CallerPumps);
    SetMessageHub(made);
    return made;
  }();
  // First byte odd: an older ".cpl" file, without format words and effect values.
  const std::string path = WriteInput(data + 1, size - 1, (data[0] & 1) != 0 ? ".cpl" : ".ply");
  PlayListBench playlist(*hub);
  const bool read = playlist.doc->OnOpenDocument(path);
  hub->PumpMessages();
  return read;
}

}  // namespace kesto::fuzz
