#pragma once
// What the message and picture kinds of the browser add to its lists: the record menu 141 with its
// greying, the kinds' commands ("&Edit...", "&Delete", "Update", "Update Thumbnail" and "Load from
// database") on the current record and the selection, and the open of a message in the main window.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "browser/BrowserFontViews.h"
#include "platform/MessageHub.h"

namespace kesto {

class CBrowserDoc;
struct BitmapRecord;
struct MessageRecord;

inline constexpr int kMenuAssetRecord = 141;
// The main window's read of a message: wParam the number, the path in a block the receiver owns.
inline constexpr UINT kMsgOpenMessage = 0x465;

// Fills menu 141 for a click on `record` (none: beside all records) with `selected` records selected.
void BuildMessageMenu(const MessageRecord* record, int selected, FontMenuSite site, CBrowserPopupMenu& menu);
void BuildPictureMenu(const BitmapRecord* record, int selected, FontMenuSite site, CBrowserPopupMenu& menu);

// What the message and picture commands need around the document; members may be left empty.
struct AssetCommandHost {
  // Hands a message to the main window for playout or editing; its answer (0: not opened).
  std::function<LRESULT(int32_t number, const std::string& path)> openMessage;
  // "Update" (`saveScene`: the canvas's scene also goes into the message's file) and "Update
  // Thumbnail" (only a new thumbnail from the canvas); both save the record.
  std::function<void(MessageRecord& record, bool saveScene)> storeMessage;
  // "Load from database" of a picture: onto the canvas.
  std::function<void(const BitmapRecord& record)> importPicture;
};

// Runs a command of the kind on the current record (none allowed) and the selected list indexes;
// false when the command is none of the kind's.
bool RunMessageCommand(CBrowserDoc& doc, UINT command, MessageRecord* current, const std::vector<int>& selected,
                       const AssetCommandHost& host);
bool RunPictureCommand(CBrowserDoc& doc, UINT command, BitmapRecord* current, const std::vector<int>& selected,
                       const AssetCommandHost& host);

// Sends 0x465 to the receiver: the number, and the path in a block the receiver takes over.
LRESULT SendOpenMessage(MessageHub& hub, ReceiverId mainFrame, int32_t number, const std::string& path);

}  // namespace kesto
