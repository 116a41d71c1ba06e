#pragma once
// The records of one GPI line: its pin record, the generic-bank pin, the one-entry queue that holds its
// assigned operation, its transition records and its clock action.

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "platform/Sync.h"
#include "platform/WinTypes.h"
#include "scene/GpiManager.h"

namespace kesto {

class CGPI;

// What a GPI input does when it fires.
enum eGPIOperationType : int32_t {
  kGpiNone = -1,  // the empty queue
  kGpiSqueezeback = 1,
  kGpiClockAction = 2,
  kGpiPlaylistTake = 3,
  kGpiGlobalFile = 4,
  kGpiLineUp = 5,
  kGpiLineDown = 6,
  kGpiPause = 7,  // also: unassigned
  kGpiOutput = 8,
  kGpiTransition = 9,
};

// Line directions and output modes.
constexpr int32_t kGpiInput = 0, kGpiOutputLine = 1;
constexpr int kGpiPulse = 0, kGpiSet = 1, kGpiClear = 2;
constexpr uint16_t kGpiUnnumbered = 0xFFFF;

// The pin's operation: a list used as a one-element holder.
class COperationQueue {
public:
  void SetOperation(eGPIOperationType operation) {
    m_list.clear();
    m_list.push_back(operation);
  }
  eGPIOperationType GetOperation() const { return m_list.empty() ? kGpiNone : m_list.front(); }
  bool IsOperation(eGPIOperationType operation) const { return GetOperation() == operation; }
  const std::list<eGPIOperationType>& Entries() const { return m_list; }
  void Clear() { m_list.clear(); }
  void Append(eGPIOperationType operation) { m_list.push_back(operation); }

private:
  std::list<eGPIOperationType> m_list;
};

// A scene transition a GPI activates: the scene's serial on a channel (by number) and the name.
struct CTransitionInfo {
  int32_t sceneIndex = 0;
  int32_t channel = 0;
  std::string name;
  bool operator==(const CTransitionInfo&) const = default;
};

// A clock action: the action code and the clock element (null: all clocks).
struct CClockAction {
  int32_t action = 0;
  void* element = nullptr;
};

// The heap cell that holds a pin's pause event.
struct CPauseEventCell {
  HANDLE event = nullptr;
};

class CGpiPin {
public:
  virtual ~CGpiPin() = default;

  int32_t direction = kGpiInput;  // 0 input, 1 output (2 is treated as output too)
  int32_t polarity = 0;           // 0 active low, 1 active high
  std::string description;
  CGPI* device = nullptr;  // not owned
  uint8_t pinIndex = 0;
  int32_t pulseWidth = 0;  // milliseconds
  uint8_t allocated = 0;
  uint16_t number = kGpiUnnumbered;
  std::string fileName;
  CClockAction* clockAction = nullptr;  // owned by the device
  CPauseEventCell* pauseCell = nullptr;  // owned by the device, which closes the event
  int32_t waiters = 0;
  std::list<CTransitionInfo> transitions;
  COperationQueue operations;

  bool IsOutput() const { return direction == 1 || direction == 2; }

  // The plain fields only (pointers shared, transitions and queue left out).
  void CopyFieldsFrom(const CGpiPin& other) {
    direction = other.direction;
    polarity = other.polarity;
    description = other.description;
    pinIndex = other.pinIndex;
    pulseWidth = other.pulseWidth;
    allocated = other.allocated;
    number = other.number;
    fileName = other.fileName;
    clockAction = other.clockAction;
    pauseCell = other.pauseCell;
    waiters = other.waiters;
  }
  // A full copy of the record, as the manager hands it to a caller.
  void CopyRecordFrom(const CGpiPin& other) {
    CopyFieldsFrom(other);
    device = other.device;
    transitions = other.transitions;
    operations = other.operations;
  }
};
using CGPIPin = CGpiPin;

// A pin of a generic bank: the pin and its group.
class CGPIBankPin : public CGpiPin {
public:
  int32_t groupIndex = 0;
  std::list<CGPIBankPin*>* group = nullptr;
};

}  // namespace kesto
