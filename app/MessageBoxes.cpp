/*
 * Takes a message box from request to answer. DoMessageBox and Ask settle the caption and hand
 * over to Box, which tells the plug-ins, writes the log and calls Show; Show offers the prompt to
 * the modal suppressor first and opens it on the display only when no answer comes back. While a
 * remote request is served, DoMessageBox goes to AskUser instead, and Notice reports a prompt
 * without returning an answer. One mutex guards the suppressor's library and entry pointers, while
 * its on/off flag is atomic so that the state can be read without the lock.
 */
#include "app/MessageBoxes.h"

#include "app/Logger.h"
#include "platform/MessageHub.h"
#include "platform/Profile.h"

namespace kesto {

// Raised by Show just around the display call, so a prompt answered by the suppressor or passed to
// Notice does not raise it.
std::atomic<bool> MessageBoxPath::s_inBox{false};

// The mask keeps only the icon bits, so button and topmost bits do not disturb the choice:
// 0x00040030 gives 0x30, the warning icon, and {3, 7}.
MessageBoxKind KindOfBox(unsigned style) {
  switch (style & 0xF0) {
    case MB_ICONWARNING: return {3, 7};
    case MB_ICONSTOP: return {4, 15};
    case MB_ICONQUESTION: return {1, 1};
    default: return {2, 3};
  }
}

POINT PlacePrompt(std::optional<POINT> saved, POINT system, SIZE box, SIZE screen) {
  if (!saved) return system;
  const POINT p = *saved;
  // The right and bottom edges must lie strictly inside. On a 1920 x 1080 screen a 400 x 200 box
  // saved at (1500, 100) ends at 1900 and stays; saved at (1520, 100) it ends at 1920 and goes to
  // the system's place. A screen of 0 x 0 rejects every saved place.
  if (p.x >= 0 && p.x + box.cx >= 0 && p.x + box.cx < screen.cx && p.y + box.cy < screen.cy) return p;
  return system;
}

std::optional<POINT> ReadPromptPosition() {
  std::optional<uint32_t> x = GetProfileDword(kPromptPositionSection, "X");
  std::optional<uint32_t> y = GetProfileDword(kPromptPositionSection, "Y");
  // Half a position counts as none.
  if (!x || !y) return std::nullopt;
  // The profile hands back unsigned values; the cast restores the sign, so 0xFFFFFFF6 reads as
  // -10.
  return POINT{int32_t(*x), int32_t(*y)};
}

void WritePromptPosition(POINT topLeft) {
  WriteProfileInt(kPromptPositionSection, "X", topLeft.x);
  WriteProfileInt(kPromptPositionSection, "Y", topLeft.y);
}

// ---- the modal suppressor ----

ModalSuppressor::~ModalSuppressor() { UnloadModalSuppressor(); }

bool ModalSuppressor::IsLoaded() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_library.IsLoaded();
}

void ModalSuppressor::SetModalSuppressor(bool on, const std::string& mainWindowClass) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_library.IsLoaded() || m_enable == nullptr) {
    // Switching off what was never loaded must not load it.
    if (!on) return;
    // The flag stays as it was, and a later switch-on tries again.
    if (!m_library.Load("ModalSuppressor.dll")) return;
    m_start = m_library.Entry<int (*)()>("StartSuppressor");
    m_stop = m_library.Entry<void (*)()>("StopSuppressor");
    m_enable = m_library.Entry<void (*)(int)>("EnableSuppressor");
    m_suppressClass = m_library.Entry<void (*)(const char*)>("SuppressClass");
    m_answer = m_library.Entry<int (*)(const char*, unsigned, const char*)>("SuppressPrompt");
    // Started only when it can also be stopped and switched.
    if (m_start != nullptr && m_stop != nullptr && m_enable != nullptr) m_flag.store(m_start());
    if (m_suppressClass != nullptr) m_suppressClass(mainWindowClass.substr(0, 1024).c_str());
  }
  if (m_library.IsLoaded() && m_enable != nullptr) {
    m_enable(on ? 1 : 0);
    m_flag.store(on ? 1 : 0);
  }
}

void ModalSuppressor::UnloadModalSuppressor() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_library.IsLoaded()) return;
  // Stopped while its code is still mapped; afterwards the pointers are cleared because they would
  // lead into an unloaded library. Answer relies on the null m_answer to let prompts through.
  if (m_stop != nullptr) m_stop();
  m_library.Unload();
  m_start = nullptr;
  m_stop = nullptr;
  m_enable = nullptr;
  m_suppressClass = nullptr;
  m_answer = nullptr;
}

std::optional<int> ModalSuppressor::Answer(const std::string& windowClass, unsigned type, const std::string& text) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_flag.load() == 0 || m_answer == nullptr) return std::nullopt;
  // The lock is held during the call so that the library cannot be unloaded under it. The mutex is
  // not recursive, so the call must not come back into this object on the same thread.
  const int answer = m_answer(windowClass.c_str(), type, text.c_str());
  // Zero or less means the library lets the prompt through; a button number such as 6 (Yes) is
  // returned as the answer.
  if (answer <= 0) return std::nullopt;
  return answer;
}

ModalSuppressor& GetModalSuppressor() {
  static ModalSuppressor suppressor;
  return suppressor;
}

// ---- the box path ----

MessageBoxPath& GetMessageBoxPath() {
  // Starts without a display; until SetDisplay is called, Show returns the style's default answer.
  static MessageBoxPath path(nullptr);
  return path;
}

int MessageBoxPath::Ask(const std::string& text, const std::string& caption, unsigned type) {
  // A question with a caption of its own keeps it; the rest carry the application's title.
  return Box(text, caption.empty() ? m_services.applicationTitle : caption, type);
}

int MessageBoxPath::DoMessageBox(const std::string& text, unsigned style, unsigned helpId) {
  (void)helpId;
  // A box raised while a remote request is served takes the prompt's road: it never waits.
  if (IsServingRemoteRequest()) return AskUser(text, m_services.applicationTitle, style);
  return Box(text, m_services.applicationTitle, style);
}

int MessageBoxPath::Box(const std::string& text, const std::string& caption, unsigned style) {
  style |= MB_TOPMOST;
  const MessageBoxKind kind = KindOfBox(style);
  // Reported and logged before Show blocks, so both happen while the box is still unanswered, and
  // also for a prompt that is then suppressed.
  if (m_services.reportToPlugins) m_services.reportToPlugins(kind.kind, text);
  if (m_services.logger != nullptr && m_services.logger->IsOn()) m_services.logger->WriteLog(text, "MessageBox", kind.level);
  return Show(text, caption, style);
}

void MessageBoxPath::Notice(const std::string& text, const std::string& caption, unsigned type) {
  const MessageBoxKind kind = KindOfBox(type);
  if (m_services.reportToPlugins) m_services.reportToPlugins(kind.kind, text);
  if (m_services.logger != nullptr && m_services.logger->IsOn())
    m_services.logger->WriteLog("Answered for a remote request: " + text, "MessageBox", kind.level);
  // The status line is the user-interface thread's; the box below finds its own way there.
  MessageHub* hub = GetMessageHub();
  // Without a hub the calling thread is taken for the user-interface thread.
  if (m_services.statusPaneText && (hub == nullptr || hub->IsHubThread()))
    m_services.statusPaneText("Prompt answered for a remote request: " + text, kSuppressedPromptColour);
  if (m_display != nullptr)
    m_display->ShowWithoutWaiting(text, caption.empty() ? m_services.applicationTitle : caption, type);
}

int MessageBoxPath::Show(const std::string& text, const std::string& caption, unsigned style) {
  // A prompt the suppressor answers is never shown; the status line says so.
  if (m_suppressor != nullptr) {
    if (std::optional<int> answer = m_suppressor->Answer(m_services.mainWindowClass, style, text)) {
      if (m_services.statusPaneText) m_services.statusPaneText("Prompt suppressed: " + text, kSuppressedPromptColour);
      return *answer;
    }
  }
  // Lives on this stack frame and is passed by pointer, so the display may use it only until its
  // Show returns.
  BoxPlacement placement;
  const bool remembered = text.find("Animation Ready") != std::string::npos && m_display != nullptr;
  if (remembered) {
    const SIZE screen = m_display->ScreenSize();
    placement.onCreate = [screen](POINT system, SIZE box) {
      return PlacePrompt(ReadPromptPosition(), system, box, screen);
    };
    placement.onDestroy = [](POINT topLeft) { WritePromptPosition(topLeft); };
  }
  // Sampled before the box opens, because drawing done meanwhile may change the current context;
  // it is made current again only if it was so here.
  const bool contextCurrent = m_services.canvasContextCurrent && m_services.canvasContextCurrent();
  s_inBox.store(true);
  const int answer = m_display != nullptr ? m_display->Show(text, caption, style, remembered ? &placement : nullptr)
                                          : DefaultAnswer(style);
  s_inBox.store(false);
  if (contextCurrent && m_services.makeCanvasContextCurrent) m_services.makeCanvasContextCurrent();
  return answer;
}

}  // namespace kesto
