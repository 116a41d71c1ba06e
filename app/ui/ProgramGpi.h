#pragma once
// The program's GPI wiring: the board families board discovery asks for (Tarq boards through the Zirn
// board library, AJA boards through the AJA board kit, Mako boards through the Leitch library) with the main frame's GPI manager,
// and what that manager asks of the program (the main frame, the active document's channels, logging, the wait dialog's view).
//
// The manager is made during board discovery of the first document and kept by the main frame.
// Until the board control panel exists, the main frame stands for it, so the generic GPIO control's
// banks are found whenever there is a main frame.

#include "boards/aja/AjaBoardDiscovery.h"
#include "boards/leitch/LeitchBoards.h"
#include "app/ui/ProgramGpiBoards.h"
#include "boards/zirn/ZirnBoardDiscovery.h"
#include "control/GpiManagerHost.h"
#include "playout/BoardDiscovery.h"

namespace kesto {

class ProgramCanvasViewHost;

class ProgramGpiHost : public IGpiManagerHost {
public:
  explicit ProgramGpiHost(ProgramCanvasViewHost& documents) : m_documents(documents), m_boards(documents) {}

  ReceiverId GetMainFrame() const override;
  // The first open playlist window (takes and line moves of the GPI inputs).
  ReceiverId GetPlayListDialog() const override;
  bool HasZirnPanel() const override;
  void SqueezebackTrigger(int number, WPARAM wParam, LPARAM lParam) override;
  bool HasChannelManager() const override;
  // The Tarq board channels' lines and the board library's input registration.
  IGpiBoardSource* GetBoards() override { return &m_boards; }
  bool IsLogging() const override;
  void WriteLog(const std::string& text, const std::string& category, int level) override;
  CSceneElements* FindSceneByIndex(int32_t channel, int32_t sceneIndex) override;
  int RunWaitDialog(CDialogWaitForSabrGpio& dialog) override;
  bool ClockElementInScene(void* element) override;
  void RunGPIAction(int action, void* element) override;

private:
  ProgramCanvasViewHost& m_documents;
  ProgramGpiBoards m_boards;
};

// The Tarq family comes from the Zirn board library, the Mako family from the Leitch library; the GPI
// manager is the main frame's. The Leitch renderers go with the host.
class ProgramBoardHost : public CZirnBoardDiscovery {
public:
  explicit ProgramBoardHost(ProgramCanvasViewHost& documents) : m_gpiHost(documents) {}
  ~ProgramBoardHost() override { ReleaseAllLeitchRenderers(); }

  int32_t GetAjaBoardCount() override { return m_aja.GetAjaBoardCount(); }
  bool QueryAjaBoard(int32_t index, uint32_t* identity) override { return m_aja.QueryAjaBoard(index, identity); }
  int32_t GetMakoBoardCount() override { return m_mako.GetMakoBoardCount(); }
  bool QueryMakoBoard(int32_t index, uint32_t* identity) override { return m_mako.QueryMakoBoard(index, identity); }
  std::string GetMakoVersionText() override { return m_mako.GetMakoVersionText(); }
  void FinishMakoSetup() override { m_mako.FinishMakoSetup(); }

  bool HasGpiManager() override;
  // The use of the slot in the main frame's board set-up ("Hardware Configuration").
  bool GetBoardUseCode(int32_t slot, int32_t* code) override;
  bool CreateGpiManager(int32_t boardCount) override;
  void SerializeChannelResolutions(bool save) override;

private:
  ProgramGpiHost m_gpiHost;
  CLeitchBoardDiscovery m_mako;
  CAjaBoardDiscovery m_aja;
};

}  // namespace kesto
