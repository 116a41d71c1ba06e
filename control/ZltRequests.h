#pragma once
// The parameter blocks the remote-control endpoint hands to the main frame with its private messages
// (the frame's handlers live in app/; the endpoint only builds and sends them).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/ElementCallRecord.h"
#include "platform/MainFrameMessages.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

namespace kesto {

class CZltThread;

// A done event of "none": 0 or INVALID_HANDLE_VALUE (-1).
inline bool IsDoneEvent(HANDLE event) { return event != nullptr && event != INVALID_HANDLE_VALUE; }

// Messages 1132, 1140 and 1185. The message text is owned by the request (null: none).
struct ReadRequest {
  std::unique_ptr<std::string> text;
  int32_t channel = 0;  // 0 = the current channel (in 1185, -1 = the current channel)
  HANDLE doneEvent = nullptr;
  int32_t reserved[2] = {0, 0};
  RequestOrigin origin = RequestOrigin::Local;
};

// The board's play parameters, handed on to the channel as they are.
struct BoardPlayParams;

// Messages 1141 and 1186 (and 1151, whose name is the effects file name).
struct PlayRequest {
  std::unique_ptr<std::string> name;  // only logged (1151: the effects file name); may be null
  int32_t channel = 0;                // 0 = the current channel, -1 = any
  HANDLE doneEvent = INVALID_HANDLE_VALUE;
  BoardPlayParams* boardParams = nullptr;  // not owned; may be null
  int32_t heapMark = 0;                    // -1 when the block was allocated for message 1186
};

// Message 1149: a read from the remote-control endpoint, always freed by the handler.
struct ZltReadRequest {
  std::string path;
  std::string fieldData;        // the command's trailing field data, 8-bit ("" or "\\": none)
  std::u16string wideFieldData;  // the same from a UTF-16 command
  bool alternateRead = false;
  int32_t channel = 0;          // 0 = none given
  bool display = false;         // show the message (and transfer it to air)
  int32_t subCommand = 5;       // the V sub-command the result is reported under
  CZltThread* replyThread = nullptr;  // the serial line the command came on; null: the link decides
};

// Message 1184: a cut effect for channel 1 or 2.
struct CutEffectBlock {
  int32_t values[13] = {};  // channel, message, type, direction, mode, three values, two extras
};

// Message 1205: macro text (freed with the message).
struct MacroText {
  std::string text;
};

// Message 1624: a field kind update of the node in wParam (kind 1 D, 2 F; mode 2 A, 1 R), the canvas's
// element call record.
using FieldKindUpdate = ElementCallRecord;

// Message 1146: the text of an R reply and the field numbers the X request asked for.
struct ExternalUpdateText {
  std::u16string text;
  bool hasFields = false;  // false: the X field list was empty
  std::vector<int32_t> fields;
};

}  // namespace kesto
