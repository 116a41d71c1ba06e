/*
 * Binds command ids to actions on the open document and gives part of them rules for their enabled
 * and checked state. The constructor registers everything once, but the document is asked for
 * again at each command or update, so no document pointer is kept between them. OnCmdMsg is the
 * way in and passes messages on to the registered handlers only while a document is open. Undo,
 * redo and the history list all go through Step, which looks after the context around a single
 * step. The dialogs are callbacks set from outside, and a missing one makes its command do less
 * rather than fail.
 */
#include "document/TimelineDocCommands.h"

#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "platform/InputState.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {
constexpr int kKeyZ = 'Z';
constexpr int kKeyY = 'Y';
}  // namespace

// The handlers registered here capture this, so the object has to stay at its address for as long
// as they can be called.
CTimelineDocCommands::CTimelineDocCommands(std::function<CTimelineDoc*()> document)
    : m_document(std::move(document)) {
  // Turns an action on a document into a command handler. The action is copied into the returned
  // lambda, so it outlives this local helper, and it is skipped when no document is open.
  auto with = [this](auto action) {
    return [this, action](UINT) {
      if (CTimelineDoc* doc = m_document ? m_document() : nullptr) action(*doc);
    };
  };
  OnCommand(doccmd::kUndo, [this](UINT) { OnUndo(true); });
  OnCommand(doccmd::kRedo, [this](UINT) { OnUndo(false); });
  OnCommand(doccmd::kUndoList, [this](UINT) { OnHistoryList(true); });
  OnCommand(doccmd::kRedoList, [this](UINT) { OnHistoryList(false); });
  OnCommand(doccmd::kErase, [this](UINT) { OnErase(); });
  OnCommand(doccmd::kFileSave, with([](CTimelineDoc& doc) { doc.OnFileSave(); }));
  OnCommand(doccmd::kFileClose, with([](CTimelineDoc& doc) { doc.OnFileClose(); }));
  OnCommand(doccmd::kDeleteTemplatesLeaveText, with([](CTimelineDoc& doc) { doc.LeaveTemplateText(); }));
  OnCommand(doccmd::kGroup, with([](CTimelineDoc& doc) { doc.OnGroup(); }));
  OnCommand(doccmd::kUngroup, with([](CTimelineDoc& doc) { doc.OnUngroup(); }));
  OnCommand(doccmd::kDelete, with([](CTimelineDoc& doc) { doc.OnEditDelete(); }));
  OnCommand(doccmd::kDeleteObjects, with([](CTimelineDoc& doc) { doc.OnDeleteObjects(); }));
  OnCommand(doccmd::kCopy, with([](CTimelineDoc& doc) { doc.OnEditCopy(); }));
  OnCommand(doccmd::kCut, with([](CTimelineDoc& doc) { doc.OnEditCut(); }));
  // The first flag of PasteSelection asks for pasting in place, the second for Unicode text, as
  // the two commands below show. The plain paste also records itself as a macro command here.
  OnCommand(doccmd::kPaste, with([](CTimelineDoc& doc) {
    doc.PasteSelection(false, false);
    if (ITimelineCanvas* canvas = doc.GetCanvas()) canvas->RecordMacroCommand(doccmd::kPaste);
  }));
  OnCommand(doccmd::kPasteInPlace, with([](CTimelineDoc& doc) { doc.PasteSelection(true, false); }));
  OnCommand(doccmd::kPasteUnicodeText, with([](CTimelineDoc& doc) { doc.PasteSelection(false, true); }));
  OnCommand(doccmd::kPasteUnicodeKey, [](UINT) {});
  OnCommand(doccmd::kEraseAllOutputs, with([](CTimelineDoc& doc) { doc.EraseAllOutputs(); }));
  OnCommand(doccmd::kEraseActiveOutput, with([](CTimelineDoc& doc) { doc.EraseActiveOutput(); }));
  OnCommand(doccmd::kNextFrameBuffer, with([](CTimelineDoc& doc) { doc.OnNextFrameBuffer(); }));
  // One handler serves four ids. Each lambda captures its own id by value, and OnTimePosition
  // tells the moves apart by it.
  for (UINT id : {doccmd::kStepForward, doccmd::kStepBackward, doccmd::kGoToBeginning, doccmd::kGoToEnd})
    OnCommand(id, with([id](CTimelineDoc& doc) { doc.OnTimePosition(id); }));

  OnCommand(doccmd::kKeyFrameAll, with([](CTimelineDoc& doc) { doc.KeyFrameObjects(false); }));
  OnCommand(doccmd::kKeyFrameSelected, with([](CTimelineDoc& doc) { doc.KeyFrameObjects(true); }));
  OnCommand(doccmd::kReverseKeyFrames, with([](CTimelineDoc& doc) { doc.ReverseSelectedKeyFrames(); }));
  OnCommand(doccmd::kNextChannel, with([](CTimelineDoc& doc) { doc.OnNextChannel(); }));
  // Captures this instead of the chooser, because m_swapChooser is still empty during construction
  // and is read only when the command runs.
  OnCommand(doccmd::kSwapOutputs, with([this](CTimelineDoc& doc) { doc.OnSwapOutputs(m_swapChooser); }));
  OnCommand(doccmd::kCopyToNextChannel, with([](CTimelineDoc& doc) { doc.OnCopyToNextChannel(); }));
  // The offset in the range gives the channel number, so 3400 selects channel 1 and 3403 channel
  // 4. The id itself is what the macro records.
  OnCommandRange(doccmd::kPreviewChannelFirst, doccmd::kPreviewChannelLast, [this](UINT id) {
    SelectChannel(int32_t(id - doccmd::kPreviewChannelFirst) + 1, id);
  });
  // The edit ids select channels in the same way but are recorded as the matching preview id:
  // 40057 selects channel 3 and records 3402. Both ranges have to stay equally long for this to
  // hold.
  OnCommandRange(doccmd::kEditChannelFirst, doccmd::kEditChannelLast, [this](UINT id) {
    SelectChannel(int32_t(id - doccmd::kEditChannelFirst) + 1, doccmd::kPreviewChannelFirst + (id - doccmd::kEditChannelFirst));
  });

  // Without a document the item is disabled and the rule is not run, so the rules can take the
  // document by reference.
  auto update = [this](auto rule) {
    return [this, rule](CCmdUI* cmd) {
      CTimelineDoc* doc = m_document ? m_document() : nullptr;
      if (!doc) return cmd->Enable(false);
      rule(*doc, cmd);
    };
  };
  auto canUndo = update([](CTimelineDoc& doc, CCmdUI* cmd) { cmd->Enable(doc.GetUndoList()->CanUndo()); });
  auto canRedo = update([](CTimelineDoc& doc, CCmdUI* cmd) { cmd->Enable(doc.GetUndoList()->CanRedo()); });
  OnUpdate(doccmd::kUndo, canUndo);
  OnUpdate(doccmd::kUndoList, canUndo);
  OnUpdate(doccmd::kRedo, canRedo);
  OnUpdate(doccmd::kRedoList, canRedo);
  auto deletable = update([](CTimelineDoc& doc, CCmdUI* cmd) { doc.OnUpdateDeletable(cmd); });
  for (UINT id : {doccmd::kCopy, doccmd::kCut, doccmd::kDelete, doccmd::kDeleteObjects}) OnUpdate(id, deletable);
  auto paste = update([](CTimelineDoc& doc, CCmdUI* cmd) { doc.OnUpdatePaste(cmd); });
  OnUpdate(doccmd::kPaste, paste);
  OnUpdate(doccmd::kPasteInPlace, paste);
  auto unicode = update([](CTimelineDoc& doc, CCmdUI* cmd) { cmd->Enable(doc.CanPasteUnicodeText()); });
  OnUpdate(doccmd::kPasteUnicodeText, unicode);
  OnUpdate(doccmd::kPasteUnicodeKey, unicode);
  OnUpdate(doccmd::kGroup, update([](CTimelineDoc& doc, CCmdUI* cmd) { cmd->Enable(doc.CanGroup()); }));
  OnUpdate(doccmd::kUngroup, update([](CTimelineDoc& doc, CCmdUI* cmd) { cmd->Enable(doc.CanUngroup()); }));
  auto outputs = update([](CTimelineDoc& doc, CCmdUI* cmd) {
    // Every channel kind can be erased; the board control panel is no condition.
    cmd->Enable(doc.GetCanvas() != nullptr);
  });
  OnUpdate(doccmd::kEraseAllOutputs, outputs);
  OnUpdate(doccmd::kEraseActiveOutput, outputs);
  OnUpdate(doccmd::kNextChannel, update([](CTimelineDoc& doc, CCmdUI* cmd) {
    CFrameBufferMgr* channels = doc.GetChannelManager();
    cmd->Enable(channels && channels->GetBoardCount() > 1);
  }));
  OnUpdate(doccmd::kSwapOutputs, update([](CTimelineDoc& doc, CCmdUI* cmd) { cmd->Enable(doc.CanSwapOutputs()); }));
  OnUpdate(doccmd::kCopyToNextChannel,
           update([](CTimelineDoc& doc, CCmdUI* cmd) { cmd->Enable(doc.CanCopyToNextChannel()); }));
  // Builds the rule for a whole range from its first id. The number comes from cmd->id at update
  // time, so one rule serves each item of the range.
  auto channelState = [update](UINT first) {
    return update([first](CTimelineDoc& doc, CCmdUI* cmd) {
      CFrameBufferMgr* channels = doc.GetChannelManager();
      CFrameBuffer* current = doc.GetCurrentChannel();
      const int32_t number = int32_t(cmd->id - first) + 1;
      ITimelineCanvas* canvas = doc.GetCanvas();
      // One of three is enough: the current channel has a board, the manager holds a board
      // context, or the canvas has one. Without a current channel the items are disabled.
      const bool board = current && (current->GetBoardIndex() >= 0 || channels->GetCurrentBoardContext() ||
                                     (canvas && canvas->HasBoardContext()));
      cmd->Enable(channels && number <= channels->GetHighestChannelNumber() && board);
      // The check mark does not depend on the enabled state. Without a channel manager the current
      // number is 0, which matches no item because the numbers start at 1.
      cmd->SetCheck(doc.GetCurrentChannelNumber() == number ? 1 : 0);
    });
  };
  OnUpdateRange(doccmd::kPreviewChannelFirst, doccmd::kPreviewChannelLast, channelState(doccmd::kPreviewChannelFirst));
  OnUpdateRange(doccmd::kEditChannelFirst, doccmd::kEditChannelLast, channelState(doccmd::kEditChannelFirst));
}

bool CTimelineDocCommands::OnCmdMsg(UINT id, int code, CCmdUI* cmd) {
  // Without a document the commands fall through to the frames.
  if (!m_document || !m_document()) return false;
  return DispatchOwn(id, code, cmd);
}

// Looks for the document again although OnCmdMsg has done so, since this method is public and can
// be called directly.
void CTimelineDocCommands::OnUndo(bool undo) {
  CTimelineDoc* doc = m_document ? m_document() : nullptr;
  if (!doc) return;
  const bool serverOnly = m_serverWithoutWindow && m_serverWithoutWindow();
  // Ctrl+Z has both keys down and makes one step, as does a click without Ctrl. A click with Ctrl
  // held finds the Z key up and opens the list. For redo the Y key takes that part.
  const bool single = !IsKeyDown(VK_CONTROL) || IsKeyDown(undo ? kKeyZ : kKeyY) || serverOnly;
  if (!single) return OnHistoryList(undo);
  Step(*doc, undo);
  CSceneGraph* graph = doc->GetSceneGraph();
  CNode* current = doc->GetCurrentNode(nullptr);
  // The step may have taken the current node out of the graph. If it is still there a redraw is
  // enough; otherwise the views are told to select the last node, so that they do not stay on one
  // that is gone.
  if (graph && current && graph->ContainsNode(current)) {
    if (ITimelineCanvas* canvas = doc->GetCanvas()) canvas->InvalidateView();
  } else if (graph) {
    doc->NotifyViews(nullptr, kHintSelectNode, graph->GetLastNode());
  }
}

void CTimelineDocCommands::OnHistoryList(bool undo) {
  CTimelineDoc* doc = m_document ? m_document() : nullptr;
  if (!doc || !m_chooser) return;
  // A cancel gives 0 steps, so the loop does not run and only the view is redrawn. Each step
  // prepares and restores the context for itself.
  const int32_t steps = m_chooser(*doc->GetUndoList(), undo);
  for (int32_t i = 0; i < steps; ++i) Step(*doc, undo);
  if (ITimelineCanvas* canvas = doc->GetCanvas()) canvas->InvalidateView();
}

void CTimelineDocCommands::OnErase() {
  CTimelineDoc* doc = m_document ? m_document() : nullptr;
  if (!doc) return;
  // Done before the dialog, so the swapped state is cleared even when the user then cancels.
  if (CFrameBuffer* channel = doc->GetCurrentChannel()) channel->SetOutputSwapped(false);
  if (!doc->GetCanvas() || !m_eraseChooser) return;
  int32_t scope = doc->GetLastEraseScope();
  int32_t flags = doc->GetLastEraseFlags();
  CNode* current = doc->GetCurrentNode(nullptr);
  const CPrimitive* element = current ? current->GetPrimitive() : nullptr;
  const bool textWindow = element && (element->GetKind() & KindTextWindow) != 0;
  // Scope 0 is kept only while the current element is a text window. If it was the last choice and
  // another element is current, the dialog starts with 2 instead.
  if (!textWindow && scope == 0) scope = 2;
  // The chooser changes scope and flags in place, so the call below gets the user's choice and not
  // the remembered values.
  if (!m_eraseChooser(scope, flags, textWindow)) return;
  doc->EraseByChoice(scope, flags);
}

// The echo is the id recorded in the macro, which can differ from the command that was chosen. It
// is recorded after the switch.
void CTimelineDocCommands::SelectChannel(int32_t number, UINT echo) {
  CTimelineDoc* doc = m_document ? m_document() : nullptr;
  if (!doc) return;
  doc->SetActiveChannel(number, 1);
  if (ITimelineCanvas* canvas = doc->GetCanvas()) canvas->RecordMacroCommand(echo);
}

// The single place where history is moved, used for one step and for many. The context is restored
// only if this call made it, while the host context is released after each step in either case.
void CTimelineDocCommands::Step(CTimelineDoc& doc, bool undo) {
  const bool made = doc.PrepareContext();
  CUndoList& list = *doc.GetUndoList();
  if (undo) list.Undo();
  else list.Redo();
  if (made) doc.RestoreContext();
  doc.Host().ReleaseHostContext();
}

}  // namespace kesto
