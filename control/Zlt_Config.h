#pragma once
// The Zeltrin settings dialog's model (command 33147 "&Zeltrin"): the values its controls show, its
// enabling rules, and what OK stores and reopens. The Qt dialog in ui/ only shows it.
#include <functional>
#include <string>

#include "control/ZltSettings.h"

namespace kesto {

class CZltCmdProcess;
class ZltLink;

constexpr int kZltSettingsCommand = 33147;
constexpr int kZltStatusPane = 59143;

class CZlt_Config {
public:
  // The controls' data.
  int serialPort = 0;  // 0 none, 1 first, 2 second, 3 both
  bool ignoreMachineCode = true;
  int machineNumber = -1;
  bool recallKeys = false;
  int recallKeysPort = 1;
  bool telnet = false;
  bool unicodeIO = false;
  bool embeddedCommands = true;
  bool transmitXOnRead = false;
  std::string messageDirectory;
  bool diagnostics = true;
  std::string receivedAt, lastReceived, sentAt, lastSent;
  // The telnet login: a new password replaces the stored hash; left empty, the stored one stays.
  std::string telnetUser;
  std::string newTelnetPassword;

  CZlt_Config(CZltCmdProcess& endpoint, ZltLink& link);

  // The main frame's filling: diagnostics, then the stored settings (the key stays open for OK).
  bool Fill();
  void OnInitDialog();
  void OnIgnoreMachineCode();
  void OnDiagnostics();

  // Enabling of the controls.
  bool IsSerialChoiceEnabled(int choice) const;
  bool IsMachineNumberEnabled() const { return !ignoreMachineCode; }
  // Empty when the values can be stored, else the text to show.
  std::string Validate() const;
  // After OK: stores the values, gives them to the endpoint and reopens the connections.
  bool OnZltConfiguration();
  void CloseKey();

  const ZltSettings& OldRecord() const { return m_old; }

private:
  CZltCmdProcess& m_endpoint;
  ZltLink& m_link;
  ZltSettings m_old;
  HKEY m_key = nullptr;
  bool m_com1 = false;
  bool m_com2 = false;
};

// Command 33147: fills the dialog, runs it (`runDialog` answers true for OK), stores after OK and
// closes the key. Answers whether OK was chosen.
bool OnZltSettings(CZltCmdProcess& endpoint, ZltLink& link, const std::function<bool(CZlt_Config&)>& runDialog);

}  // namespace kesto
