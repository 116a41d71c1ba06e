#pragma once
// The program's GPI wiring: the board families board discovery asks for (Tarq boards through the Zirn
// board library; no AJA or Mako boards until their back-ends exist) with the main frame's GPI manager,
// and what that manager asks of the program (the main frame, the active document's channels, logging, the wait dialog's view).
//
// The manager is made during board discovery of the first document and kept by the main frame.
// Until the board control panel exists, the main frame stands for it, so the generic GPIO control's
// banks are found whenever there is a main frame.

#include "boards/zirn/ZirnBoardDiscovery.h"
#include "control/GpiManagerHost.h"
#include "playout/BoardDiscovery.h"

namespace kesto {

class ProgramCanvasViewHost;

class ProgramGpiHost : public IGpiManagerHost {
public:
  explicit ProgramGpiHost(ProgramCanvasViewHost& documents) : m_documents(documents) {}

  ReceiverId GetMainFrame() const override;
  bool HasZirnPanel() const override;
  bool HasChannelManager() const override;
  bool IsLogging() const override;
  void WriteLog(const std::string& text, const std::string& category, int level) override;
  CSceneElements* FindSceneByIndex(int32_t channel, int32_t sceneIndex) override;
  int RunWaitDialog(CDialogWaitForSabrGpio& dialog) override;
  bool ClockElementInScene(void* element) override;
  void RunGPIAction(int action, void* element) override;

private:
  ProgramCanvasViewHost& m_documents;
};

// The Tarq family comes from the Zirn board library; the GPI manager is the main frame's.
class ProgramBoardHost : public CZirnBoardDiscovery {
public:
  explicit ProgramBoardHost(ProgramCanvasViewHost& documents) : m_gpiHost(documents) {}

  bool HasGpiManager() override;
  bool CreateGpiManager(int32_t boardCount) override;

private:
  ProgramGpiHost m_gpiHost;
};

}  // namespace kesto
