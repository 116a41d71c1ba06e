/*
 * Decides whether a camera's rotations make it look backwards, and keeps the scene drawing
 * settings in atomics that threads can read and set without a lock.
 */
#include "scene/DrawingServices.h"

#include <atomic>
#include <cmath>

#include "scene/AnimParam.h"

namespace kesto {

namespace {

// One rotation reduced to whole degrees 0-359 looks backwards between 91 and 269.
bool Backwards(double degrees) {
  // fmod keeps the sign, so -100 stays -100 and then becomes 260, which is backwards; 90.9 is cut
  // to 90, which is not.
  double d = std::fmod(std::trunc(degrees), 360.0);
  if (d < 0) d += 360.0;
  return d >= 91.0 && d <= 269.0;
}

std::atomic<bool> g_true3D{false};
std::atomic<bool> g_showLocal{false};
std::atomic<INodeChannel*> g_currentChannel{nullptr};

}  // namespace

bool CameraFacesBackwards(const FrameValues& values) {
  // Two half turns cancel out: 180 on both axes looks forwards.
  return Backwards(values[XRotation]) != Backwards(values[YRotation]);
}

bool ICameraView::IsFacingBackwards(const FrameValues& values) const { return CameraFacesBackwards(values); }

namespace SceneDrawSettings {
bool True3DOrdering() { return g_true3D.load(); }
void SetTrue3DOrdering(bool on) { g_true3D.store(on); }
bool ShowLocalNodes() { return g_showLocal.load(); }
void SetShowLocalNodes(bool on) { g_showLocal.store(on); }
INodeChannel* CurrentChannel() { return g_currentChannel.load(); }
void SetCurrentChannel(INodeChannel* channel) { g_currentChannel.store(channel); }
// Clears the pointer just when it still holds this channel, so a newer current channel stays.
void ForgetCurrentChannel(INodeChannel* channel) { g_currentChannel.compare_exchange_strong(channel, nullptr); }
}  // namespace SceneDrawSettings

}  // namespace kesto
