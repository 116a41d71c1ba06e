#pragma once
// The clip control panel's recorder control ("KestoMxRecorder.ocx", hidden on the panel) for recording
// on the internal clip player. The outside control does not exist here: this stand-in takes the
// operations by dispatch id, keeps them in order and answers 0.

#include <cstdint>
#include <mutex>
#include <vector>

namespace kesto {

class CMxRecorder {
public:
  // Operation 1 records on the internal clip player; the 16-bit answer is not used by the panel.
  int16_t Invoke(int dispatchId) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_operations.push_back(dispatchId);
    return 0;
  }
  std::vector<int> Operations() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_operations;
  }

private:
  mutable std::mutex m_lock;
  std::vector<int> m_operations;
};

}  // namespace kesto
