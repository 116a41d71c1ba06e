#pragma once
// The emulated generic GPIO board control (class {241FA6B3-4A85-40CD-BB68-4E1DC047D830}), as
// libgenericgpio.so exports it: the control itself through KestoCreateControl (platform/DispatchControl.h) and
// the test entries below, which tests and tools look up by name.
//
// Banks and their line groups come from the setting "Banks" (REG_SZ) of HKEY_CURRENT_USER
// "Software\Velmar\Kesto\GenericGPIO", or from $KESTO_GPIO_BANKS when it is set, read when a control is
// made. The text lists the banks separated by ';', each bank as its group sizes separated by '+':
// "24" is one bank of 24 lines; "8+8+8;16" two banks, the first in three groups of 8. A text with any
// '+' makes a control that has the member "GetBankSize" and answers groups; without one the control
// has no "GetBankSize". With neither setting nor variable the control has one bank "8+8+8".
//
// Members by dispatch id: 2 pins of a bank, 5 bank count, 11 set a bank's configuration text,
// 12 prepare a bank, 14 drive a line (bank, pin, level), 18 pins of a group, 19 groups of a bank,
// 20 "GetBankSize" (pins of a bank). Event 1 (bank, pin, state) reports an input line change.
//
// The journal keeps every configuration text, bank preparation and line level written, with the
// time of the write.

#include <cstdint>

extern "C" {

enum GenericGpioRecordKind : int32_t { kGpioConfig = 1, kGpioLevel = 2, kGpioPrepare = 3 };

struct GenericGpioRecord {
  int32_t kind;
  int32_t bank;
  int32_t pin;    // kGpioLevel only
  int32_t level;  // kGpioLevel only: 0 or 1
  int64_t microseconds;  // steady clock of the write
  char text[256];        // kGpioConfig only, cut to 255 bytes
};

// Raises event 1 on every live control; the number of controls that raised it.
int GenericGpioRaiseInput(int32_t bank, int32_t pin, int32_t state);
int32_t GenericGpioJournalCount();
// False past the end.
bool GenericGpioJournalEntry(int32_t index, GenericGpioRecord* out);
void GenericGpioClearJournal();
}
