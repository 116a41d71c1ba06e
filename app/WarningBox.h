#pragma once
// Warnings to the operator through the main frame: the warning box (a message, an optional link, up to
// three buttons chosen like a message box's, and "&Skip Warnings"), and the modeless "Message Reading
// Error" box of the read path. Unattended work sets the process-wide suppress-warnings flag so that
// nothing waits for the operator.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/WinTypes.h"

namespace kesto {

class CLogger;

bool SetSuppressWarnings(bool on);
bool GetSuppressWarnings();

constexpr const char* kWarningOptionsSection = "MVTFNTSaveOptions";
constexpr COLORREF kSuppressedWarningColour = 0x0000FF00;  // RGB(0, 255, 0)

// The shared skip preference ("SkipWarnings" of "MVTFNTSaveOptions"); each value read and every change
// is handed to the Morvent translator's SaveWarningPref when that library is there.
int ReadSharedSkipPreference();
void WriteSharedSkipPreference(int skip);

class CWarningAllDialog {
public:
  static constexpr int kMessageControl = 2808;
  static constexpr int kSkipCheck = 2811;
  static constexpr int kLinkControl = 5274;

  struct Button {
    int id = 0;            // 2, 3 or 4
    bool shown = false;    // with its caption and enabled
    std::string caption;   // the template's "&OK" for button 2 when the type leaves it alone
    int result = 0;
  };

  // `skipLocation` is a caller's own skip byte; null uses the shared skip preference.
  CWarningAllDialog(std::string message, uint8_t* skipLocation, unsigned buttonType);

  void SetLink(const std::string& text, const std::string& address);
  void SetSkipCaption(const std::string& text) { m_skipCaption = text; }

  const std::string& Message() const { return m_message; }
  const std::string& SkipCaption() const { return m_skipCaption; }
  const std::string& LinkText() const { return m_linkText; }
  const std::string& LinkAddress() const { return m_linkAddress; }
  bool LinkEnabled() const { return !m_linkAddress.empty(); }
  bool GetSkipState() const { return m_skip; }
  unsigned ButtonType() const { return m_buttonType; }
  std::array<Button, 3> Buttons() const;

  // The dialog's initialisation: with the modal suppressor active or warnings suppressed, the message
  // goes to the status line in green, the caller's skip byte is set, and the box ends at once as Cancel
  // (the result). None: the box runs.
  std::optional<int> OnInitDialog(bool modalSuppressorActive,
                                  const std::function<void(const std::string&, COLORREF)>& statusPane);
  // A press of button 2, 3 or 4: the box's result.
  int OnButton(int id) const;
  // "&Skip Warnings" clicked: stored at once.
  void OnSkipClicked(bool checked);

private:
  std::string m_message;
  std::string m_skipCaption = "&Skip Warnings";
  std::string m_linkText;
  std::string m_linkAddress;
  uint8_t* m_skipLocation;
  bool m_skip = false;
  unsigned m_buttonType;
};

// Message 1182: wParam 1 uses the frame's own skip byte; the text; whether a canvas is there; the
// runner shows the box modally and answers its result. 1 for OK or skipped warnings, else 0.
LRESULT RunWarningMessage(WPARAM wParam, const std::string* text, bool haveCanvas, uint8_t& frameSkipByte,
                          const std::function<int(CWarningAllDialog&)>& run);

// The modeless message warning: announced and logged always, shown unless warnings are suppressed or
// one is still open.
class MessageWarning {
public:
  struct Hooks {
    std::function<void(int kind, const std::string& text)> announce;  // plug-ins and automation
    CLogger* logger = nullptr;
    std::function<bool(const std::string& text)> create;  // the dialog; false when none could be made
    std::function<void()> destroy;
  };
  explicit MessageWarning(Hooks hooks) : m_hooks(std::move(hooks)) {}
  void ShowMessageWarning(const std::string& text);
  void CloseMessageWarning();
  // The operator closed it.
  void Closed() { m_open = false; }
  bool IsOpen() const { return m_open; }

private:
  Hooks m_hooks;
  bool m_open = false;
};

}  // namespace kesto
