#pragma once
// The scene document's place in the command chain: the edit commands (undo and redo with their
// history lists, group, ungroup, delete, copy, cut, paste) and their update rules, run on the document
// the program has open.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/CommandTarget.h"

namespace kesto {

class CTimelineDoc;
class CUndoList;

namespace doccmd {
constexpr UINT kUndo = 57643;
constexpr UINT kRedo = 57644;
constexpr UINT kUndoList = 32943;
constexpr UINT kRedoList = 32944;
constexpr UINT kGroup = 32872;
constexpr UINT kUngroup = 32877;
constexpr UINT kDelete = 32854;
constexpr UINT kDeleteObjects = 616;
constexpr UINT kCopy = 57634;
constexpr UINT kCut = 57635;
constexpr UINT kPaste = 32853;
constexpr UINT kPasteInPlace = 33149;
constexpr UINT kPasteUnicodeText = 33491;
constexpr UINT kPasteUnicodeKey = 33508;
constexpr UINT kErase = 32773;
constexpr UINT kDeleteTemplatesLeaveText = 33503;
constexpr UINT kKeyFrameAll = 33245;
constexpr UINT kKeyFrameSelected = 33246;
constexpr UINT kReverseKeyFrames = 33123;
constexpr UINT kNextChannel = 33122;
constexpr UINT kSwapOutputs = 1659;
constexpr UINT kCopyToNextChannel = 33127;
constexpr UINT kPreviewChannelFirst = 3400, kPreviewChannelLast = 3403;
constexpr UINT kEditChannelFirst = 40055, kEditChannelLast = 40058;
constexpr UINT kNextFrameBuffer = 41133;
constexpr UINT kEraseAllOutputs = 33271;
constexpr UINT kEraseActiveOutput = 41147;
constexpr UINT kStepForward = 32976;
constexpr UINT kStepBackward = 32977;
constexpr UINT kGoToBeginning = 32910;
constexpr UINT kGoToEnd = 32908;
constexpr UINT kFileSave = 57603;
constexpr UINT kFileClose = 57602;
}  // namespace doccmd

class CTimelineDocCommands : public CCmdTarget {
public:
  // Shows the history of the list (undo or redo side) and returns the number of steps chosen; 0 for
  // cancel.
  using HistoryChooser = std::function<int32_t(CUndoList& list, bool undoMode)>;

  explicit CTimelineDocCommands(std::function<CTimelineDoc*()> document);

  void SetHistoryChooser(HistoryChooser chooser) { m_chooser = std::move(chooser); }
  // The erase dialog: starts with the given scope and flags, returns false for cancel and the choice in
  // them otherwise.
  using EraseChooser = std::function<bool(int32_t& scope, int32_t& flags, bool textWindowCurrent)>;
  void SetEraseChooser(EraseChooser chooser) { m_eraseChooser = std::move(chooser); }
  void OnErase();
  // The swap dialog: the candidate channel numbers in, the chosen number or a negative one out.
  using SwapChooser = std::function<int32_t(const std::vector<int32_t>& candidates)>;
  void SetSwapChooser(SwapChooser chooser) { m_swapChooser = std::move(chooser); }
  // True while the program runs as a server without its full window: Ctrl never opens a list then.
  void SetServerWithoutWindow(std::function<bool()> query) { m_serverWithoutWindow = std::move(query); }

  bool OnCmdMsg(UINT id, int code, CCmdUI* cmd) override;

  // One step, or the history list when Ctrl is held without the Z (Y) key.
  void OnUndo(bool undo);
  // The history list; after OK the chosen number of steps.
  void OnHistoryList(bool undo);

private:
  void Step(CTimelineDoc& doc, bool undo);
  void SelectChannel(int32_t number, UINT echo);

  std::function<CTimelineDoc*()> m_document;
  HistoryChooser m_chooser;
  EraseChooser m_eraseChooser;
  SwapChooser m_swapChooser;
  std::function<bool()> m_serverWithoutWindow;
};

}  // namespace kesto
