#pragma once
// The GPI lines of the Tarq board channels for the GPI manager: each board channel of the active scene
// document with GPI lines (F32, F64, F64A: 16; the FSQ none) becomes a device, its outputs are written as
// board commands, and its inputs come from the Zirn board library: one callback a board, which hands each
// input that fires to the manager's window as the message registered for that line.

#include <map>
#include <memory>

#include "control/GpiBoardLines.h"

namespace kesto {

class CFrameBuffer;
class ProgramCanvasViewHost;

class ProgramGpiBoards : public IGpiBoardSource {
public:
  explicit ProgramGpiBoards(ProgramCanvasViewHost& documents) : m_documents(documents) {}
  ~ProgramGpiBoards() override;

  int32_t GetBoardCount() const override;
  IGpiBoardLines* GetChannelLines(int32_t channel) override;
  bool HasRegistrationEntry() const override;
  // The n-th registration of a board (by GPI number) is its line n; the board's callback is set once.
  bool RegisterGPIOCallBack(int32_t boardIndex, ReceiverId window, UINT message, int32_t number,
                            int32_t reserved) override;

private:
  ProgramCanvasViewHost& m_documents;
  std::map<const CFrameBuffer*, std::unique_ptr<IGpiBoardLines>> m_lines;
};

}  // namespace kesto
