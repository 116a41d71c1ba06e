// E (macro text), Q (send the last transmission again), R (external update reply) and the X request
// with its wait dialog; the installation of every command letter on the endpoint.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "control/ZltCommands.h"
#include "control/ZltRequests.h"
#include "control/ZltTemplateData.h"
#include "control/ZltWaitMsgDialog.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/TextCodec.h"

namespace kesto {
namespace {

constexpr uint32_t kAutomationFacility = 0xA001;

// Only a stored value of exactly 1 allows macros; a missing key or value leaves the 0 set above
// the read and so refuses.
bool MacroCommandAllowed() {
  HKEY key = nullptr;
  DWORD allowed = 0;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Zltemulation", &key) == ERROR_SUCCESS) {
    RegGetDword(key, "Allow Macro Command", &allowed);
    RegCloseKey(key);
  }
  return allowed == 1;
}

// The decimal number that forms a file's base name, or -1.
long FileNameNumber(const std::string& path) {
  // Both kinds of slash end a folder, and everything from the first dot of the base name on is
  // dropped: C:\msg\0123.a.b gives 123.
  size_t slash = path.find_last_of("\\/");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  base = base.substr(0, base.find('.'));
  // Nine digits at most keep std::stol within a 32-bit long.
  if (base.empty() || base.size() > 9) return -1;
  for (char c : base) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
  }
  return std::stol(base);
}

// Message 1146 with a time-out: on another thread than the hub's the caller stops waiting when the
// main frame does not answer in time (the block stays with the message).
std::optional<LRESULT> SendWithTimeout(ReceiverId window, UINT message, ParamBlock block,
                                       std::chrono::milliseconds timeout) {
  MessageHub* hub = GetMessageHub();
  // Without a hub the caller gets the same empty answer as after a time-out.
  if (hub == nullptr) return std::nullopt;
  return hub->SendWithTimeout(window, message, 0, 0, std::move(block), timeout);
}

}  // namespace

// Permission is checked before the text is looked at. The text up to the double backslash is then
// split at '~' into script lines and sent to the main frame, and the call returns only when the
// frame has answered; 0 from the frame is success.
int RunMacroText(CZltCmdProcess& endpoint, const std::string& text, IZltSender* replyPort) {
  if (!MacroCommandAllowed()) {
    // Refused like a letter without a handler; who tried is logged.
    IZltHost* host = endpoint.GetHost();
    const std::string peer = replyPort != nullptr ? replyPort->PeerHere() : std::string();
    if (host != nullptr)
      host->WriteLog("E refused (\"Allow Macro Command\" is off) from " + (peer.empty() ? std::string("automation") : peer),
                     "ZltCommand", 1);
    return zlt::kInvalidOperation;
  }
  std::string body = text.substr(0, text.find("\\\\"));
  // An empty text: the separator took the terminator's first backslash.
  if (body == "\\") body.clear();
  // Every piece gets its own line end, the last one too: "A~B" becomes "A\r\nB\r\n".
  std::string script;
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('~', start);
    if (end == std::string::npos) end = body.size();
    script += body.substr(start, end - start) + "\r\n";
    start = end + 1;
  }
  // A text of nothing but blanks, tabs and separators is refused here, before the main frame is
  // involved.
  bool empty = true;
  for (char c : body) empty = empty && (c == ' ' || c == '\t' || c == '~');
  if (empty) return zlt::kMissingMacro;
  IZltHost* host = endpoint.GetHost();
  const ReceiverId window = host != nullptr ? host->GetMainWindow() : 0;
  if (window == 0) return zlt::kMacroError;
  auto block = std::make_unique<MacroText>();
  block->text = script;
  // Cut to 32 bits, so that the upper half can be compared with the facility whatever the width or
  // sign of LRESULT.
  const uint32_t result = uint32_t(SendMessage(window, zltmsg::kRunMacroText, 0, 0, ParamBlock(std::move(block))));
  if (result == 0) return 0;
  // Only results of this facility are translated: 0xA001F20E has the lower half 0xF20E and gives
  // 0x41D8. Any other failure becomes the general macro error.
  if ((result >> 16) == kAutomationFacility) {
    switch (result & 0xFFFF) {
      case 0xF20E: return 0x41D8;
      case 0xF20F: return 0x41D9;
      case 0xF200: return 0x41DA;
      case 0xA104: return 0x41DB;
      default: break;
    }
  }
  return zlt::kMacroError;
}

// A text that had characters but converts to nothing is a format error; without this test it would
// be reported as a missing macro.
int RunMacroTextWide(CZltCmdProcess& endpoint, const std::u16string& text, IZltSender* replyPort) {
  const std::string narrow = Utf16ToUtf8(text);
  if (narrow.empty() && !text.empty()) return zlt::kBadFormat;
  return RunMacroText(endpoint, narrow, replyPort);
}

// Works on the connection the command came in on: the port looks up that connection's last text,
// and the null thread lets Send choose the connection by the same rule. The -1 is also what the V
// commands return once they have reported by themselves.
int RepeatLastTransmission(CZltCmdProcess& endpoint, IZltSender* replyPort) {
  (void)endpoint;
  if (replyPort == nullptr) return zlt::kBadFormat;
  const std::string last = replyPort->LastTransmissionHere();
  replyPort->Send(last.data(), int(last.size()), nullptr);
  return -1;
}

// Hands the reply text to the main frame together with the field numbers of the last X request, if
// one left a list. A missing main window and an unanswered message both end in kTimedOut.
int ExternalUpdateReply(CZltCmdProcess& endpoint, const std::u16string& text) {
  if (text.empty()) return zlt::kBadFormat;
  auto block = std::make_unique<ExternalUpdateText>();
  block->text = text;
  std::unique_ptr<std::vector<int32_t>> fields = GetRequestedFields(endpoint);
  std::chrono::milliseconds timeout(5000);
  if (fields) {
    block->hasFields = true;
    // Element 0 is the count, so the field numbers start at element 1.
    block->fields.assign(fields->begin() + 1, fields->end());
    // One second for each requested field, so three fields wait 3000 ms; the 5000 ms above hold
    // only when no field list exists.
    timeout = std::chrono::milliseconds(1000 * (*fields)[0]);
  }
  IZltHost* host = endpoint.GetHost();
  const ReceiverId window = host != nullptr ? host->GetMainWindow() : 0;
  if (window == 0) return zlt::kTimedOut;
  std::optional<LRESULT> answer = SendWithTimeout(window, zltmsg::kExternalUpdate, ParamBlock(std::move(block)), timeout);
  if (!answer) return zlt::kTimedOut;
  return int(*answer);
}

int ExternalUpdateReplyNarrow(CZltCmdProcess& endpoint, const std::string& text) {
  return ExternalUpdateReply(endpoint, Utf8ToUtf16(text));
}

// ---- the X request and the wait dialog ----

void BeginExternalRequest(CZltCmdProcess& endpoint, const std::string& name, const std::string& file) {
  // SendExternalRequest tests this user together with the recall keys and may refuse the request
  // because of it.
  endpoint.SetRequestingUser(1);
  std::string shownName = name;
  std::string fileText = file;
  const long number = FileNameNumber(file);
  if (number >= 0) {
    char formatted[16];
    // Numbers are padded to four or eight digits: 123 becomes "0123" and 12345 becomes "00012345".
    // A base name that is no number leaves the file text as given.
    std::snprintf(formatted, sizeof formatted, number > 9999 ? "%08ld" : "%04ld", number);
    fileText = formatted;
    // The eight-star name is shortened to four stars to match a four-digit file number.
    if (number <= 9999 && shownName == "********") shownName = "****";
  }
  endpoint.SetXRequestText("X\\1\\" + shownName + "\\" + fileText);
  // Empties the list of the previous request; otherwise its fields would be counted again in the
  // reply to this one.
  endpoint.SetXFieldList({});
}

namespace {
// Both texts grow together but live differently: the request text is cleared when it is sent,
// while the field list stays for GetRequestedFields when the reply comes.
void AppendExternalPart(CZltCmdProcess& endpoint, const std::string& part) {
  endpoint.SetXRequestText(endpoint.GetXRequestText() + part);
  endpoint.SetXFieldList(endpoint.GetXFieldList() + part);
}
}  // namespace

void AddExternalField(CZltCmdProcess& endpoint, int number, const std::string& text) {
  char head[16];
  // Field 3 with the text "ABC" is added as "\03ABC"; the leading digits are what
  // GetRequestedFields reads back.
  std::snprintf(head, sizeof head, "\\%02d", number);
  AppendExternalPart(endpoint, head + text);
}

// An empty value goes out as one blank, because two backslashes in a row are the mark that ends a
// text.
void AddExternalValue(CZltCmdProcess& endpoint, const std::string& text) {
  AppendExternalPart(endpoint, "\\" + (text.empty() ? std::string(" ") : text));
}

// Adds the low byte of the sum of all characters as two lower-case hex digits and a line end. "AB"
// sums to 65 + 66 = 131, which is 0x83, so the result is "AB83\r\n".
std::string WithZltChecksum(const std::string& line) {
  int sum = 0;
  for (char c : line) sum += static_cast<signed char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "%02x\r\n", unsigned(sum & 0xFF));
  return line + tail;
}

// Sends the text gathered since BeginExternalRequest and puts the endpoint into the waiting state.
// A refusal at the first test leaves the text in place; after that it is used up, even when
// sending fails.
bool SendExternalRequest(CZltCmdProcess& endpoint, IZltSender* link, CZltThread* thread) {
  if (link == nullptr || (endpoint.GetRecallKeys() != 0 && endpoint.GetRequestingUser() == 1)) return false;
  // The closing double backslash is part of the checksum, so it has to be added first.
  const std::string line = WithZltChecksum(endpoint.GetXRequestText() + "\\\\");
  endpoint.SetXRequestText({});
  // The wait begins before the line goes out: a quick peer's R may arrive before Send returns.
  endpoint.SetState(CZltCmdProcess::kAwaitingUpdate);
  if (link->Send(line.data(), int(line.size()), thread) <= 0) {
    endpoint.SetState(CZltCmdProcess::kIdle);
    return false;
  }
  if (IZltHost* host = endpoint.GetHost()) host->ShowStatusText("Waiting for external update, press ESC to cancel.");
  return true;
}

// Turns the field list into a count followed by the numbers, or null for an empty list.
// "\01\05ABC" gives 2, 1, 5. A part without leading digits, such as one from AddExternalValue with
// plain text, is counted with the number 0.
std::unique_ptr<std::vector<int32_t>> GetRequestedFields(const CZltCmdProcess& endpoint) {
  const std::string list = endpoint.GetXFieldList();
  if (list.empty()) return nullptr;
  auto block = std::make_unique<std::vector<int32_t>>(1, 0);
  size_t pos = 0;
  while (pos < list.size()) {
    if (list[pos] != '\\') {
      ++pos;
      continue;
    }
    ++pos;
    size_t end = list.find('\\', pos);
    if (end == std::string::npos) end = list.size();
    const std::string part = list.substr(pos, end - pos);
    size_t digits = 0;
    while (digits < part.size() && digits < 9 && std::isdigit(static_cast<unsigned char>(part[digits]))) ++digits;
    block->push_back(digits > 0 ? int32_t(std::stol(part.substr(0, digits))) : 0);
    ++(*block)[0];
    // Stops on the next backslash, not behind it, because that backslash opens the next part.
    pos = end;
  }
  return block;
}

// Tells the peer about an update with a checksummed line of the same kind as the X request, but
// without changing the endpoint's state, since no reply is awaited. Without a link nothing
// happens.
void SendUpdateNotice(CZltCmdProcess& endpoint, const std::string& scene, const std::string& field, int number) {
  IZltSender* link = endpoint.GetLink();
  if (link == nullptr) return;
  const std::string line = WithZltChecksum("*U\\@" + scene + "\\" + field + "\\E" + std::to_string(number) + "\\\\");
  link->Send(line.data(), int(line.size()), nullptr);
}

int CZltWaitMsgDialog::DoModal() {
  // Cleared before the request goes out, so that a Finish arriving while Send is still running is
  // not wiped out.
  m_done.store(false);
  if (m_endpoint == nullptr || !SendExternalRequest(*m_endpoint, m_link, m_thread)) return IDCANCEL;
  if (m_view == nullptr) {
    // No window to wait in: the request stays open until a reply or another command ends it.
    return IDCANCEL;
  }
  return m_view->RunModal(*this);
}

// Ends only the endpoint's wait; m_done stays false, which keeps a cancelled wait apart from a
// finished one.
void CZltWaitMsgDialog::OnCancel() {
  if (m_endpoint != nullptr) m_endpoint->SetState(CZltCmdProcess::kIdle);
}

void CZltWaitMsgDialog::Finish() {
  // The state is reset before m_done is set, so whoever sees m_done finds the wait already taken
  // off the endpoint.
  if (m_endpoint != nullptr) m_endpoint->SetState(CZltCmdProcess::kIdle);
  m_done.store(true);
}

// ---- installation ----

void InstallZltCommands(CZltCmdProcess& endpoint) {
  InstallZltPlayCommands(endpoint);
  endpoint.SetHandler('M', [](CZltCmdProcess& e, const std::string& text, IZltSender*) {
    // An empty path is a format error here and not a missing folder. The cast gives both returns
    // of the lambda the same type, which its deduced result needs.
    if (text.empty() || text.rfind("\\\\", 0) == 0) return int(zlt::kBadFormat);
    return SetMessageDirectoryCommand(e, text, nullptr);
  });
  endpoint.SetHandler(
      'W', [](CZltCmdProcess& e, const std::string& text, IZltSender*) { return WriteTemplateData(e, text); },
      [](CZltCmdProcess& e, const std::u16string& text, IZltSender*) { return WriteTemplateDataWide(e, text); });
  endpoint.SetHandler(
      'U', [](CZltCmdProcess& e, const std::string& text, IZltSender*) { return UpdateField(e, text); },
      [](CZltCmdProcess& e, const std::u16string& text, IZltSender*) { return UpdateFieldWide(e, text); });
  for (char letter : {'C', 'F'}) {
    // Captured by value, because the handlers outlive this loop.
    const bool font = letter == 'F';
    endpoint.SetHandler(
        letter, [font](CZltCmdProcess& e, const std::string& text, IZltSender*) { return SetFieldAttribute(e, font, text); },
        [font](CZltCmdProcess& e, const std::u16string& text, IZltSender*) {
          return SetFieldAttributeWide(e, font, text);
        });
  }
  endpoint.SetHandler(
      'E', [](CZltCmdProcess& e, const std::string& text, IZltSender* port) { return RunMacroText(e, text, port); },
      [](CZltCmdProcess& e, const std::u16string& text, IZltSender* port) { return RunMacroTextWide(e, text, port); });
  endpoint.SetHandler('Q', [](CZltCmdProcess& e, const std::string&, IZltSender* port) {
    return RepeatLastTransmission(e, port);
  });
  endpoint.SetHandler(
      'R', [](CZltCmdProcess& e, const std::string& text, IZltSender*) { return ExternalUpdateReplyNarrow(e, text); },
      [](CZltCmdProcess& e, const std::u16string& text, IZltSender*) { return ExternalUpdateReply(e, text); });
}

// The letters must match those set by InstallZltCommands and InstallZltPlayCommands (V and Y); a
// letter added there has to be added here, or its handler stays after removal.
void RemoveZltCommands(CZltCmdProcess& endpoint) {
  for (char letter : {'V', 'Y', 'M', 'W', 'U', 'C', 'F', 'E', 'Q', 'R'}) endpoint.SetHandler(letter, {});
}

}  // namespace kesto
