#pragma once
// The "Paste Attributes" dialog's data: how pasted animation is placed in time on the selected nodes
// (the timeline view's paste of a whole animation). Qt-free: the window (document/ui) exchanges the
// fields and refuses an offset outside its range.

#include <cstdint>
#include <optional>
#include <string>

namespace kesto {

class AddTimelineOffset {
public:
  static constexpr int32_t kDialogId = 2324;
  static constexpr const char* kTitle = "Paste Attributes";
  static constexpr int32_t kOffsetEdit = 1061, kExtendEndTime = 1396, kKeepRelativePosition = 2329;
  static constexpr int32_t kMaintainCurrentStart = 5305;
  static constexpr uint32_t kMinimumOffset = 0, kMaximumOffset = 1000;

  uint32_t offset = 0;
  bool extendEndTime = true;
  bool keepRelativePosition = true;
  bool maintainCurrentStart = false;

  // The offset edit is disabled while "Maintain Current Start" is checked.
  bool IsOffsetEnabled() const { return !maintainCurrentStart; }
  // The offset typed in the edit: none (with the range message) when it is not a whole number from 0
  // to 1000.
  static std::optional<uint32_t> ParseOffset(const std::string& text);
  static std::string RangeMessage();
};

}  // namespace kesto
