/*
 * Decides whether a warning is shown, which buttons it has and what answer it gives, leaving the
 * drawing to callbacks. Two things can silence a warning: the process-wide suppress flag, and a
 * skip choice kept either in a byte the caller supplies or in the profile. CWarningAllDialog reads
 * that choice when built and writes it back when the box is ticked. RunWarningMessage wraps the
 * dialog for a message handler, and MessageWarning keeps at most one box open through its hooks.
 */
#include "app/WarningBox.h"

#include <atomic>

#include "app/Logger.h"
#include "platform/DynamicLibrary.h"
#include "platform/Profile.h"

namespace kesto {
namespace {
std::atomic<bool> g_suppressWarnings{false};

// The Morvent translator keeps its own copy of the skip preference.
void TellTranslator(int skip) {
  DynamicLibrary library;
  // Without the library or its entry point, the preference is kept in the profile only.
  if (!library.Load("MvtTrans.dll")) return;
  if (auto save = library.Entry<void (*)(int)>("SaveWarningPref")) save(skip);
}
}  // namespace

// Returns the new setting, not the previous one.
bool SetSuppressWarnings(bool on) {
  g_suppressWarnings.store(on);
  return on;
}

bool GetSuppressWarnings() { return g_suppressWarnings.load(); }

// Reading also passes the value to the translator, so its copy follows the profile even if nothing
// was changed here.
int ReadSharedSkipPreference() {
  const int skip = GetProfileInt(kWarningOptionsSection, "SkipWarnings", 0);
  TellTranslator(skip);
  return skip;
}

void WriteSharedSkipPreference(int skip) {
  WriteProfileInt(kWarningOptionsSection, "SkipWarnings", skip);
  TellTranslator(skip);
}

// Only the low four bits choose the buttons, so 0x34 counts as 4, Yes and No.
CWarningAllDialog::CWarningAllDialog(std::string message, uint8_t* skipLocation, unsigned buttonType)
    : m_message(std::move(message)), m_skipLocation(skipLocation), m_buttonType(buttonType & 0x0F) {
  // The caller's byte, when given, replaces the shared preference. The pointer is kept and written
  // later, so the byte must outlive the dialog.
  m_skip = m_skipLocation != nullptr ? *m_skipLocation != 0 : ReadSharedSkipPreference() != 0;
}

void CWarningAllDialog::SetLink(const std::string& text, const std::string& address) {
  m_linkAddress = address;
  m_linkText = text.empty() ? address : text;
}

std::array<CWarningAllDialog::Button, 3> CWarningAllDialog::Buttons() const {
  // Button 2 stands as the template has it ("&OK", shown) unless the type names it.
  std::array<Button, 3> b{Button{2, true, "&OK", 0}, Button{3, false, "", 0}, Button{4, false, "", 0}};
  // Ids 2 to 4 name places in the dialog, not answers: with type 4, id 2 is "&Yes" and answers 6.
  auto set = [&](int index, const char* caption, int result) { b[size_t(index)] = Button{index + 2, true, caption, result}; };
  switch (m_buttonType) {
    case 0: set(0, "&OK", 1); break;
    case 1: set(0, "&OK", 1); set(1, "&Cancel", 2); break;
    case 2: set(0, "&Abort", 3); set(1, "&Retry", 4); set(2, "&Ignore", 5); break;
    case 3: set(0, "&Yes", 6); set(1, "&No", 7); set(2, "&Cancel", 2); break;
    case 4: set(0, "&Yes", 6); set(1, "&No", 7); break;
    case 5: set(0, "&Retry", 4); set(1, "&Cancel", 2); break;
    default: break;  // the template's OK, answering 0
  }
  return b;
}

// No value means the dialog should go on and show. Otherwise the text goes to the status pane and
// the answer is 2, whatever buttons the type has.
std::optional<int> CWarningAllDialog::OnInitDialog(bool modalSuppressorActive,
                                                    const std::function<void(const std::string&, COLORREF)>& statusPane) {
  if (!modalSuppressorActive && !GetSuppressWarnings()) return std::nullopt;
  if (statusPane) statusPane(m_message, kSuppressedWarningColour);
  // Suppression marks only the caller's byte as skipped; the shared preference is left alone.
  if (m_skipLocation != nullptr) *m_skipLocation = 1;
  return 2;
}

// Hidden buttons and unknown ids answer 0, as does the template's OK for types above 5.
int CWarningAllDialog::OnButton(int id) const {
  for (const Button& button : Buttons())
    if (button.id == id && button.shown) return button.result;
  return 0;
}

void CWarningAllDialog::OnSkipClicked(bool checked) {
  m_skip = checked;
  if (m_skipLocation != nullptr) {
    *m_skipLocation = checked ? 1 : 0;
  } else {
    WriteSharedSkipPreference(checked ? 1 : 0);
  }
}

LRESULT RunWarningMessage(WPARAM wParam, const std::string* text, bool haveCanvas, uint8_t& frameSkipByte,
                          const std::function<int(CWarningAllDialog&)>& run) {
  if (text == nullptr || GetSuppressWarnings()) return 0;
  if (!haveCanvas) return 0;
  // Built only after the early exits, because without a skip byte the constructor reads the
  // profile. A wParam of 1 picks the frame's byte, other values the shared preference.
  CWarningAllDialog box(*text, wParam == 1 ? &frameSkipByte : nullptr, 0);
  // A warning skipped earlier answers 1, as if OK had been pressed.
  if (box.GetSkipState()) return 1;
  if (!run) return 0;
  return run(box) == 1 ? 1 : 0;
}

// Any open box is closed first. Announcing and logging come before the suppress test, so a
// suppressed warning is still reported there.
void MessageWarning::ShowMessageWarning(const std::string& text) {
  CloseMessageWarning();
  if (m_hooks.announce) m_hooks.announce(2, text);
  if (m_hooks.logger != nullptr && m_hooks.logger->IsOn()) m_hooks.logger->WriteLog(text, "MessageBox", 3);
  if (GetSuppressWarnings() || m_open) return;
  // Stays false if there is no create hook or it fails, so closing later does not call destroy.
  m_open = m_hooks.create && m_hooks.create(text);
}

void MessageWarning::CloseMessageWarning() {
  if (!m_open) return;
  // Cleared before the hook runs, so a destroy that leads back here finds nothing left to close.
  m_open = false;
  if (m_hooks.destroy) m_hooks.destroy();
}

}  // namespace kesto
