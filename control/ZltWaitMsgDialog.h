#pragma once
// The external update exchange: when a template is read whose fields take their text from outside,
// the main frame builds an X request through the endpoint, and this dialog sends it and waits
// ("Waiting for External Update (R cmd)") until the R reply has been applied (Finish) or the
// operator cancels with ESC or Cancel (the endpoint then returns to idle).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/ZltCmdProcess.h"

namespace kesto {

class CZltWaitMsgDialog;

// The window of the dialog: runs it modally, polling IsDone every 50 ms (OnTimer) and calling
// OnCancel for ESC and Cancel; answers IDOK or IDCANCEL.
class IZltWaitView {
public:
  virtual ~IZltWaitView() = default;
  virtual int RunModal(CZltWaitMsgDialog& dialog) = 0;
};

class CZltWaitMsgDialog {
public:
  static constexpr int kTimerId = 1;
  static constexpr int kTimerPeriodMs = 50;

  void SetLink(IZltSender* link) { m_link = link; }
  void SetEndpoint(CZltCmdProcess* endpoint) { m_endpoint = endpoint; }
  void SetThread(CZltThread* thread) { m_thread = thread; }
  void SetView(IZltWaitView* view) { m_view = view; }

  // Sends the request; IDCANCEL at once when it could not be sent, else the view's answer.
  int DoModal();
  // The done flag was cleared before the request went out: a reply that comes before the window
  // shows still closes it.
  void OnInitDialog() {}
  // True when the dialog should end with IDOK.
  bool OnTimer(int id) const { return id == kTimerId && m_done.load(); }
  void OnCancel();
  // The reply has come (any thread): the endpoint returns to idle, the dialog closes at its next tick.
  void Finish();
  bool IsDone() const { return m_done.load(); }

private:
  std::atomic<bool> m_done{false};
  IZltSender* m_link = nullptr;
  CZltCmdProcess* m_endpoint = nullptr;
  CZltThread* m_thread = nullptr;
  IZltWaitView* m_view = nullptr;
};

// The endpoint's side of the request, called by the main frame on its thread.
void BeginExternalRequest(CZltCmdProcess& endpoint, const std::string& name, const std::string& file);
void AddExternalField(CZltCmdProcess& endpoint, int number, const std::string& text);
void AddExternalValue(CZltCmdProcess& endpoint, const std::string& text);
bool SendExternalRequest(CZltCmdProcess& endpoint, IZltSender* link, CZltThread* thread);
// The count of parts in the field list and the leading number of each; none for an empty list.
std::unique_ptr<std::vector<int32_t>> GetRequestedFields(const CZltCmdProcess& endpoint);
// "*U\@scene\field\Enumber\\" with its checksum, through the link.
void SendUpdateNotice(CZltCmdProcess& endpoint, const std::string& scene, const std::string& field, int number);

// The signed byte sum of a line modulo 256 as two hexadecimal digits, then CR LF.
std::string WithZltChecksum(const std::string& line);

}  // namespace kesto
