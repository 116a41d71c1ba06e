/*
 * Connects the macro shot box to the running program through the macro engine's start hooks.
 * createShotBox makes a window object and then the model on top of it; with a QApplication that
 * object is a form, otherwise a plain ShotBoxHotKeys. Hot keys, message boxes and status text go
 * out through the window object, and a pressed key comes back to the model through g_shotBox.
 * closeShotBox saves the state and takes the pieces down in reverse order.
 */
#include "scripting/ui/ShotBoxProgram.h"

#include <QApplication>

#include "platform/Prompt.h"
#include "scripting/HotKeyText.h"
#include "scripting/ScriptEditorDoc.h"
#include "scripting/ScriptSite.h"
#include "scripting/ui/HotKeyService.h"
#include "scripting/ui/MacroShotBoxForm.h"
#include "scripting/ui/ScriptEditorFrame.h"

namespace kesto {
namespace {

std::unique_ptr<ShotBoxHotKeys> g_window;
CMacroShotBoxForm* g_form = nullptr;  // g_window, when the program has windows
std::unique_ptr<CMacroShotBox> g_shotBox;

// Maps a Windows virtual-key code to a Qt key, with 0 for no match. Digits and upper-case letters
// have the same values in both sets and pass through; 98 gives Qt::Key_0 + 2, the 2 key, and 135
// gives Qt::Key_F1 + 23, which is F24.
int QtKeyOf(int virtualKey) {
  if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z')) return virtualKey;
  if (virtualKey >= 96 && virtualKey <= 105) return Qt::Key_0 + (virtualKey - 96);
  if (virtualKey >= 112 && virtualKey <= 135) return Qt::Key_F1 + (virtualKey - 112);
  switch (virtualKey) {
    case 8: return Qt::Key_Backspace;
    case 9: return Qt::Key_Tab;
    case 13: return Qt::Key_Return;
    case 27: return Qt::Key_Escape;
    case 32: return Qt::Key_Space;
    case 33: return Qt::Key_PageUp;
    case 34: return Qt::Key_PageDown;
    case 35: return Qt::Key_End;
    case 36: return Qt::Key_Home;
    case 37: return Qt::Key_Left;
    case 38: return Qt::Key_Up;
    case 39: return Qt::Key_Right;
    case 40: return Qt::Key_Down;
    case 45: return Qt::Key_Insert;
    case 46: return Qt::Key_Delete;
    case 106: return Qt::Key_Asterisk;
    case 107: return Qt::Key_Plus;
    case 109: return Qt::Key_Minus;
    case 110: return Qt::Key_Period;
    case 111: return Qt::Key_Slash;
    default: return 0;
  }
}

}  // namespace

// The low byte of code is the key and the modifiers are separate flag bits. On failure modifiers
// is not written, so a caller must test the result first.
bool HotKeyCodeToQt(uint32_t code, int& key, Qt::KeyboardModifiers& modifiers) {
  const int virtualKey = int(code & 0xFF);
  key = QtKeyOf(virtualKey);
  if (key == 0) return false;
  modifiers = Qt::NoModifier;
  if (code & kHotKeyShift) modifiers |= Qt::ShiftModifier;
  if (code & kHotKeyCtrl) modifiers |= Qt::ControlModifier;
  if (code & kHotKeyAlt) modifiers |= Qt::AltModifier;
  // Qt uses one key value for a keypad key and its main-block twin and tells them apart by this
  // modifier: 50 and 98 both become Qt::Key_2, but only 98 gets KeypadModifier.
  if (virtualKey >= 96 && virtualKey <= 111) modifiers |= Qt::KeypadModifier;
  return true;
}

// Failure has two forms: inUse stays false when the code has no Qt key, and becomes true when the
// key service refuses the registration.
bool ShotBoxHotKeys::RegisterHotKey(int id, uint32_t code, bool& inUse) {
  inUse = false;
  int key = 0;
  Qt::KeyboardModifiers modifiers;
  if (!HotKeyCodeToQt(code, key, modifiers)) return false;
  // Only the id is captured and g_shotBox is looked up at the key press, so a press after the box
  // is gone does nothing.
  const bool taken = m_keys.Register(id, key, modifiers, [id] {
    if (g_shotBox) (void)g_shotBox->OnHotKey(id);
  });
  inUse = !taken;
  return taken;
}

void ShotBoxHotKeys::UnregisterHotKey(int id) { m_keys.Unregister(id); }

bool ShotBoxHotKeys::Confirm(const std::string& text, const std::string& title) {
  return AskUser(text, title, MB_OKCANCEL) == IDOK;
}

void ShotBoxHotKeys::ShowMessage(const std::string& text) { AskUser(text, "Kesto", MB_OK | MB_ICONWARNING); }

int ShotBoxHotKeys::ShowMacroError(const std::string& text, ShotBoxEntry* entry) {
  (void)entry;
  AskUser(text, "Kesto Error", MB_OK | MB_ICONERROR);
  return 0;
}

bool ShotBoxHotKeys::IsProgramInFront() const {
  // Without windows the program's keys come from nowhere else.
  return qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || QApplication::activeWindow() != nullptr;
}

void ShotBoxHotKeys::ShowStatusText(const std::string& text) { GetMacroEngineHost().ShowStatusText(text); }

void ShotBoxHotKeys::SendStopCommand() { GetMacroEngineHost().StopPlay(); }

void InstallShotBoxStartHooks(HotKeyService& keys) {
  SetMacroDocumentEditorHook([](CScriptEditorDoc& document, int line) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    if (CScriptEditorFrame* frame = ShowScriptEditor(document)) frame->View()->GoToLine(line);
  });
  MacroStartHooks& hooks = GetMacroStartHooks();
  hooks.fillKeyNames = [] { InitHotKeyNames(); };
  // The key service is captured by reference and must outlive this hook. A second call finds the
  // box already made and changes nothing.
  hooks.createShotBox = [&keys] {
    if (g_shotBox) return true;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
      auto form = std::make_unique<CMacroShotBoxForm>(keys);
      g_form = form.get();
      g_window = std::move(form);
    } else {
      g_window = std::make_unique<ShotBoxHotKeys>(keys);
    }
    g_shotBox = std::make_unique<CMacroShotBox>(g_window.get());
    SetMacroShotBoxModel(g_shotBox.get());
    SetMacroShotBox(g_shotBox.get());
    for (const auto& document : OpenMacroDocuments()) g_shotBox->Library().AddDocument(document.get());
    g_shotBox->SetState(CMacroShotBox::kProgrammatic, false);
    if (g_form != nullptr) {
      g_form->SetModel(g_shotBox.get());
      g_form->RestoreState();
    }
    return true;
  };
  hooks.runDefaultMacroFile = [] { return RunMacroDocument({}, false) == 0; };
  hooks.closeShotBox = [] {
    if (g_form != nullptr) {
      g_shotBox->Library().SetClosing();
      g_form->SaveState();
      // The form lives a little longer than the model, so it is detached from it first.
      g_form->SetModel(nullptr);
    } else {
      SaveMacroShotBoxState(true);
    }
    // The model was built on a raw pointer to g_window, so it goes before the window. The
    // documents close last because the library was given raw pointers to them.
    g_shotBox.reset();
    g_window.reset();
    g_form = nullptr;
    CloseAllMacroDocuments();
  };
}

void ShowMacroShotBox() {
  if (g_form == nullptr) return;
  g_form->showNormal();
  g_form->raise();
}

void SaveMacroShotBoxWindow() {
  if (g_form != nullptr) g_form->SaveState();
  else if (g_shotBox != nullptr) SaveMacroShotBoxState(false);
}

// Clears the hooks, closeShotBox among them, but leaves an existing shot box alone, so
// closeShotBox has to run before this.
void RemoveShotBoxStartHooks() {
  GetMacroStartHooks() = MacroStartHooks();
  SetMacroDocumentEditorHook(nullptr);
}

}  // namespace kesto
