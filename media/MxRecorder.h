#pragma once
// The clip control panel's recorder control ("KestoMxRecorder.ocx", hidden on the panel) for recording
// on the internal clip player. Operation 1 records the board's input into the panel's clip file through
// the DigiSuite SDK, while the panel has the player shut down; the panel then loads the new clip.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kesto {

class CMxRecorder {
public:
  // The frames one recording takes: more than the shortest clip the player accepts.
  static constexpr int kRecordFrames = 60;

  void SetClipFile(const std::string& path);
  // Operation 1 records; the 16-bit answer (0 recorded, -1 not) is not used by the panel. Every
  // operation is noted in order.
  int16_t Invoke(int dispatchId);
  std::vector<int> Operations() const;

private:
  mutable std::mutex m_lock;
  std::string m_file;
  std::vector<int> m_operations;
};

}  // namespace kesto
