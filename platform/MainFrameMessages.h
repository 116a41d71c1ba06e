#pragma once
// The private messages of the main frame: their numbers and the parameter blocks that travel with
// them. A block that the receiver owns travels as the message's ParamBlock (the hub frees it when the
// handler does not take it); a block that stays with its sender (on its stack, while it waits on the
// done event) travels as a pointer in lParam.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Sync.h"
#include "platform/WinTypes.h"

namespace kesto {

// Who asked for a read: the program itself, or a peer on a remote-control line (serial, telnet,
// automation client). Remote reads are limited to scene and template-data messages unless the
// preference "ALLOW REMOTE MACRO READ" is on.
enum class RequestOrigin { Local, Remote };

namespace msg {
constexpr UINT kUser = 1024;
constexpr UINT kStatusString = 866;       // the class library's status string
constexpr UINT kIdleUpdate = 867;         // the class library's idle update
constexpr UINT kForwardUser = kUser;      // 1024: to the active view
constexpr UINT kTextWindowUpdate = 1124;  // forwarded
constexpr UINT kReadMessage = 1125;
constexpr UINT kTextRow1 = 1127, kTextRow2 = 1128;  // forwarded
constexpr UINT kApplyClockStyle = 1129;
constexpr UINT kReadNextMessage = 1131;
constexpr UINT kReadAndPlay = 1132;
constexpr UINT kChannelRead = 1140;
constexpr UINT kChannelPlay = 1141;
constexpr UINT kTextTab1 = 1143, kTextTab2 = 1144;  // forwarded
constexpr UINT kZeltrinExternalUpdate = 1146;
constexpr UINT kRemoteRead = 1149;
constexpr UINT kReadWithEffects = 1151;
constexpr UINT kSplashForward = 1166;  // forwarded
constexpr UINT kNothing1175 = 1175, kNothing1184 = 1184, kNothing1604 = 1604;
constexpr UINT kWarning = 1182;
constexpr UINT kValidatePair = 1183;
constexpr UINT kPostedReadAndTransfer = 1185;
constexpr UINT kPostedPlay = 1186;
constexpr UINT kSelectChannel = 1187;
constexpr UINT kChannelKey = 1188;
constexpr UINT kReadNext = 1192, kReadPrevious = 1193, kReadNumber = 1194;
constexpr UINT kRecallTransfer = 1195;
constexpr UINT kMorventTransfer = 1199;
constexpr UINT kGetCanvasView = 1204;
constexpr UINT kRunMacroText = 1205;
constexpr UINT kMorventImport486 = 1212, kMorventImport576 = 1213;
constexpr UINT kClientGone = 1238;
constexpr UINT kIsEditingOnOutput = 1239;
constexpr UINT kHideToolDialog = 1240;
constexpr UINT kZeltrinCanvas = 1242;  // forwarded
constexpr UINT kElementImageFirst = 1255, kElementImageLast = 1258;  // forwarded
constexpr UINT kGpiPauseFirst = 1524, kGpiPauseLast = 1531;
constexpr UINT kBoardPanelPauseFirst = 1528;  // 1528-1531 clear a board panel's pause
constexpr UINT kChannelQuery = 1597, kFrameCommand40034 = 1600;
constexpr UINT kChannelManagerOp = 1603;
constexpr UINT kRemoteBusy = 1605;
constexpr UINT kTransferToAir = 1608;
constexpr UINT kFrameToChannel = 1609, kFrameToChannel2 = 1616;
constexpr UINT kRedrawAtFrame = 1610;
constexpr UINT kElementUpdate = 1624;  // forwarded
constexpr UINT kStatusPaneText = 0x8000 + 1;     // 32769
constexpr UINT kFontChange = 0x8000 + 100;       // 32868
constexpr UINT kDatabaseLinkUpdate = 0x8000 + 747;  // 33515

// The shell's other messages, answered by subsystems that plug in (or with 0).
constexpr UINT kShellOthers[] = {1615, 1619, 1622, 1632, 1633};
constexpr UINT kCanvasBackground = 1623;
// The play engine's scenes and outputs.
constexpr UINT kReturnSceneToCanvas = 1620, kDeleteOutputScene = 1621, kClearChannelOutput = 1635;

constexpr UINT kStatusPane = 32867;
constexpr int kTransferCommand = 1543;
constexpr int kRecallTransferCommand = 1544;
constexpr int kCanvasPlayCommand = 33121;
constexpr int kReadMacrosString = 33299;  // "Read and loaded macros from  file"
}  // namespace msg

// Message 1151: the message to read, with the effects file name in the PlayRequest.
struct ReadWithEffectsText {
  std::unique_ptr<std::string> text;  // number or path; null or empty = none
};

// Message 1125: the path or name, owned by the handler.
struct ReadMessagePath {
  std::string path;
  RequestOrigin origin = RequestOrigin::Local;
};

// Message 32769: status pane text.
struct StatusPaneText {
  std::string text;
};

// Message 1182: a warning text.
struct WarningText {
  std::string text;
};

}  // namespace kesto
