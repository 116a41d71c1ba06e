#pragma once
// The Zeltrin link: the process's set of Zeltrin connections (up to two serial ports and the telnet
// server). It reads the settings, opens and closes the connections and sends every outgoing Zeltrin
// text on the right one.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "control/ZltCmdProcess.h"
#include "control/ZltSettings.h"

namespace kesto {

class CTelnetServer;
class CZltThread;

class ZltLink : public IZltSender {
public:
  explicit ZltLink(CZltCmdProcess& endpoint);
  ~ZltLink() override;
  ZltLink(const ZltLink&) = delete;
  ZltLink& operator=(const ZltLink&) = delete;

  bool Start();
  bool Open(int port, bool telnet);
  void Close();
  // After a user profile was restored: the endpoint takes the stored machine number and recall keys
  // again, the connections are closed and opened anew ("Cannot initialize port!" when that fails) and
  // the messages folder is taken again.
  bool Reopen();
  void ClosePorts();
  int Send(const char* text, int length, CZltThread* thread) override;
  std::string GetLastTransmission() const;
  std::string LastTransmissionHere() const override;
  std::string PeerHere() const override;
  std::string GetDiagnosticText() const;

  static bool GetPortSettings(int port, ZltPortSettings* settings, std::string* diagnostic = nullptr);
  static bool IsValidZltPort(int value) { return value >= 1 && value <= 4; }
  // Opens (creating when missing) section "Zltemulation" and reads it into the record and the endpoint's
  // Unicode, transmit and embedded switches; null when the key cannot be opened. The caller closes it.
  static HKEY ReadZltSettings(ZltSettings* record, CZltCmdProcess& endpoint);

  CZltCmdProcess& Endpoint() { return m_endpoint; }
  // For the settings dialog and tests: what is open now.
  bool HasSerialThread(int slot) const;
  CZltThread* SerialThread(int slot) const;
  CTelnetServer* TelnetServer() const;

private:
  bool OpenTelnet();
  void CloseTelnet();
  // The serial line of the calling thread when it is one of this link's; null elsewhere.
  CZltThread* OwnThreadHere() const;

  CZltCmdProcess& m_endpoint;
  mutable std::mutex m_lock;  // the connections and texts below; never held while a thread is joined
  std::string m_lastTransmission;
  std::map<const CZltThread*, std::string> m_lastByConnection;  // null: the telnet session
  std::unique_ptr<CZltThread> m_threads[2];
  std::string m_diagnostic;
  std::unique_ptr<CTelnetServer> m_telnet;
};

// The process's link (replies of the process's endpoint go through it).
ZltLink& GetZltLink();

}  // namespace kesto
