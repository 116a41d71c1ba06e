/*
 * Carries GPI traffic both ways between the board library and the GPI manager. Outputs go through
 * a TarqGpiLines object, which passes command text to the channel's board interface. Inputs arrive
 * in OnBoardInput, a plain callback without context, so RegisterGPIOCallBack leaves window and
 * message in a static table where the callback finds them. That table is used from the library's
 * thread as well, so its lock is held for each access.
 */
#include "app/ui/ProgramGpiBoards.h"

#include <mutex>
#include <set>
#include <utility>

#include "app/ui/ProgramHosts.h"
#include "boards/zirn/FrameBufferTarq.h"
#include "boards/zirn/ZirnInterface.h"
#include "boards/zirn/ZirnLibrary.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBufferMgr.h"

namespace kesto {
namespace {

constexpr int32_t kBoardGpiLines = 16;

// The boards' input registrations: the library's callback carries no context of ours.
struct Target {
  ReceiverId window = 0;
  UINT message = 0;
};
// The lock guards both members. The inner map is sorted by GPI number, and OnBoardInput relies on
// that order.
struct Registrations {
  std::mutex lock;
  std::map<int32_t, std::map<int32_t, Target>> boards;  // board index -> GPI number -> target
  std::set<int32_t> withCallback;
};

Registrations& Table() {
  static Registrations table;
  return table;
}

// From the board library, on its thread: the line's message goes to the manager's queue.
void OnBoardInput(int board, int gpi, int state) {
  // The input number is a position in the sorted registrations, not a key. With numbers 4, 7 and 9
  // registered, input 1 finds the target of 7, and input 3 is dropped because only three entries
  // exist.
  Target target;
  {
    Registrations& table = Table();
    std::lock_guard guard(table.lock);
    auto found = table.boards.find(board);
    if (found == table.boards.end() || gpi < 0 || gpi >= int(found->second.size())) return;
    target = std::next(found->second.begin(), gpi)->second;
  }
  // The target was copied under the lock, so posting happens after its release. The message
  // carries the input position and the state as the library gave them.
  if (target.window != 0) PostMessage(target.window, target.message, WPARAM(gpi), LPARAM(state));
}

// Holds the channel weakly, so a cached line object does not keep a closed channel alive.
class TarqGpiLines : public IGpiBoardLines {
public:
  TarqGpiLines(const std::shared_ptr<CFrameBuffer>& channel, int32_t board, int32_t lines)
      : m_channel(channel), m_board(board), m_lines(lines) {}
  int32_t GetBoardIndex() const override { return m_board; }
  int32_t GetBoardOrdinal() const override { return m_board; }
  int32_t GetGPICount() const override { return m_lines; }
  bool SendCommand(const std::string& command) override {
    // The shared pointer keeps the channel alive for the length of the command; once the channel
    // is gone the cast gives null and the result is false.
    std::shared_ptr<CFrameBuffer> channel = m_channel.lock();
    auto* tarq = dynamic_cast<CFrameBufferTarq*>(channel.get());
    CZirnInterface* zirn = tarq != nullptr ? tarq->GetZirnInterface() : nullptr;
    return zirn != nullptr && zirn->SendCommand(command);
  }

private:
  std::weak_ptr<CFrameBuffer> m_channel;
  int32_t m_board;
  int32_t m_lines;
};

// Gives 16 lines for the three listed board types and 0 for others, also when the library is not
// loaded or lacks the type query.
int32_t BoardGpiLines(int32_t board) {
  if (!IsZirnLibraryLoaded() || !Zirn().DGetZIRNType) return 0;
  const int type = Zirn().DGetZIRNType(board);
  return type == 0x800 || type == 0x900 || type == 0x950 ? kBoardGpiLines : 0;
}

}  // namespace

// The table is shared, so this removes the callbacks and targets of all boards, whichever object
// registered them.
ProgramGpiBoards::~ProgramGpiBoards() {
  Registrations& table = Table();
  std::lock_guard guard(table.lock);
  if (IsZirnLibraryLoaded() && Zirn().DRegisterGPIOCallBack)
    for (int32_t board : table.withCallback) Zirn().DRegisterGPIOCallBack(board, nullptr);
  table.boards.clear();
  table.withCallback.clear();
}

int32_t ProgramGpiBoards::GetBoardCount() const {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  return channels != nullptr ? channels->GetBoardCount() : 0;
}

IGpiBoardLines* ProgramGpiBoards::GetChannelLines(int32_t channel) {
  CTimelineDoc* document = m_documents.GetActiveSceneDoc();
  CFrameBufferMgr* channels = document != nullptr ? document->GetChannelManager() : nullptr;
  CFrameBufferMgr::ChannelPtr output = channels != nullptr ? channels->GetChannel(channel) : nullptr;
  auto* tarq = dynamic_cast<CFrameBufferTarq*>(output.get());
  if (tarq == nullptr || tarq->GetZirnInterface() == nullptr) return nullptr;
  // Made on the first request for a channel and owned by m_lines, so callers must not delete the
  // returned pointer.
  std::unique_ptr<IGpiBoardLines>& lines = m_lines[tarq];
  if (!lines) {
    const int32_t board = tarq->GetBoardIndex();
    lines = std::make_unique<TarqGpiLines>(output, board, BoardGpiLines(board));
  }
  return lines.get();
}

bool ProgramGpiBoards::HasRegistrationEntry() const {
  return IsZirnLibraryLoaded() && Zirn().DRegisterGPIOCallBack != nullptr;
}

bool ProgramGpiBoards::RegisterGPIOCallBack(int32_t boardIndex, ReceiverId window, UINT message, int32_t number,
                                            int32_t) {
  if (!HasRegistrationEntry() || boardIndex < 0) return false;
  Registrations& table = Table();
  std::lock_guard guard(table.lock);
  // Stored before the callback is installed, so an input that fires at once already has its
  // target. Registering the same number again replaces the target.
  table.boards[boardIndex][number] = Target{window, message};
  if (table.withCallback.count(boardIndex) != 0) return true;
  // After a failure the board stays out of withCallback, so its next registration tries to install
  // the callback again.
  if (Zirn().DRegisterGPIOCallBack(boardIndex, &OnBoardInput) == 0) return false;
  table.withCallback.insert(boardIndex);
  return true;
}

}  // namespace kesto
