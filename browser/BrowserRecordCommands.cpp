/*
 * Carries out the edit, delete and update commands on the records picked in a browser list.
 * RunRecordCommand turns the row indexes into record pointers with Collect, then calls the
 * document's methods for that kind of asset. Edit and update take only the first record, while a
 * delete of several goes through DeleteSeveral, which asks once for all of them.
 */
#include "browser/BrowserRecordCommands.h"

#include "browser/BrowserIconTextList.h"

namespace kesto {

namespace {

// Several records: the multi-delete question (with the files, for messages and pictures), then each
// record without a question, the list reloaded after the last.
template <class Record, class Delete>
void DeleteSeveral(CBrowserDoc& doc, const std::vector<Record*>& records, bool withFiles, Delete remove) {
  std::vector<std::string> paths;
  // Font styles have no file path to list, so this is compiled only for the other record types.
  if constexpr (!std::is_same_v<Record, FontStyleRecord>)
    for (Record* r : records) paths.push_back(r->pathAndFile);
  // Without a frame, or with a frame whose notify window is 0, the question goes to receiver 1.
  const ReceiverId parent = doc.GetBrowserFrame() && doc.GetBrowserFrame()->NotifyWindow() ? doc.GetBrowserFrame()->NotifyWindow() : 1;
  if (!ConfirmDeleteItems(parent, int(records.size()), withFiles ? &paths : nullptr, doc.AssetFolders(), doc.StoredPaths()))
    return;
  // The flag is true only for the final record: three records pass false, false, true, so the list
  // is reloaded once, when no pointer in the vector is still to be used.
  for (size_t i = 0; i < records.size(); ++i) remove(records[i], i + 1 == records.size());
}

template <class List>
auto Collect(const List& list, const std::vector<int>& indexes) {
  std::vector<decltype(list.GetAt(0))> records;
  // Indexes that yield no record are dropped, and the others keep the order of the selection, not
  // of the rows. After a Shift range the first record is therefore the row pressed last.
  for (int index : indexes)
    if (auto* r = list.GetAt(index)) records.push_back(r);
  return records;
}

}  // namespace

// True means the command was taken up, even when the user then cancels the edit or the delete
// question. False is returned for another command, another kind, or indexes that yield no record.
bool RunRecordCommand(CBrowserDoc& doc, int kind, UINT command, const std::vector<int>& indexes) {
  if (command != kCmdEditRecord && command != kCmdDeleteRecord && command != kCmdUpdateRecord) return false;
  switch (kind) {
    case kAssetFonts: {
      auto records = Collect(doc.fontStyles, indexes);
      if (records.empty()) return false;
      FontStyleRecord* first = records.front();
      if (command == kCmdEditRecord) {
        // The record is saved only when the edit reports true; a cancelled dialog writes nothing.
        if (doc.EditFontStyle(first, false, true)) doc.SaveFontStyle(first);
      } else if (command == kCmdUpdateRecord) {
        doc.SaveFontStyle(first);
      } else if (records.size() == 1) {
        // The count is taken after Collect, so two indexes of which one has no record come here.
        // The document asks its own question in this case, as the last argument is true.
        doc.DeleteFontStyle(first, true, true);
      } else {
        DeleteSeveral(doc, records, false, [&](FontStyleRecord* r, bool last) { doc.DeleteFontStyle(r, last, false); });
      }
      return true;
    }
    case kAssetMessages: {
      auto records = Collect(doc.messages, indexes);
      if (records.empty()) return false;
      MessageRecord* first = records.front();
      if (command == kCmdEditRecord) {
        if (doc.EditMessageRecord(first)) doc.UpdateMessageRecord(first);
      } else if (command == kCmdUpdateRecord) {
        doc.UpdateMessageRecord(first);
      } else if (records.size() == 1) {
        doc.DeleteMessageRecord(first, true, true);
      } else {
        // The question has already been put for the whole group, so each single delete is told not
        // to ask again.
        DeleteSeveral(doc, records, true, [&](MessageRecord* r, bool last) { doc.DeleteMessageRecord(r, last, false); });
      }
      return true;
    }
    case kAssetPictures: {
      auto records = Collect(doc.pictures, indexes);
      if (records.empty()) return false;
      BitmapRecord* first = records.front();
      if (command == kCmdEditRecord) {
        if (doc.EditBitmapRecord(first)) doc.UpdateBitmapRecord(first);
      } else if (command == kCmdUpdateRecord) {
        doc.UpdateBitmapRecord(first);
      } else if (records.size() == 1) {
        doc.DeleteBitmapRecord(first, true, true);
      } else {
        DeleteSeveral(doc, records, true, [&](BitmapRecord* r, bool last) { doc.DeleteBitmapRecord(r, last, false); });
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace kesto
