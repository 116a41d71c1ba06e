#pragma once
// The "Coordinate System" preferences page: its one check box, "Use Standard Kesto Coordinate
// System", shows and switches the standard-coordinate-system flag of the scene that is current on the
// current output channel; switching it off gives the channel's four viewports fixed view settings.

#include <cstdint>
#include <functional>

namespace kesto {

class CFrameBufferMgr;

inline constexpr int32_t kCoordinatePageTemplate = 10055;
inline constexpr int32_t kUseStandardCoordinatesCheck = 5171;
inline constexpr const char* kCoordinatePageCaption = "Coordinate System";
inline constexpr const char* kUseStandardCoordinatesText = "Use Standard Kesto Coordinate System";

class SystemCoordPrefsPg {
public:
  // The output-channel manager of the active scene document (none: no channel).
  using ChannelManager = std::function<CFrameBufferMgr*()>;

  // Without a manager function, the active scene document's manager is used.
  explicit SystemCoordPrefsPg(ChannelManager manager = {}, int32_t* owner = nullptr);

  // The class library's data exchange, showing: the value becomes the current scene's flag, or 1
  // when there is no channel or scene.
  void DoDataExchange();
  // Command 5171: the check box was clicked with the new state.
  void OnUseStandardCoordinates(bool checked);

  int32_t value = 0;  // the check box
  int32_t* owner = nullptr;  // a record of the creator that mirrors the flag

  // The view settings the viewports 0 to 3 get when the standard system is switched off.
  static constexpr int32_t kFixedViews[4] = {4, 1, 0, 3};

private:
  CFrameBufferMgr* Manager() const;

  ChannelManager m_manager;
};

}  // namespace kesto
