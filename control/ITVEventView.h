#pragma once
// The interactive-TV event control: the operator's panel for the scene's interactive-TV events. It holds
// the event target and the two transport forms, adds events to the scene at the current frame, shows
// the event the timeline passes, and sends each fired event's texts to the target, one TCP connection
// per text, each text followed by one zero byte. Targets must be on the "ITVEvent" "Allowed Targets"
// list (the loopback address unless set), since addresses and ports come from message files.
//
// The model runs on the user-interface thread; it is the receiver "ITV Event" on the message hub.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "control/ClientSocket.h"
#include "elements/ITVEventPrimitive.h"
#include "platform/MessageHub.h"

namespace kesto {

class CNode;

inline constexpr const char* kItvSection = "ITVEvent";
inline constexpr int32_t kHintItvEventAdded = 65554;
inline constexpr UINT kCanvasStopCommand = 32909;

// Transport A's form ("Link URL:", "Link Type:", "Display Name:", "Script Trigger:", "View As:",
// "Expires:", "Send Soap").
struct CITVTransADlg {
  std::string linkUrl, linkType, displayName, scriptTrigger, expirationDate;
  int32_t viewAs = 0;  // "Web" 0, "TV" 1
  int32_t expires = 0;
  int32_t sendSoap = 0;
  void Load();   // from the "ITVEvent" section
  void Store() const;
  void LoadFromEvent(const CITVEvent& event);
};

// Transport B's form ("HTML File Base:", "Image File Base:", "Base Page:", "Script Trigger:",
// "Package"/"Trigger").
struct CITVTransBDlg {
  std::string htmlFileBase, imageFileBase, basePage, scriptTrigger;
  int32_t eventType = 0;  // 0 "Package", 1 "Trigger"
  void Load();
  void Store() const;
  void LoadFromEvent(const CITVEvent& event);
};

// What the panel needs of the program.
class IITVEventShell {
public:
  virtual ~IITVEventShell() = default;
  // The interactive-TV preview window (opened when there is none) shows the address; the address joins
  // the HTML tool bar and the window comes to the front.
  virtual void ShowPreview(const std::string& address) = 0;
  // "Transmit ?" with Yes, No and Cancel; the answer as IDYES, IDNO or IDCANCEL.
  virtual int AskTransmit() = 0;
  // Command 32909 ("Stop") posted to the canvas view.
  virtual void StopPlayback() = 0;
  // The current scene's first interactive-TV event node, made by the canvas when there is none; the
  // current frame goes to `frame`. None without a scene.
  virtual CNode* FindOrCreateEventNode(int32_t* frame) = 0;
  virtual void NotifyViews(int32_t hint) = 0;
};

class CITVEventView {
public:
  CITVEventView();
  ~CITVEventView();
  CITVEventView(const CITVEventView&) = delete;
  CITVEventView& operator=(const CITVEventView&) = delete;

  void SetShell(IITVEventShell* shell) { m_shell = shell; }
  // Called when the controls must show the members again, and when a send has news for the operator.
  void SetControlsChanged(std::function<void()> changed) { m_changed = std::move(changed); }
  void SetStatusChanged(std::function<void()> changed) { m_statusChanged = std::move(changed); }
  ReceiverId Receiver() const { return m_receiver; }

  // The six view settings and both forms from the "ITVEvent" section, and back.
  void LoadSettings();
  void SaveSettings() const;

  // "Timeline Add": the controls become an event at the current frame of the scene's event node; false
  // when there is no scene or the node has no interactive-TV parameter there.
  bool TimelineAdd();
  // The timeline reached the event: the panel shows it unless "Lock" is set.
  void LoadEvent(const CITVEvent& event);
  // The event record the controls make.
  CITVEvent EventFromControls() const;

  // Message 1036 (a fired event's texts) and 1034 (the connection's outcome).
  void OnEventFired(ITVTransmitBlock block);
  void OnConnected(const Message& message);

  // The allow-list: "ITVEvent" "Allowed Targets", addresses separated by commas, semicolons or blanks.
  static bool IsTargetAllowed(const std::string& address);
  // "soap.txt" in the program's folder switches the SOAP form on.
  static bool IsSoapEnabled();

  // The panel's members, bound to its controls.
  std::string targetIp = "127.0.0.1";
  std::string targetPort = "123";
  int32_t transportIndex = 0;  // 0 transport A, 1 transport B
  int32_t lock = 0;
  int32_t pause = 0;
  int32_t onlyRender = 0;
  CITVTransADlg transA;
  CITVTransBDlg transB;
  // The last send's news for the operator ("" when it went well).
  std::string status;
  // Every failure seen, for the log.
  std::vector<std::string> failures;
  const CClientSocket& Socket() const { return m_socket; }

private:
  void ConnectNext();
  void Fail(const std::string& text);
  void Changed() {
    if (m_changed) m_changed();
  }

  IITVEventShell* m_shell = nullptr;
  std::function<void()> m_changed;
  std::function<void()> m_statusChanged;
  ReceiverId m_receiver = 0;
  CClientSocket m_socket;
  // The transmit queue: the first text, the last text, the event text, the target address and port.
  std::string m_queue[5];
};

// The open panel, which fired events go to (none while no panel is open).
CITVEventView* GetOpenITVEventView();

}  // namespace kesto
