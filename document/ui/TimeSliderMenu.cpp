/*
 * Builds a popup menu from a fixed table and runs it at a screen point. The slider is asked for
 * each command's state while the menu is built, and a chosen command goes to the slider and then
 * to the caller's callback before the function returns.
 */
#include "document/ui/TimeSliderMenu.h"

#include <QMenu>

#include "document/TimeSlider.h"

namespace kesto {

void ExecTimeSliderMenu(QWidget* owner, CTimeSlider& slider, QPoint globalPos, bool withAnimationLength,
                        const std::function<void()>& after) {
  struct Item {
    uint32_t id;
    const char* text;
  };
  static const Item items[] = {{CTimeSlider::kModifyAnimLength, "&Modify Animation Length"},
                               {CTimeSlider::kZoom2x, "Zoom Timeline &2x"},
                               {CTimeSlider::kZoom4x, "Zoom Timeline &4x"},
                               {CTimeSlider::kZoom8x, "Zoom Timeline &8x"},
                               {CTimeSlider::kResetZoom, "&Reset Zoom"},
                               {CTimeSlider::kZoomToLength, "Zoom to Animation Length"},
                               {CTimeSlider::kZoomIn, "Zoom timeline in"},
                               {CTimeSlider::kZoomOut, "Zoom Timeline Out"}};
  QMenu menu(owner);
  for (const Item& item : items) {
    if (item.id == CTimeSlider::kModifyAnimLength && !withAnimationLength) continue;
    QAction* action = menu.addAction(item.text);
    // Items are checkable just when checked, so the others show no empty box. This has to come
    // first, as setChecked does nothing on an action that is not checkable.
    action->setCheckable(slider.IsCommandChecked(item.id));
    action->setChecked(slider.IsCommandChecked(item.id));
    action->setEnabled(slider.IsCommandEnabled(item.id));
    const uint32_t id = item.id;
    QObject::connect(action, &QAction::triggered, owner, [&slider, id, after] {
      slider.OnCommand(id);
      if (after) after();
    });
  }
  menu.exec(globalPos);
}

}  // namespace kesto
