#pragma once
// The time slider's context menu, shared by the timeline and the key-frame graph: the zoom commands
// (and, where the window can change it, the animation length), each checked and enabled as the slider
// says.

#include <QPoint>

#include <functional>

class QWidget;

namespace kesto {

class CTimeSlider;

// Runs the menu at a screen point; `after` runs once a chosen command has gone to the slider.
void ExecTimeSliderMenu(QWidget* owner, CTimeSlider& slider, QPoint globalPos, bool withAnimationLength,
                        const std::function<void()>& after);

}  // namespace kesto
