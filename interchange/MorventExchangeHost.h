#pragma once
// What the exchange with Morvent machines needs of the main window: its canvas view, warnings, the
// status bar, the wait cursor, the canvas's two export forms and the Escape key. The program installs
// its main window's host; without one there is no canvas, and texts go nowhere.
#include <string>

#include "platform/MessageHub.h"

namespace kesto {

class IMorventExchangeHost {
public:
  virtual ~IMorventExchangeHost() = default;
  // The first canvas view of the active scene document; 0 when there is none.
  virtual ReceiverId CanvasView() const = 0;
  virtual void SetSuppressWarnings(bool suppress) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  // The message on the canvas as a Morvent message file, and the canvas as a picture file.
  virtual bool ExportMorventMessage(const std::string& path, const std::string& description) = 0;
  virtual bool ExportMorventPicture(const std::string& path, const std::string& description) = 0;
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
  // Whether Escape was pressed since the transfer began (it stops a fetch between files).
  virtual bool EscapePressed() = 0;
};

IMorventExchangeHost* GetMorventExchangeHost();
void SetMorventExchangeHost(IMorventExchangeHost* host);  // not owned

// A wait cursor for as long as it lives.
class MorventWaitCursor {
public:
  MorventWaitCursor() {
    if (IMorventExchangeHost* host = GetMorventExchangeHost()) host->BeginWaitCursor();
  }
  ~MorventWaitCursor() { End(); }
  void End() {
    if (m_ended) return;
    m_ended = true;
    if (IMorventExchangeHost* host = GetMorventExchangeHost()) host->EndWaitCursor();
  }
  MorventWaitCursor(const MorventWaitCursor&) = delete;
  MorventWaitCursor& operator=(const MorventWaitCursor&) = delete;

private:
  bool m_ended = false;
};

}  // namespace kesto
