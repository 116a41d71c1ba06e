#pragma once
// The program's keyboard shortcuts: the accelerator manager filled from the main window's commands (their
// menu texts and the shortcuts they are built with, which form the locked default table), the operator's
// own shortcuts read from the registry, and the manager's table installed as the shortcuts of the
// window's command actions. The shortcut-keys command runs the "Accel Editor" on a copy.

#include <QKeySequence>
#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/AcceleratorManager.h"

class QWidget;

namespace kesto {

class CKestoApp;

// A key combination as accelerator flags and virtual key; none when the key has no name in the
// accelerator key table (or a modifier it cannot hold).
std::optional<std::pair<uint8_t, uint16_t>> AccelFromKeys(QKeyCombination keys);
// The key sequence of an accelerator record; empty when Qt has no key for it.
QKeySequence KeysFromAccel(uint8_t flags, uint16_t key);

// The command actions of a window (those it holds for its shortcuts) as the manager's frame.
class CommandActionAccelerators : public QObject, public IAcceleratorFrame {
  Q_OBJECT
public:
  CommandActionAccelerators(QWidget* window, CAcceleratorManager& manager);
  ~CommandActionAccelerators() override;

  // The manager emptied and filled from the window's commands, the stored shortcuts read over it and
  // its table installed.
  void Fill();
  bool SetAcceleratorTable(const std::vector<ACCEL>& table) override;
  // The editor on a copy; on OK the copy goes back, is installed and written. True on OK.
  bool Edit();
  // Commands no menu holds (the canvas's): each gets a hidden action of the window that runs it, so the
  // editor lists it and its keys work. Taken at the next Fill.
  using CommandRunner = std::function<void(uint16_t id)>;
  void SetExtraCommands(std::vector<std::pair<std::string, uint16_t>> commands, CommandRunner run);

private:
  void AddExtraActions();

  QWidget* m_window;
  CAcceleratorManager& m_manager;
  std::vector<std::pair<std::string, uint16_t>> m_extra;
  CommandRunner m_run;
  bool m_extraAdded = false;
};

// Installs the accelerators on the main window and the shortcut-keys command's editor; `extra` are the
// commands no menu holds (the canvas's), run through `run`.
void InstallProgramAccelerators(QWidget* window, CKestoApp& app,
                                std::vector<std::pair<std::string, uint16_t>> extra = {},
                                CommandActionAccelerators::CommandRunner run = {});

}  // namespace kesto
