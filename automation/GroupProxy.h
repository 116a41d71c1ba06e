#pragma once
// The element objects of group nodes (kind 12) and of clocks and timers (kind 2, "WindowElement").
// A group object adds nodes of its scene to the group; a clock object reads and sets the display
// format and reset time, runs the clock's actions by name and keeps its frame notifications.

#include <cstdint>

#include "automation/ElementProxy.h"

namespace kesto {

class CClockTimer;

class CGroupProxy : public CElementProxy {
public:
  CGroupProxy(CPrimitive* element, CNodeProxy* nodeObject);

  // False without the node object the group object came from (no scene to work in), or when the
  // argument names no node of that scene, or the document refuses (the node is the group or above it).
  Variant AddNode(const DispatchArgs& args);
  // The group element's own node, as a new node object of no scene object.
  Variant GetNode(const DispatchArgs& args) override;

  static void Install();
  static void Remove();

protected:
  const DispatchTable& Table() const override;
};

class CClockTimerProxy : public CElementProxy {
public:
  CClockTimerProxy(CPrimitive* element, CNodeProxy* nodeObject);

  Variant GetResetTime(const DispatchArgs& args);
  void SetResetTime(const DispatchArgs& args, const Variant& value);
  Variant GetFormat(const DispatchArgs& args);
  void SetFormat(const DispatchArgs& args, const Variant& value);
  // Runs the first action slot whose action name equals the argument exactly (letter case counts).
  Variant Action(const DispatchArgs& args);
  // Frames at the clock's channel rate; the same time gives the same id; -1 without a clock.
  Variant AddNotification(const DispatchArgs& args);
  Variant DelNotification(const DispatchArgs& args);
  Variant GetJustify(const DispatchArgs& args);
  void SetJustify(const DispatchArgs& args, const Variant& value);
  Variant ValidateFormat(const DispatchArgs& args);

  // A free-form text object over the clock's current row.
  Variant GetText(const DispatchArgs& args) override;

  static void Install();
  static void Remove();

protected:
  const DispatchTable& Table() const override;

private:
  // Tells the views of the clock's node (only for the document's current scene graph).
  static void NotifyClockChanged(CClockTimer& clock);
};

}  // namespace kesto
