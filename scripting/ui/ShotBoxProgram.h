#pragma once
// The macro shot box in the running program: its model with the program's hot keys and boxes, made at
// the macro engine's start-up steps (key names, shot box, default macro file) and gone at exit.

#include <cstdint>
#include <memory>

#include <Qt>

#include "scripting/MacroShotBox.h"

namespace kesto {

class HotKeyService;

// The Qt key and modifiers of a hot-key code; false for a key Qt has no name for.
bool HotKeyCodeToQt(uint32_t code, int& key, Qt::KeyboardModifiers& modifiers);

class ShotBoxHotKeys : public IShotBoxWindow {
public:
  explicit ShotBoxHotKeys(HotKeyService& keys) : m_keys(keys) {}
  bool RegisterHotKey(int id, uint32_t code, bool& inUse) override;
  void UnregisterHotKey(int id) override;
  bool Confirm(const std::string& text, const std::string& title) override;
  void ShowMessage(const std::string& text) override;
  int ShowMacroError(const std::string& text, ShotBoxEntry* entry) override;
  // Hot keys of the shot box act only while a window of the program is active.
  bool IsProgramInFront() const override;
  void ShowStatusText(const std::string& text) override;
  void SendStopCommand() override;

private:
  HotKeyService& m_keys;
};

// Fills the engine's start-up steps; the shot box lives from createShotBox to closeShotBox.
void InstallShotBoxStartHooks(HotKeyService& keys);
void RemoveShotBoxStartHooks();
// Shows the shot box window (hidden, not closed, by its close box).
void ShowMacroShotBox();
// Writes the shot box window's place and whether it shows (section "Shot Box"), as the main window's
// close does; without the window, it is stored as not visible.
void SaveMacroShotBoxWindow();

}  // namespace kesto
