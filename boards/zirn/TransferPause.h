#pragma once
// The operator's hold on a transfer to the board's own player. While a transfer runs the program hands
// it every key press first: Escape (without Shift) raises the abort flag, which the transfer
// reads between its steps, and Shift+Escape is swallowed. Between its steps the transfer can wait for
// a delay, a GPI input or a key press; the key pause is the "Stream KeyPress" event, the one a streamed
// crawl's key pause is released by, so a key that releases one releases the other.

#include "platform/MessageHub.h"

namespace kesto {

class IGpiManager;

enum TransferPauseKind : int { kTransferPauseKey = 1, kTransferPauseDelay = 2, kTransferPauseGpi = 3 };

inline constexpr const char* kStreamKeyPressEvent = "Stream KeyPress";

// The process-wide abort flag: the transfer clears it as it starts and stops at its next step once set.
bool IsTransferAborted();
void SetTransferAborted(bool on);

// Keys go to the transfer from the start of one transfer to its end.
class TransferKeyWatch {
public:
  TransferKeyWatch();  // clears the abort flag
  ~TransferKeyWatch();
  TransferKeyWatch(const TransferKeyWatch&) = delete;
  TransferKeyWatch& operator=(const TransferKeyWatch&) = delete;
};
bool IsTransferKeyWatched();
// Whether a key pause is waiting for its key.
bool IsTransferKeyPausePending();

// A key pressed during a transfer (the program's key watch calls it); true when the transfer took the key,
// which then goes no further: Escape during a transfer, and any key that ends a key pause.
bool OnTransferKey(int virtualKey, bool shift);
// Whether OnTransferKey would take the key now (so that no shortcut runs for it).
bool WouldTransferTakeKey(int virtualKey);

// What a GPI pause needs of the program: the main frame that waits for the input and the GPI manager
// that finds the pin.
struct TransferPauseServices {
  ReceiverId mainFrame = 0;
  IGpiManager* gpi = nullptr;
};

// Carries out one pause step (kind, its value: milliseconds or a GPI number, the milliseconds already
// spent, whether the pause may abort the transfer); true to go on, false to abort the transfer.
bool WaitForTransferPause(int kind, int value, int elapsed, bool abortable, const TransferPauseServices& services = {});

}  // namespace kesto
