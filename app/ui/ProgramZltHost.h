#pragma once
// The program's side of the Zeltrin endpoint: status texts to the main window's bar, status events to
// plug-ins and automation, log lines to the application's logger, the messages folder of the main
// frame; the "&Zeltrin" command with its settings dialog and status-bar pane 59143 showing the link.
// Start-up opens the link (after the endpoint takes the messages folder) and exit closes it.
#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QLabel;

#include "automation/AutomationHost.h"
#include "control/ZltCmdProcess.h"
#include "control/ZltRequests.h"
#include "control/ZltWaitMsgDialog.h"

namespace kesto {

class MainWindow;

// The automation root's "ZltCommand" runs its line on the process's endpoint, which itself turns Unicode
// I/O off and counts the link as connected for the call; the switches are only kept for the root.
class ProgramZltAutomation : public IZeltrinEndpoint {
public:
  bool GetUnicodeIO() const override { return GetZltCmdProcess().IsUnicodeIO(); }
  void SetUnicodeIO(bool on) override { GetZltCmdProcess().SetUnicodeIO(on); }
  bool GetConnectionsOpen() const override { return m_open; }
  void SetConnectionsOpen(bool open) override { m_open = open; }
  int32_t ExecuteCommand(const std::string& line, int32_t, bool) override { return GetZltCmdProcess().ZltCommand(line); }

private:
  bool m_open = true;
};

class ProgramZltHost : public QObject, public IZltHost {
  Q_OBJECT
public:
  explicit ProgramZltHost(MainWindow* window);
  ~ProgramZltHost() override;

  void FireKestoStatus(int kind, const std::string& text) override;
  bool IsLogging() const override;
  void WriteLog(const std::string& text, const char* category, int level) override;
  void WriteWarning(const std::string& text, const char* category) override;
  void ShowStatusText(const std::string& text) override;
  std::string GetMessagesDirectory() override;
  void LinkStatusChanged() override;
  ReceiverId GetMainWindow() override;
  bool HasCanvasView() override;
  bool IsZirnPanelChannel(int32_t number) override;
  // Some channel's board is live (the squeeze channels 11-30 are served then).
  bool AnyBoardChannel() override;
  // The pending end triggers of the channel's scenes fire (V 5 15, the keypad's 'A').
  void FireChannelEndTriggers(int32_t channel) override;
  // The process-wide suppression of warning boxes, on for the whole of a Y key command.
  void SetSuppressWarnings(bool on) override;
  bool HasChannelManager() override;
  std::optional<Channel> GetChannel(int32_t number) override;
  int32_t GetCurrentChannel() override;
  int32_t GetHighestChannel() override;
  bool WaitUntilPlayed(int32_t channel) override;
  void FinishZltWait() override { m_waitDialog.Finish(); }
  void* FindSceneNode(const std::string& scene, const std::string& node) override;
  // The canvas's translation mode; the layout is the input method's ("00000409" for US English, else
  // its xkb name), and a character's key is looked up in that layout's keymap.
  bool IsKeyboardTranslationOn() override;
  std::string GetKeyboardLayoutName() override;
  bool CharToKeyStrokes(char16_t character, uint32_t* strokes) override;

  // Command 33147.
  void OnZltSettings();
  QAction* SettingsCommand() const { return m_command; }
  QLabel* StatusPane() const { return m_pane; }

private:
  void UpdatePane();
  void InstallFrameServices();
  // The main frame's side of template data: the texts of the message read go into the template's
  // fields; fields left empty are asked for on the Zeltrin line when the read came from there.
  bool ApplyTemplateData();
  void RequestExternalTexts(const std::string& dataPath);
  // Message 1146.
  LRESULT OnExternalUpdate(ExternalUpdateText& update);
  // Runs `work` on the hub's thread (the channels belong to it) and waits for it.
  void OnHub(const std::function<void()>& work);

  MainWindow* m_window;
  ProgramZltAutomation m_automation;
  QAction* m_command = nullptr;
  QLabel* m_pane = nullptr;
  ReceiverId m_receiver = 0;
  CZltWaitMsgDialog m_waitDialog;
  std::unique_ptr<IZltWaitView> m_waitView;
};

}  // namespace kesto
