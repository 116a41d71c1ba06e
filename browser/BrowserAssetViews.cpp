/*
 * Builds the record menu for messages and pictures and carries out the commands chosen from it.
 * Both kinds share one menu builder and one delete helper; what differs is the thumbnail entry and
 * the document calls behind each command. Edits and deletes go to the document, while work on the
 * canvas or in the main window goes through the host's callbacks. Opening a message ends in
 * SendOpenMessage, which posts no reference to the caller's path but hands over a block of its
 * own.
 */
#include "browser/BrowserAssetViews.h"

#include <memory>

#include "browser/BrowserDoc.h"
#include "browser/BrowserRecordCommands.h"
#include "browser/RecordDialogs.h"
#include "platform/MainFrameMessages.h"

namespace kesto {

namespace {

// Both ends are included: 3 to 5 greys three entries.
void GreyPositions(CBrowserPopupMenu& menu, size_t first, size_t last) {
  for (size_t position = first; position <= last; ++position) menu.EnableByPosition(position, false);
}

// The record's lines: the icon grid shows the comments and keywords, the rows and the report also the
// author and the file.
void AddLines(const AssetFileRecord& r, FontMenuSite site, CBrowserPopupMenu& menu) {
  menu.AddSeparator();
  if (site != FontMenuSite::IconList) {
    menu.AddInfoItem("Author", r.author);
    menu.AddInfoItem("File", r.pathAndFile);
  }
  // Comments are cut to their first 20 characters; shorter or empty ones pass whole.
  menu.AddInfoItem("Comments", r.comments.substr(0, 20));
  menu.AddInfoItem("Keywords", KeywordsForDisplay(r.keywords));
}

void BuildAssetMenu(const AssetFileRecord* record, int selected, FontMenuSite site, bool thumbnail,
                    CBrowserPopupMenu& menu) {
  // Emptied first, so the same menu object can be filled again for the next click.
  menu.items.clear();
  menu.AddCommand(kCmdEditRecord, "&Edit...");
  menu.AddCommand(kCmdDeleteRecord, "&Delete");
  menu.AddCommand(kCmdUpdateRecord, "Update");
  if (thumbnail) menu.AddCommand(kCmdUpdateThumbnail, "Update Thumbnail");
  if (record != nullptr) AddLines(*record, site, menu);
  // With none or one selected the menu stays as built. With more, the commands that work on a
  // single record are greyed, while "&Delete" stays, as DeleteRecords takes a whole selection.
  if (selected <= 1) return;
  for (UINT id : {kCmdEditRecord, kCmdUpdateRecord, kCmdUpdateThumbnail}) menu.EnableById(id, false);
  GreyPositions(menu, 3, site == FontMenuSite::IconList ? 5 : 7);
}

// Delete: several selected records go through the multi-delete question, else the current one alone.
void DeleteRecords(CBrowserDoc& doc, int kind, int currentIndex, const std::vector<int>& selected) {
  // The current record wins over a single selected one: selection {4} with current index 7 deletes
  // 7, while {2, 5} deletes both whatever the current one is. Without either, an empty list is
  // passed on.
  std::vector<int> targets = selected;
  if (targets.size() < 2) targets = currentIndex >= 0 ? std::vector<int>{currentIndex} : std::vector<int>{};
  RunRecordCommand(doc, kind, kCmdDeleteRecord, targets);
}

}  // namespace

void BuildMessageMenu(const MessageRecord* record, int selected, FontMenuSite site, CBrowserPopupMenu& menu) {
  BuildAssetMenu(record, selected, site, true, menu);
}

// No "Update Thumbnail" here: RunPictureCommand does not handle that command.
void BuildPictureMenu(const BitmapRecord* record, int selected, FontMenuSite site, CBrowserPopupMenu& menu) {
  BuildAssetMenu(record, selected, site, false, menu);
}

// True means that the command belongs to this kind, not that something was done: without a current
// record "&Edit..." still returns true, so the caller looks no further.
bool RunMessageCommand(CBrowserDoc& doc, UINT command, MessageRecord* current, const std::vector<int>& selected,
                       const AssetCommandHost& host) {
  switch (command) {
    case kCmdEditRecord:
      if (current != nullptr && doc.EditMessageRecord(current)) doc.UpdateMessageRecord(current);
      return true;
    case kCmdDeleteRecord:
      // Deleting works on list indexes, so the current record is looked up by its id; -1 stands
      // for no current record.
      DeleteRecords(doc, kAssetMessages, current ? doc.FindMessageIndexById(current->id) : -1, selected);
      return true;
    case kCmdUpdateRecord:
    case kCmdUpdateThumbnail:
      // Tested before the thumbnail is dropped, so a record keeps its picture when no host is
      // there to make a new one.
      if (current == nullptr || !host.storeMessage) return true;
      current->largeThumbnail = CDib();
      host.storeMessage(*current, command == kCmdUpdateRecord);
      return true;
    case kCmdLoadFromDatabase:
      if (current != nullptr && host.openMessage) host.openMessage(current->messageNumber, current->pathAndFile);
      return true;
    default: return false;
  }
}

// Same contract as RunMessageCommand: false is left for commands that are not of this kind, and a
// missing record or callback still counts as handled.
bool RunPictureCommand(CBrowserDoc& doc, UINT command, BitmapRecord* current, const std::vector<int>& selected,
                       const AssetCommandHost& host) {
  switch (command) {
    case kCmdEditRecord:
      if (current != nullptr && doc.EditBitmapRecord(current)) doc.UpdateBitmapRecord(current);
      return true;
    case kCmdDeleteRecord:
      DeleteRecords(doc, kAssetPictures, current ? doc.FindBitmapIndexById(current->id) : -1, selected);
      return true;
    case kCmdUpdateRecord: return true;  // pictures have nothing to update from the work
    case kCmdLoadFromDatabase:
      if (current != nullptr && host.importPicture) host.importPicture(*current);
      return true;
    default: return false;
  }
}

LRESULT SendOpenMessage(MessageHub& hub, ReceiverId mainFrame, int32_t number, const std::string& path) {
  // The block is moved into the message and belongs to the receiver from then on, so the caller's
  // path may end at any time. The returned value is the receiver's answer.
  auto block = std::make_unique<ReadMessagePath>();
  block->path = path;
  return hub.Send(mainFrame, kMsgOpenMessage, WPARAM(intptr_t(number)), 0, ParamBlock(std::move(block)));
}

}  // namespace kesto
