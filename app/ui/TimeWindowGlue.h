#pragma once
// What the program's tool windows that follow the time display (the timeline and the key-frame graph)
// share: a receiver on the hub registered with the time display and handed its frame changes, the
// services that reach the time display, the status line and the canvas, and a placement kept by name.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/MessageHub.h"

namespace kesto {

class CTimelineDoc;

struct TimeWindowServices {
  std::function<void(int32_t frame, bool drag)> setCurrentFrame;
  std::function<int32_t()> currentFrame;
  std::function<void(const std::string&)> showStatus;
  std::function<void()> repaintCanvas;
};
// `receiver` is the window's receiver, read whenever the frame is set.
TimeWindowServices MakeTimeWindowServices(CTimelineDoc* doc, const ReceiverId* receiver);

// A receiver named `name`, registered with the time display, which fills in the current frame and rate;
// 0 without a hub. Frame changes (0x806B) go to onFrame.
ReceiverId RegisterTimeWindowReceiver(const char* name, int* frame, float* rate, std::function<void(int32_t)> onFrame);
void UnregisterTimeWindowReceiver(ReceiverId& receiver);

void SaveWindowPlacement(const std::string& section, const QWidget& window);
void RestoreWindowPlacement(const std::string& section, QWidget& window);

}  // namespace kesto
