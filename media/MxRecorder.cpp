/*
 * Notes each operation it is given, and for operation 1 hands the clip path to the SDK's
 * CaptureInput.
 */
#include "media/MxRecorder.h"

#include "clip_bridge/MQFilterGraph.h"

namespace kesto {

void CMxRecorder::SetClipFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_file = path;
}

int16_t CMxRecorder::Invoke(int dispatchId) {
  std::string file;
  {
    // The lock covers the note and the copy of the path, so a running capture doesn't hold up
    // SetClipFile or Operations.
    std::lock_guard<std::mutex> lock(m_lock);
    m_operations.push_back(dispatchId);
    file = m_file;
  }
  if (dispatchId != 1 || file.empty()) return -1;
  const mtx::SdkEntry* sdk = tolvex::CMQFilterGraph::Sdk();
  if (sdk == nullptr || sdk->CaptureInput == nullptr) return -1;
  return sdk->CaptureInput(file.c_str(), kRecordFrames) >= 0 ? 0 : -1;
}

std::vector<int> CMxRecorder::Operations() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_operations;
}

}  // namespace kesto
