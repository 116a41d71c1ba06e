#pragma once
// The Zeltrin command handlers beyond framing: V and Y read and play messages through the main
// frame's private messages; M sets the messages folder. They plug into the endpoint by letter.
#include <cstdint>
#include <string>

#include "control/ZltCmdProcess.h"

namespace kesto {

struct ZltReadRequest;

// The main frame's message numbers the handlers send.
namespace zltmsg {
constexpr UINT kCommand = 0x0111;  // WM_COMMAND
constexpr UINT kTextWindowUpdate = 1124;
constexpr UINT kChannelPlay = 1141;
constexpr UINT kExternalUpdate = 1146;
constexpr UINT kRemoteRead = 1149;
constexpr UINT kValidatePair = 1183;
constexpr UINT kCutEffect = 1184;
constexpr UINT kReadByNumber = 1185;
constexpr UINT kPostedPlay = 1186;
constexpr UINT kSelectChannel = 1187;
constexpr UINT kChannelKey = 1188;
constexpr UINT kRunMacroText = 1205;
constexpr UINT kTimingValue = 1242;
constexpr UINT kChannelManagerOp = 1603;
constexpr UINT kLoadOrSave = 1604;
constexpr UINT kRemoteBusy = 1605;
constexpr UINT kChannelStep = 1635;
constexpr int kTransferCommand = 1543;
constexpr int kSwapOutputCommand = 1659;
constexpr int kTransferAllCommand = 41016;
}  // namespace zltmsg

int PlayCommand(CZltCmdProcess& endpoint, const std::string& text);
int PlayCommandWide(CZltCmdProcess& endpoint, const std::u16string& text);
int KeyCommand(CZltCmdProcess& endpoint, const std::string& text);
int KeyCommandWide(CZltCmdProcess& endpoint, const std::u16string& text);

// A channel number as a command gives it, or -1.
int32_t ValidateZltChannel(CZltCmdProcess& endpoint, int32_t number, bool withMainWindow);
bool SubmitReadRequest(CZltCmdProcess& endpoint, std::unique_ptr<ZltReadRequest> request, int subCommand);
bool PlayChannel(CZltCmdProcess& endpoint, int32_t channel, bool wait);
int ReadMessageByNumber(CZltCmdProcess& endpoint, const std::string& digits);
void FireChannelEndTriggers(CZltCmdProcess& endpoint, int32_t channel);

// The M command (and the Y key sequence): 0 or 0x40B2. `end` receives the position of the 0xCE byte
// that ended the path, when there was one.
int SetMessageDirectoryCommand(CZltCmdProcess& endpoint, const std::string& text, size_t* end);

// Installs V and Y on the endpoint.
void InstallZltPlayCommands(CZltCmdProcess& endpoint);

// E: the macro text, its lines split at '~', run by the main frame (message 1205). Refused as an
// unknown letter unless "Allow Macro Command" (Zltemulation) is 1.
int RunMacroText(CZltCmdProcess& endpoint, const std::string& text, IZltSender* replyPort);
int RunMacroTextWide(CZltCmdProcess& endpoint, const std::u16string& text, IZltSender* replyPort);
// Q: the last text sent to the asking connection, again; no acknowledgement of its own.
int RepeatLastTransmission(CZltCmdProcess& endpoint, IZltSender* replyPort);
// R: the external update reply, forwarded to the main frame (message 1146) with a time-out of one
// second per requested field (five without a field list).
int ExternalUpdateReply(CZltCmdProcess& endpoint, const std::u16string& text);

// Every command letter: V, Y, M, W, U, C, F, E, Q, R.
void InstallZltCommands(CZltCmdProcess& endpoint);
void RemoveZltCommands(CZltCmdProcess& endpoint);

}  // namespace kesto
