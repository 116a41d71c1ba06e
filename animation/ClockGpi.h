#pragma once
// The GPI manager as clocks use it: clock-action pins, their release, and the expiry pulse. The program
// installs the main frame's manager; without one no GPI is known.

#include <string>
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

// The board GPI table of the video devices; it does not exist yet, so it answers "closed".
bool IsBoardGpiTableOpen();

}  // namespace kesto
