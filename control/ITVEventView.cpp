/*
 * Holds the interactive-TV event panel: its forms, its stored settings and the sending of fired
 * events. TimelineAdd turns the form contents into an event on the timeline, and LoadEvent fills
 * the forms from one. A fired event arrives as a hub message whose five texts go into m_queue;
 * ConnectNext then opens a connection, and OnConnected sends one text, closes, and calls
 * ConnectNext again while texts remain. The queue and the single socket are shared by these steps,
 * so a newly fired event replaces whatever the previous one had left.
 */
#include "control/ITVEventView.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/Logger.h"
#include "platform/Profile.h"
#include "platform/Prompt.h"
#include "platform/WinTypes.h"
#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"

namespace kesto {

namespace {
// The first panel built holds this until it is destroyed; panels built meanwhile do not replace
// it.
CITVEventView* g_openView = nullptr;

std::string Text(const char* name, const std::string& fallback = {}) { return GetProfileString(kItvSection, name, fallback); }
int Int(const char* name, int fallback = 0) { return GetProfileInt(kItvSection, name, fallback); }
void PutText(const char* name, const std::string& value) { WriteProfileString(kItvSection, name, value); }
void PutInt(const char* name, int value) { WriteProfileInt(kItvSection, name, value); }

// Follows the Linux link to the running executable; an error gives an empty path.
std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}
}  // namespace

// ---- the transport forms ----

void CITVTransADlg::Load() {
  linkUrl = Text("LinkURL");
  displayName = Text("DisplayName");
  scriptTrigger = Text("ScriptTrigger");
  linkType = Text("LinkType");
  expirationDate = Text("ExpirationDate");
  viewAs = Int("ViewAsWeb");
  expires = Int("Expires");
  sendSoap = Int("SendSoap");
}

void CITVTransADlg::Store() const {
  PutText("LinkURL", linkUrl);
  PutText("DisplayName", displayName);
  PutText("ScriptTrigger", scriptTrigger);
  PutText("LinkType", linkType);
  PutText("ExpirationDate", expirationDate);
  PutInt("ViewAsWeb", viewAs);
  PutInt("Expires", expires);
  PutInt("SendSoap", sendSoap);
}

void CITVTransADlg::LoadFromEvent(const CITVEvent& event) {
  linkUrl = event.linkUrl;
  displayName = event.linkName;
  scriptTrigger = event.linkScript;
  linkType = event.linkType;
  viewAs = event.viewAs;
  // In the event, expiresSwitch is the on/off value and expires is the date text, so the names
  // cross over here.
  expires = event.expiresSwitch;
  sendSoap = event.sendSoap;
  expirationDate = event.expires;
}

void CITVTransBDlg::Load() {
  htmlFileBase = Text("TargetFileBaseHTML");
  imageFileBase = Text("TargetFileBaseImage");
  basePage = Text("EventBasePage");
  scriptTrigger = Text("ScriptTrigger");
  eventType = Int("EventType");
}

void CITVTransBDlg::Store() const {
  PutText("TargetFileBaseHTML", htmlFileBase);
  PutText("TargetFileBaseImage", imageFileBase);
  PutText("EventBasePage", basePage);
  PutText("ScriptTrigger", scriptTrigger);
  PutInt("EventType", eventType);
}

void CITVTransBDlg::LoadFromEvent(const CITVEvent& event) {
  basePage = event.basePage;
  htmlFileBase = event.htmlFileBase;
  imageFileBase = event.imageFileBase;
  scriptTrigger = event.packageScript;
  // The event type of this form travels in the event's triggerOnly field, as EventFromControls
  // writes it.
  eventType = event.triggerOnly;
}

// ---- the panel ----

CITVEventView::CITVEventView() {
  if (MessageHub* hub = GetMessageHub()) {
    m_receiver = hub->AddReceiver("ITV Event");
    hub->SetHandler(m_receiver, kItvEventFiredMessage, [this](Message& message) {
      // Take moves the block out of the message; a message that yields no block is ignored.
      if (std::unique_ptr<ITVTransmitBlock> block = message.block.Take<ITVTransmitBlock>()) OnEventFired(std::move(*block));
      return LRESULT(0);
    });
    hub->SetHandler(m_receiver, kItvConnectedMessage, [this](Message& message) {
      OnConnected(message);
      return LRESULT(0);
    });
    // The peer's close needs nothing: every connection ends after its one text.
    hub->SetHandler(m_receiver, kItvClosedMessage, [](Message&) { return LRESULT(0); });
  }
  // The socket is given the receiver that handles the connection messages, so the receiver has to
  // be registered first.
  m_socket.SetView(m_receiver);
  if (g_openView == nullptr) g_openView = this;
}

CITVEventView::~CITVEventView() {
  if (g_openView == this) g_openView = nullptr;
  // The socket closes while its receiver still exists. The receiver must then go too, because its
  // handlers hold a pointer to this panel.
  m_socket.Close();
  if (MessageHub* hub = GetMessageHub(); hub && m_receiver) hub->RemoveReceiver(m_receiver);
}

CITVEventView* GetOpenITVEventView() { return g_openView; }

void CITVEventView::LoadSettings() {
  targetIp = Text("TargetIP", "127.0.0.1");
  targetPort = Text("TargetPort", "123");
  onlyRender = Int("OnlyRenderITV");
  // Whatever the key's name suggests, a nonzero value selects index 1, which LoadEvent uses for
  // transport B.
  transportIndex = Int("TransportA") != 0 ? 1 : 0;
  lock = Int("TimelineLock");
  pause = Int("TimelinePause");
  transA.Load();
  transB.Load();
  // Both forms keep their script under "ScriptTrigger"; transport B's form is read last, as it is built last.
}

void CITVEventView::SaveSettings() const {
  PutText("TargetIP", targetIp);
  PutText("TargetPort", targetPort);
  PutInt("OnlyRenderITV", onlyRender);
  PutInt("TransportA", transportIndex);
  PutInt("TimelineLock", lock);
  PutInt("TimelinePause", pause);
  transA.Store();
  transB.Store();
}

CITVEvent CITVEventView::EventFromControls() const {
  CITVEvent event;
  event.basePage = transB.basePage;
  // The event has no fields of its own for the target: displayName carries the address and name
  // the port. LoadEvent reads them back the same way, so both places must change together.
  event.displayName = targetIp;
  event.name = targetPort;
  event.htmlFileBase = transB.htmlFileBase;
  event.imageFileBase = transB.imageFileBase;
  event.linkUrl = transA.linkUrl;
  event.linkType = transA.linkType;
  event.linkName = transA.displayName;
  event.linkScript = transA.scriptTrigger;
  event.packageScript = transB.scriptTrigger;
  event.expires = transA.expirationDate;
  event.transport = transportIndex;
  event.triggerOnly = transB.eventType;
  event.viewAs = transA.viewAs;
  event.expiresSwitch = transA.expires;
  event.confirm = pause;
  event.sendSoap = transA.sendSoap;
  return event;
}

bool CITVEventView::TimelineAdd() {
  if (!m_shell) return false;
  int32_t frame = 0;
  CNode* node = m_shell->FindOrCreateEventNode(&frame);
  auto* element = node ? dynamic_cast<CITVEventPrimitive*>(node->GetPrimitive()) : nullptr;
  double value = 0.0;
  // All checks come before AddEvent, so a refused call adds neither an event nor a key, though the
  // shell may already have created the node.
  if (!element || !node->GetActiveAnimation() || !node->GetParamValue(ITVEventType, &value, frame, 0)) return false;
  element->AddEvent(EventFromControls(), frame);
  // The key repeats the value the parameter already has at this frame, so it marks the frame
  // without altering that value.
  node->SetKey(ITVEventType, frame, value, ModeDefault, true);
  m_shell->NotifyViews(kHintItvEventAdded);
  return true;
}

// A locked panel keeps its contents while the timeline moves. Otherwise just the form of the
// event's own transport is refilled, and the other keeps what it had.
void CITVEventView::LoadEvent(const CITVEvent& event) {
  if (lock) return;
  if (event.IsTransportB()) {
    transB.LoadFromEvent(event);
    transportIndex = 1;
  } else {
    transA.LoadFromEvent(event);
    transportIndex = 0;
  }
  targetIp = event.displayName;
  targetPort = event.name;
  pause = event.confirm;
  Changed();
}

// Entries may be separated by commas, semicolons or white space. The comparison is on exact text
// with no name lookup, so "localhost" does not match the numeric default entry. An empty address
// matches nothing, because the stream yields no empty words.
bool CITVEventView::IsTargetAllowed(const std::string& address) {
  std::string list = Text("Allowed Targets", "127.0.0.1");
  for (char& c : list)
    if (c == ',' || c == ';') c = ' ';
  std::istringstream words(list);
  for (std::string word; words >> word;)
    if (word == address) return true;
  return false;
}

// The presence of the file is the switch; its contents are not read.
bool CITVEventView::IsSoapEnabled() {
  std::error_code ec;
  return std::filesystem::exists(ProgramFolder() / "soap.txt", ec);
}

// status holds the latest failure and is cleared when the next event goes out, while failures
// keeps adding up.
void CITVEventView::Fail(const std::string& text) {
  status = text;
  failures.push_back(text);
  GetLogger().Write("CITVEventView", "ITVEvent", text, LOG_LEVEL_ERROR, "ITVEvent");
  if (m_statusChanged) m_statusChanged();
}

void CITVEventView::OnEventFired(ITVTransmitBlock block) {
  // Slots 0 to 2 are the texts to send, slot 3 is the target address and slot 4 the port.
  for (int i = 0; i < 5; ++i) m_queue[i] = std::move(block.texts[i]);
  // A connection still open belongs to the previous event, whose texts were just overwritten.
  if (m_socket.IsOpen()) m_socket.Close();
  const CITVEvent& event = block.event;
  if (m_shell) m_shell->ShowPreview(event.IsTransportB() ? event.basePage : event.linkUrl);
  if (event.confirm && m_shell) {
    const int answer = m_shell->AskTransmit();
    if (answer == IDCANCEL) m_shell->StopPlayback();
    // Yes goes on to send. No skips this event, and Cancel also stops playback.
    if (answer != IDYES) return;
  }
  status.clear();
  if (m_statusChanged) m_statusChanged();
  ConnectNext();
}

void CITVEventView::ConnectNext() {
  const std::string& address = m_queue[3];
  // The check sits here rather than in OnEventFired, so it is repeated for each connection an
  // event needs.
  if (!IsTargetAllowed(address)) {
    Fail("Interactive-TV target " + address + " is not an allowed target: nothing was sent.");
    return;
  }
  std::string error;
  // Success here means just that the attempt has started; the outcome arrives later as
  // kItvConnectedMessage and is handled in OnConnected.
  if (!m_socket.Create(&error) || !m_socket.Connect(address, std::atoi(m_queue[4].c_str()), &error))
    Fail("Interactive-TV target " + address + ":" + m_queue[4] + ": " + error);
}

void CITVEventView::OnConnected(const Message& message) {
  const int result = m_socket.OnConnect(message);
  if (result < 0) return;  // an earlier connection's outcome
  const std::string target = m_queue[3] + ":" + m_queue[4];
  if (result != 0) {
    m_socket.Close();
    Fail("Interactive-TV target " + target + " could not be reached: " + std::string(std::strerror(result)));
    return;
  }
  std::string text;
  bool more = false;
  // The texts go out in the order 0, 2, 1, one per connection. Swapping empties the slot, which is
  // how the next round finds the following text: with all three filled there are three
  // connections, and more is false on the last. With none filled, the connection closes without
  // sending.
  if (!m_queue[0].empty()) {
    text.swap(m_queue[0]);
    more = !m_queue[1].empty() || !m_queue[2].empty();
  } else if (!m_queue[2].empty()) {
    text.swap(m_queue[2]);
    more = !m_queue[1].empty();
  } else if (!m_queue[1].empty()) {
    text.swap(m_queue[1]);
  }
  bool sent = true;
  std::string error;
  if (!text.empty()) sent = m_socket.SendAll(text.c_str(), text.size() + 1, &error);  // with its zero byte
  m_socket.ShutDownSend();
  m_socket.Close();
  // A failed send ends the sequence, so the remaining texts are not tried.
  if (!sent) {
    Fail("Interactive-TV target " + target + ": " + error);
    return;
  }
  // The next connection reuses the same socket, so it has to wait until the close above.
  if (more) ConnectNext();
}

}  // namespace kesto
