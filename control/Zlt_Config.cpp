/*
 * Carries the link settings between the registry, the dialog's public fields and the running
 * endpoint. OnZltSettings sets the order: Fill reads the stored record and opens the key,
 * OnInitDialog makes the values fit the controls, and after OK OnZltConfiguration writes them,
 * hands them to the endpoint and reopens the link if needed. These steps share the key and the
 * record read at the start, so storing works only between a successful Fill and CloseKey.
 */
#include "control/Zlt_Config.h"

#include <ctime>

#include "control/TelnetLogin.h"
#include "control/ZltCmdProcess.h"
#include "control/ZltLink.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// An absent time gives empty text, not the epoch.
std::string TimeText(const std::optional<std::chrono::system_clock::time_point>& when) {
  if (!when) return {};
  std::time_t seconds = std::chrono::system_clock::to_time_t(*when);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::strftime(text, sizeof text, "%c", &local);
  return text;
}

}  // namespace

CZlt_Config::CZlt_Config(CZltCmdProcess& endpoint, ZltLink& link) : m_endpoint(endpoint), m_link(link) {}

// The diagnostics are copied before the settings are read, so they are filled in even when this
// answers false; the other fields then keep their defaults.
bool CZlt_Config::Fill() {
  CZltCmdProcess::Diagnostics last = m_endpoint.GetDiagnostics();
  receivedAt = TimeText(last.receivedAt);
  lastReceived = last.lastReceived;
  sentAt = TimeText(last.sentAt);
  lastSent = last.lastSent;
  m_key = ZltLink::ReadZltSettings(&m_old, m_endpoint);
  if (m_key == nullptr) return false;
  // The stored port is shown only while the endpoint is connected and the number is valid;
  // otherwise the choice starts at none.
  serialPort = m_endpoint.IsConnected() && ZltLink::IsValidZltPort(m_old.serialPort) ? m_old.serialPort : 0;
  // A stored 42 shows as 42 and may be edited; a stored value outside 0 to 99 keeps the defaults,
  // -1 and ignored.
  if (m_old.machineNumber >= 0 && m_old.machineNumber <= 99) {
    machineNumber = m_old.machineNumber;
    ignoreMachineCode = false;
  }
  recallKeys = m_old.recallKeys != 0;
  recallKeysPort = m_old.recallKeysPort;
  telnet = m_old.telnet;
  embeddedCommands = m_old.embeddedCommands;
  transmitXOnRead = m_old.transmitXOnRead;
  messageDirectory = m_endpoint.GetMessageDirectory();
  telnetUser = TelnetLogin::GetUser();
  return true;
}

void CZlt_Config::OnInitDialog() {
  // These two lines make the number and the switch agree, whichever of them says that the code is
  // ignored.
  if (machineNumber == -1) ignoreMachineCode = true;
  if (ignoreMachineCode) machineNumber = -1;
  if (serialPort == kTelnetOnlyPort) {
    serialPort = 0;
    telnet = true;
  }
  unicodeIO = m_endpoint.IsUnicodeIO();
  ZltPortSettings settings;
  m_com1 = ZltLink::GetPortSettings(1, &settings);
  m_com2 = ZltLink::GetPortSettings(2, &settings);
  // The dialog opens in its short form.
  OnDiagnostics();
}

void CZlt_Config::OnIgnoreMachineCode() {
  if (ignoreMachineCode) machineNumber = -1;
}

// The field starts as true, so the call from OnInitDialog turns it to false.
void CZlt_Config::OnDiagnostics() { diagnostics = !diagnostics; }

bool CZlt_Config::IsSerialChoiceEnabled(int choice) const {
  switch (choice) {
    case 1: return m_com1;
    case 2: return m_com2;
    case 3: return m_com1 && m_com2;
  }
  return true;
}

std::string CZlt_Config::Validate() const {
  if (machineNumber < -1 || machineNumber > 100) return "Please enter an integer between -1 and 100.";
  return {};
}

bool CZlt_Config::OnZltConfiguration() {
  if (m_key == nullptr) return false;
  // This write comes first: if it fails, neither the endpoint nor the link has been touched.
  if (RegSetDword(m_key, "SerialPort", DWORD(serialPort)) != LONG(ERROR_SUCCESS)) return false;
  RegSetDword(m_key, "RecallKeysComPort", DWORD(recallKeysPort));
  RegSetDword(m_key, "RecallKeys", recallKeys ? 1 : 0);
  RegSetDword(m_key, "MachineCode", DWORD(machineNumber));
  m_endpoint.SetRecallKeysPort(recallKeysPort);
  m_endpoint.SetRecallKeys(recallKeys ? 1 : 0);
  m_endpoint.SetMachineNumber(machineNumber);
  RegSetDword(m_key, "EnableTelnet", telnet ? 1 : 0);
  RegSetDword(m_key, "Unicode I/O", unicodeIO ? 1 : 0);
  RegSetDword(m_key, "Transmit X On Read", transmitXOnRead ? 1 : 0);
  RegSetDword(m_key, "Support Embedded Commands", embeddedCommands ? 1 : 0);
  m_endpoint.SetUnicodeIO(unicodeIO);
  m_endpoint.SetTransmitXOnRead(transmitXOnRead);
  m_endpoint.SetSupportEmbeddedCommands(embeddedCommands);
  if (!newTelnetPassword.empty()) {
    TelnetLogin::Set(telnetUser, newTelnetPassword);
    // Overwritten first, because clear alone resets the length and leaves the characters in the
    // buffer.
    newTelnetPassword.assign(newTelnetPassword.size(), '\0');
    newTelnetPassword.clear();
  }
  if (serialPort == 0 && !telnet) {
    m_link.Close();
    m_endpoint.SetConnected(false);
    return true;
  }
  // Only these four values decide whether to reopen; a new machine number alone leaves a live
  // connection up.
  const bool same = serialPort == m_old.serialPort && (recallKeys ? 1 : 0) == m_old.recallKeys &&
                    recallKeysPort == m_old.recallKeysPort && telnet == m_old.telnet;
  if (same && m_endpoint.IsConnected()) return true;
  bool connected = m_link.Open(serialPort, telnet);
  if (serialPort != 0 && !connected)
    AskUser(m_endpoint.GetLinkStatusText(), "Cannot initialize port!", unsigned(MB_OK) | MB_ICONWARNING);
  m_endpoint.SetConnected(connected);
  return true;
}

void CZlt_Config::CloseKey() {
  // Setting the key to null makes a second call harmless and makes OnZltConfiguration refuse.
  if (m_key != nullptr) RegCloseKey(m_key);
  m_key = nullptr;
}

// The dialog runs even when Fill fails; OK then stores nothing, because the key is null. An empty
// runDialog counts as cancel, and the host is told in either case.
bool OnZltSettings(CZltCmdProcess& endpoint, ZltLink& link, const std::function<bool(CZlt_Config&)>& runDialog) {
  CZlt_Config dialog(endpoint, link);
  dialog.Fill();
  dialog.OnInitDialog();
  const bool ok = runDialog && runDialog(dialog);
  if (ok) dialog.OnZltConfiguration();
  dialog.CloseKey();
  if (IZltHost* host = endpoint.GetHost()) host->LinkStatusChanged();
  return ok;
}

}  // namespace kesto
