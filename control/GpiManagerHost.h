#pragma once
// What the GPI manager needs of the program: the main frame and its board panel, the board
// channels, logging, and the later targets of GPI operations (playlist window, clock page,
// squeezeback), each with the answer of a machine without that part.

#include <cstdint>
#include <string>

#include "platform/MessageHub.h"

namespace kesto {

class CDialogSabrGpioMgr;
class CDialogWaitForSabrGpio;
class CSceneElements;
class IGpiBoardSource;

class IGpiManagerHost {
public:
  virtual ~IGpiManagerHost() = default;

  // ---- the main frame ----
  // The main frame's window (it reads messages, 1125, and forwards waits, 1524); 0 without one.
  virtual ReceiverId GetMainFrame() const { return 0; }
  // The main frame's board control panel (squeezeback and clock actions need it; devices are
  // discovered only with it).
  virtual bool HasZirnPanel() const { return false; }
  // The active document has a channel manager.
  virtual bool HasChannelManager() const { return false; }
  // The board channels and the board library's registration entry; null without boards.
  virtual IGpiBoardSource* GetBoards() { return nullptr; }
  // The main frame's board set-up: loads (save false) or stores it with the manager's generic record;
  // true on load when the settings were read.
  virtual bool SerializeBoardConfig(bool save, CDialogSabrGpioMgr& manager);

  // ---- logging ----
  virtual bool IsLogging() const { return false; }
  virtual void WriteLog(const std::string& text, const std::string& category, int level) {
    (void)text;
    (void)category;
    (void)level;
  }

  // ---- targets of the operations ----
  // The first open playlist window; 0 when none is open.
  virtual ReceiverId GetPlayListDialog() const { return 0; }
  // The squeezeback dialog of the board panel runs the effects of that GPI.
  virtual void SqueezebackTrigger(int number, WPARAM wParam, LPARAM lParam) {
    (void)number;
    (void)wParam;
    (void)lParam;
  }
  // The clock element still belongs to its scene (may throw: counts as not belonging).
  virtual bool ClockElementInScene(void* element) {
    (void)element;
    return false;
  }
  // The canvas's clock/timer page runs the action on the element (null: every clock).
  virtual void RunGPIAction(int action, void* element) {
    (void)action;
    (void)element;
  }
  // The scene record with that serial on the output channel with that number; null when gone.
  virtual CSceneElements* FindSceneByIndex(int32_t channel, int32_t sceneIndex) {
    (void)channel;
    (void)sceneIndex;
    return nullptr;
  }
  // Shows the wait dialog modally and answers its result (IDCANCEL when it cannot be shown).
  virtual int RunWaitDialog(CDialogWaitForSabrGpio& dialog);
};

}  // namespace kesto
