// A client's bytes on the automation socket: frames of every type, read by the socket and the remote
// objects as the program serves them.
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesto::fuzz::ReadAutomationFrames(data, size);
  return 0;
}
