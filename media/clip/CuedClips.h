#pragma once
// The record of the clip cued on each channel of the internal clip player (its boards 1 to 8): a clip
// element read from a message asks it whether its clip is cued there already, and then holds that
// clip instead of loading it again. Stopping the outputs or loading from the clip control panel
// forgets what was recorded. Any thread; one lock.

#include <cstdint>
#include <mutex>
#include <string>

namespace kesto {

class CClipPrimitive;

class CCuedClips {
public:
  static constexpr int kChannels = 8;

  static CCuedClips& Instance();

  // Records the element's clip as cued on its channel (the clip's active board); true when the same
  // clip (file, in and out point) was recorded there before. A board outside 1 to 8 is not recorded.
  bool IsAlreadyCued(CClipPrimitive& clip);
  // Forgets the clip of one board; board 0 or less: of the internal clip player's active board.
  void Forget(int32_t board = 0);
  void ForgetAll();
  bool IsRecorded(int32_t board);

private:
  struct Entry {
    bool used = false;
    std::string file;
    int32_t inPoint = 0;
    int32_t outPoint = 0;
  };
  std::mutex m_lock;
  Entry m_entries[kChannels];
};

}  // namespace kesto
