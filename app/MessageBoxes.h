#pragma once
// The one path of every message box: plug-ins hear of it, it is logged at the level of its kind, the
// "Animation Ready" prompt opens where the operator last left it, and the canvas's GL context is current
// again afterwards. The modal suppressor, an outside library loaded by name on demand, answers prompts
// itself for unattended operation; each prompt it answered is reported on the status line.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/Prompt.h"
#include "platform/WinTypes.h"

namespace kesto {

class CLogger;

constexpr unsigned MB_ICONSTOP = MB_ICONERROR;
constexpr unsigned MB_TOPMOST = 0x00040000;
constexpr UINT kEnableModalSuppressorCommand = 41122;
constexpr const char* kPromptPositionSection = "PromptPosition";
constexpr COLORREF kSuppressedPromptColour = 225;  // RGB(225, 0, 0)

// Plug-in status kind and log level of a box by its icon: exclamation 3/7, stop 4/15, question 1/1,
// any other 2/3.
struct MessageBoxKind {
  int kind = 2;
  int level = 3;
};
MessageBoxKind KindOfBox(unsigned style);

// Where a box opens: the saved place when it keeps the box on the screen (X >= 0, X + width and
// Y + height inside the screen), else where the system puts it.
POINT PlacePrompt(std::optional<POINT> saved, POINT system, SIZE box, SIZE screen);
std::optional<POINT> ReadPromptPosition();
void WritePromptPosition(POINT topLeft);

// What a box asks of the window that shows it.
struct BoxPlacement {
  // Given the system's place and the box's size, where it opens.
  std::function<POINT(POINT system, SIZE box)> onCreate;
  // The box's top-left when it closed.
  std::function<void(POINT topLeft)> onDestroy;
};

// Shows one box; the program's is a Qt message box, tests answer from a script.
class BoxDisplay {
public:
  virtual ~BoxDisplay() = default;
  virtual int Show(const std::string& text, const std::string& caption, unsigned style, const BoxPlacement* placement) = 0;
  // The box shown without waiting for an answer (it stays until the operator closes it).
  virtual void ShowWithoutWaiting(const std::string& text, const std::string& caption, unsigned style) {
    (void)text, (void)caption, (void)style;
  }
  virtual SIZE ScreenSize() const { return SIZE{0, 0}; }
};

// The modal suppressor library "ModalSuppressor.dll" and its four entry points.
class ModalSuppressor {
public:
  ~ModalSuppressor();
  // Loads the library on the first switch-on; a missing library leaves suppression off, silently.
  void SetModalSuppressor(bool on, const std::string& mainWindowClass = "KestoMainFrame");
  int GetModalSuppressorState() const { return m_flag.load(); }
  bool IsLoaded() const;
  void UnloadModalSuppressor();
  // The library's answer to a prompt of that window class (its default answer), or none when it lets
  // the prompt through.
  std::optional<int> Answer(const std::string& windowClass, unsigned type, const std::string& text);

private:
  mutable std::mutex m_lock;
  DynamicLibrary m_library;
  int (*m_start)() = nullptr;
  void (*m_stop)() = nullptr;
  void (*m_enable)(int) = nullptr;
  void (*m_suppressClass)(const char*) = nullptr;
  int (*m_answer)(const char*, unsigned, const char*) = nullptr;
  std::atomic<int> m_flag{0};
};

// The process-wide suppressor.
ModalSuppressor& GetModalSuppressor();

struct MessageBoxServices {
  std::function<void(int kind, const std::string& text)> reportToPlugins;
  CLogger* logger = nullptr;
  std::string applicationTitle = "Kesto";
  std::string mainWindowClass = "KestoMainFrame";
  // Whether the canvas's window context is current on this thread, and making it current again.
  std::function<bool()> canvasContextCurrent;
  std::function<void()> makeCanvasContextCurrent;
  // The suppressed prompt's report: status pane text in a colour.
  std::function<void(const std::string& text, COLORREF colour)> statusPaneText;
};

class MessageBoxPath : public Prompt {
public:
  explicit MessageBoxPath(BoxDisplay* display) : m_display(display) {}
  MessageBoxServices& Services() { return m_services; }
  void SetDisplay(BoxDisplay* display) { m_display = display; }
  void SetSuppressor(ModalSuppressor* suppressor) { m_suppressor = suppressor; }

  // The class library's message-box hook: the answer of the box.
  int DoMessageBox(const std::string& text, unsigned style, unsigned helpId = 0);
  // Prompt: every engine question takes the same path (the application's title when it brings no caption).
  int Ask(const std::string& text, const std::string& caption, unsigned type) override;
  // A prompt of a remote request: plug-ins hear of it, it is logged, the status line shows it in the
  // suppressed prompt's colour and the display shows it without waiting.
  void Notice(const std::string& text, const std::string& caption, unsigned type) override;

  static bool InMessageBox() { return s_inBox.load(); }

private:
  int Box(const std::string& text, const std::string& caption, unsigned style);
  int Show(const std::string& text, const std::string& caption, unsigned style);

  BoxDisplay* m_display;
  ModalSuppressor* m_suppressor = nullptr;
  MessageBoxServices m_services;
  static std::atomic<bool> s_inBox;
};

// The program's one box path: main installs it as the process-wide prompt with the Qt display.
MessageBoxPath& GetMessageBoxPath();

}  // namespace kesto
