#pragma once
// The "Message Status" bar: one row per output channel with its label, the message on its preview
// (canvas) side and the message on its output. Rows follow the channel manager's channels; a
// channel's status update writes one cell. Qt-free: the bar's window (document/ui) shows the rows.
//
// Threads: the bar lives on the user-interface thread. Other threads reach it only through
// PostChannelStatusToBar, which hands the channel number and code to the bar's poster; the channel is
// looked up by number again on the user-interface thread, so a channel gone by then changes nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kesto {

class CFrameBuffer;
class CFrameBufferMgr;

struct MsgStatusRow {
  std::string label, preview, output;
};

class IMsgStatusHost {
public:
  virtual ~IMsgStatusHost() = default;
  // The rows changed (all of them after a refresh, one cell after an update).
  virtual void RowsChanged() {}
};

class CMsgStatusDlgBar {
public:
  static constexpr int32_t kCommandId = 41112;
  static constexpr int32_t kMsgChannelStatus = 1611;
  static constexpr const char* kTitle = "Message Status";
  static constexpr const char* kCleared = "<Cleared>";
  static constexpr const char* kNone = "<None>";
  // Status codes: 0 the preview side's message, 1 the output's, 2 the output was cleared.
  enum Code { CodePreview = 0, CodeOutput = 1, CodeCleared = 2 };

  explicit CMsgStatusDlgBar(IMsgStatusHost* host = nullptr, CFrameBufferMgr* manager = nullptr);
  ~CMsgStatusDlgBar();
  CMsgStatusDlgBar(const CMsgStatusDlgBar&) = delete;
  CMsgStatusDlgBar& operator=(const CMsgStatusDlgBar&) = delete;

  // Sets up the columns; refreshes when a manager is stored already.
  bool OnInitDialog();
  void Refresh(CFrameBufferMgr* manager);
  bool UpdateChannel(const CFrameBuffer* channel, int32_t code);
  // Message 1611: the channel of that number, looked up in the stored manager.
  bool OnChannelStatus(int32_t number, int32_t code);

  const std::vector<MsgStatusRow>& Rows() const { return m_rows; }
  CFrameBufferMgr* GetManager() const { return m_manager; }
  // The column headings and the sample texts whose widths size the first two columns.
  static std::vector<std::string> Headings() { return {"FB", "Preview", "Output"}; }
  static std::vector<std::string> ColumnSamples() { return {"FB1 (SD)", "00000000"}; }

private:
  IMsgStatusHost* m_host;
  IMsgStatusHost m_noHost;
  CFrameBufferMgr* m_manager;
  std::vector<MsgStatusRow> m_rows;
};

// The program's bar: installed by its window, with the poster that brings a status to the
// user-interface thread. Safe from any thread; without a bar nothing happens.
void SetMessageStatusPoster(std::function<void(int32_t channel, int32_t code)> poster);
void PostChannelStatusToBar(int32_t channel, int32_t code);
// The refresh the main frame asks for (channels made, boards found, hardware changed).
void SetMessageStatusRefresher(std::function<void()> refresher);
void RefreshMessageStatusBar();

}  // namespace kesto
