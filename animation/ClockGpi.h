#pragma once
// The GPI manager as clocks use it: clock-action pins, their release, and the expiry pulse. The program
// installs the main frame's manager; without one no GPI is known.

#include <string>
#include <utility>
#include <vector>

namespace kesto {

class IClockGpiManager;

void SetClockGpiManager(IClockGpiManager* manager);  // not owned
// Or where the manager is found each time it is needed (the program's main frame keeps it).
using ClockGpiManagerSource = IClockGpiManager* (*)();
void SetClockGpiManagerSource(ClockGpiManagerSource source);
IClockGpiManager* GetClockGpiManager();

// The manager has a pin with this number (from 1).
bool ClockGpiKnown(int gpi);
// The pin runs clock action `action` on `element` (null: every clock); false when it could not be assigned.
bool AssignClockGpi(int gpi, int action, void* element);
// Frees the pin's clock record and leaves it unassigned.
void ReleaseClockGpi(int gpi);
// Pulses output `gpi`; the manager's result (0: nothing driven).
int PulseClockGpi(int gpi);
// The pin's direction as the manager reports it: 1 or 2 for outputs, 0 inputs, -1 unknown.
int ClockGpiType(int gpi);
// Pins free for clock actions: unassigned (7) or already clock actions (2), by number.
std::vector<int> FreeClockGpis();

// The board GPI table of the video devices (the Quon device's GPI lines, numbered 1 to 32), as the
// program installs it.
class IBoardGpiTable {
public:
  virtual ~IBoardGpiTable() = default;
  virtual bool IsOpen() const = 0;
  // A connected board GPI input that nothing else uses.
  virtual bool IsFreeInput(int gpi) const = 0;
  virtual bool IsGlobalGpi(int gpi) const = 0;
  // The input's event, made and armed on first use and kept by the table; null when there is none.
  virtual void* GetInputEvent(int gpi) = 0;
  // A clock action is bound to the input: the table reports it when it fires (from then on, while the
  // table lasts). Inputs only listed are not waited on, so that other waits on them keep their signal.
  virtual void WatchInput(int gpi) { (void)gpi; }
};
void SetBoardGpiTable(IBoardGpiTable* table);  // not owned

// Installed and open; "closed" without a table.
bool IsBoardGpiTableOpen();
// GPIs 1 to 32 that are free board inputs and not global GPIs, each with its armed event.
std::vector<std::pair<int, void*>> FreeBoardGpiInputs();
// The event of a free board input; null for any other GPI or a closed table.
void* BoardGpiInputEvent(int gpi);
// A clock action is bound to board input `gpi` (holding its event): the table watches the input.
void WatchBoardGpiInput(int gpi);

}  // namespace kesto
