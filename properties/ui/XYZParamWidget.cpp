/*
 * Builds four groups of X, Y and Z rows from one table and ties them to a page model that holds
 * the values. Edits, slider moves, check boxes and resets go to the model, and its reload listener
 * calls ShowPage, which copies the model's state back into the controls. m_showing is set during
 * that copy so that refilled controls do not report edits. The model may be destroyed before the
 * widget, so the destructor and the event filter test m_pageAlive before they touch it.
 */
#include "properties/ui/XYZParamWidget.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "properties/XYZParamPage.h"
#include "widgets/CircularSlider.h"
#include "widgets/SpinEdit.h"

namespace kesto {
namespace {

// One axis row of a group: the parameter, its spin edit, its reset button, and the slider of a rotation.
struct AxisControl {
  // Index among the page's twelve values: 0 to 2 position, 3 to 5 rotation, 6 to 8 scale, 9 to 11
  // center. Build and ShowPage rely on this numbering.
  int parameter;
  int edit;
  int button;
  int slider;  // 0 without
};

struct GroupLayout {
  int id;
  // In X, Y, Z order, as the index also picks the button's caption, the grid row and the slider
  // slot.
  AxisControl axes[3];
  double low, high, smallStep, largeStep;
};

// The order here is the order on screen. The rotation group has to name a slider for all three
// axes, because ShowPage fills the three without a null test.
const GroupLayout kGroups[] = {
    {kRotateGroup, {{3, kRotXEdit, kRotXButton, kRotXSlider}, {4, kRotYEdit, kRotYButton, kRotYSlider},
                    {5, kRotZEdit, kRotZButton, kRotZSlider}}, -9720, 9720, 1, 45},
    {kPositionGroup, {{0, kPosXEdit, kPosXButton, 0}, {1, kPosYEdit, kPosYButton, 0}, {2, kPosZEdit, kPosZButton, 0}},
     -9999, 9999, 0.1, 1},
    {kScaleGroup, {{6, kScaleXEdit, kScaleXButton, 0}, {7, kScaleYEdit, kScaleYButton, 0},
                   {8, kScaleZEdit, kScaleZButton, 0}}, -9999, 9999, 0.1, 1},
    {kCenterGroup, {{9, kCenterXEdit, kCenterXButton, 0}, {10, kCenterYEdit, kCenterYButton, 0},
                    {11, kCenterZEdit, kCenterZButton, 0}}, -9999, 9999, 0.1, 1},
};

const char* const kAxisNames[] = {"X", "Y", "Z"};

}  // namespace

XYZParamWidget::XYZParamWidget(CXYZParamPage& page, QWidget* parent) : QWidget(parent), m_page(page) {
  Build();
  m_pageAlive = m_page.Liveness();
  m_page.SetReloadListener([this] { ShowPage(); });
  ShowPage();
}

// The listener captures this widget, so a page that outlives it must drop the listener, or its
// next reload would call into a destroyed object.
XYZParamWidget::~XYZParamWidget() {
  if (!m_pageAlive.expired()) m_page.SetReloadListener({});
}

QWidget* XYZParamWidget::Control(int id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

void XYZParamWidget::Build() {
  auto* layout = new QVBoxLayout(this);
  for (const GroupLayout& group : kGroups) {
    auto* box = new QGroupBox;
    auto* grid = new QGridLayout(box);
    m_controls[group.id] = box;
    for (int axis = 0; axis < 3; ++axis) {
      const AxisControl& control = group.axes[axis];
      auto* button = new QPushButton(kAxisNames[axis]);
      button->setObjectName(QString("Reset%1").arg(control.button));
      auto* edit = new CSpinEdit;
      edit->setObjectName(QString("Edit%1").arg(control.edit));
      edit->SetDecimals(group.id == kRotateGroup ? 0 : 3);
      // The starting value is passed before changed is connected, so it does not reach the model
      // as an edit.
      edit->SetRange(group.low, group.high, m_page.ShownParam(control.parameter), group.smallStep, group.largeStep);
      edit->installEventFilter(this);
      m_edits[control.parameter] = edit;
      m_controls[control.edit] = edit;
      m_controls[control.button] = button;
      grid->addWidget(button, axis, 0);
      grid->addWidget(edit, axis, 1);
      const int parameter = control.parameter;
      connect(button, &QPushButton::clicked, this, [this, parameter] { m_page.ResetAxis(parameter); });
      connect(edit, &CSpinEdit::changed, this, [this, parameter](double value) {
        if (m_showing) return;
        const int axisIndex = parameter % 3;
        // Turns the overall index into a group and an axis: parameter 7 goes to OnScaleEdit as
        // axis 1, parameter 11 to OnCentreEdit as axis 2.
        if (parameter >= 3 && parameter <= 5) m_page.OnRotationEdit(parameter - 3, value);
        else if (parameter <= 2) m_page.OnPositionEdit(axisIndex, value);
        else if (parameter <= 8) m_page.OnScaleEdit(parameter - 6, value);
        else m_page.OnCentreEdit(parameter - 9, value);
      });
      if (control.slider != 0) {
        auto* slider = new CCircularSlider(nullptr, -270.0, 90.0);
        slider->setObjectName(QString("Slider%1").arg(control.slider));
        slider->installEventFilter(this);
        m_sliders[axis] = slider;
        m_controls[control.slider] = slider;
        grid->addWidget(slider, axis, 2);
        connect(slider, &CCircularSlider::changed, this, [this, axis](double value) {
          if (!m_showing) m_page.OnRotationSlider(axis, value);
        });
      }
    }
    if (group.id == kScaleGroup || group.id == kCenterGroup) {
      auto* check = new QCheckBox(group.id == kScaleGroup ? "Lock Aspect Ratio" : "Relative to Position");
      const int id = group.id == kScaleGroup ? kLockAspectCheck : kRelativeCheck;
      check->setObjectName(QString("Check%1").arg(id));
      m_controls[id] = check;
      grid->addWidget(check, 3, 0, 1, 3);
      // Either box sends the state of both. They are looked up when the signal fires because the
      // scale group is built first, when the "Relative to Position" box does not exist yet.
      connect(check, &QCheckBox::toggled, this, [this] {
        if (m_showing) return;
        auto* lock = qobject_cast<QCheckBox*>(Control(kLockAspectCheck));
        auto* relative = qobject_cast<QCheckBox*>(Control(kRelativeCheck));
        m_page.OnCheckBoxes(lock->isChecked(), relative->isChecked());
      });
    }
    layout->addWidget(box);
  }
  auto* directions = new QLabel("Light shines in all directions");
  m_controls[kAllDirectionsLabel] = directions;
  auto* noPosition = new QLabel;
  m_controls[kNoPositionLabel] = noPosition;
  auto* reset = new QPushButton("Reset to Default");
  reset->setObjectName("Reset2023");
  m_controls[kResetButton] = reset;
  connect(reset, &QPushButton::clicked, this, [this] { m_page.OnReset(); });
  layout->addWidget(directions);
  layout->addWidget(noPosition);
  layout->addWidget(reset);
  layout->addStretch();
}

void XYZParamWidget::ShowPage() {
  m_showing = true;
  for (auto& [id, widget] : m_controls) {
    // Controls for which the model has no state keep their visibility and enabling.
    if (const ControlState* state = m_page.GetControl(id)) {
      widget->setVisible(state->shown);
      widget->setEnabled(state->enabled);
    }
    if (auto* box = qobject_cast<QGroupBox*>(widget)) box->setTitle(QString::fromStdString(m_page.GroupCaption(id)));
  }
  for (int p = 0; p < 12; ++p) {
    if (m_edits[p] == nullptr) continue;
    // The scale x and y edits are left alone while they are being typed into.
    if ((p == 6 || p == 7) && m_page.GetScaleFocus() == p - 6) continue;
    // Edits and sliders are blocked as well as covered by m_showing. The check boxes below have
    // only m_showing, and toggled does fire on setChecked.
    QSignalBlocker blocker(m_edits[p]);
    m_edits[p]->SetValue(m_page.ShownParam(p));
  }
  for (int axis = 0; axis < 3; ++axis) {
    QSignalBlocker blocker(m_sliders[axis]);
    m_sliders[axis]->SetValue(m_page.SliderValue(axis));
  }
  if (auto* lock = qobject_cast<QCheckBox*>(Control(kLockAspectCheck))) lock->setChecked(m_page.lockAspect != 0);
  if (auto* relative = qobject_cast<QCheckBox*>(Control(kRelativeCheck))) relative->setChecked(m_page.relative != 0);
  m_showing = false;
}

// A drag on a spin edit or slider ends with the button let go; the model closes the drag's undo step.
bool XYZParamWidget::eventFilter(QObject* watched, QEvent* event) {
  if (m_pageAlive.expired()) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonRelease) m_page.OnControlReleased();
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    const bool in = event->type() == QEvent::FocusIn;
    // The focus number is the scale axis, matching the p - 6 test in ShowPage: while edit 6 has
    // the focus, a reload skips it. Losing the focus sets -1, so the next reload writes the
    // model's value into it again.
    if (watched == m_edits[6]) m_page.SetScaleFocus(in ? 0 : -1);
    if (watched == m_edits[7]) m_page.SetScaleFocus(in ? 1 : -1);
  }
  // The filter only watches: the base class returns false, so the control still gets the event.
  return QWidget::eventFilter(watched, event);
}

}  // namespace kesto
