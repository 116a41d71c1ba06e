// V and Y: the read and play commands. They only parse, validate, wait for the channel and report;
// every action is a private message to the main frame.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "control/ZltCommands.h"
#include "control/ZltRequests.h"
#include "platform/TextCodec.h"

namespace kesto {
namespace {

// Reads a command's fields from left to right.
class Cursor {
public:
  explicit Cursor(const std::string& text) : m_text(text) {}
  size_t Position() const { return m_pos; }
  void SetPosition(size_t pos) { m_pos = pos; }
  bool AtEnd() const { return m_pos >= m_text.size(); }
  char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
  std::string Rest() const { return AtEnd() ? std::string() : m_text.substr(m_pos); }
  void SkipBackslashes() {
    while (!AtEnd() && m_text[m_pos] == '\\') ++m_pos;
  }
  // A decimal followed by a backslash (and, with `needMore`, more text behind it).
  bool Number(long* value, bool needMore = true) {
    // Works on a copy of the position, so a failed read leaves the cursor where it was and the
    // caller can try another form.
    size_t p = m_pos;
    if (p < m_text.size() && (m_text[p] == '-' || m_text[p] == '+')) ++p;
    const size_t digits = p;
    while (p < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[p]))) ++p;
    // Nine digits at most keep std::stol within a 32-bit long. "12\3" gives 12 and leaves the
    // cursor on the 3; "12\" is accepted only when needMore is false.
    if (p == digits || p - digits > 9 || p >= m_text.size() || m_text[p] != '\\') return false;
    if (needMore && p + 1 >= m_text.size()) return false;
    *value = std::stol(m_text.substr(m_pos, p - m_pos));
    m_pos = p + 1;
    return true;
  }
  // The text up to the next backslash, at most `maximum` characters.
  bool Field(std::string* out, size_t maximum) {
    // The backslash is required and is skipped, but does not count towards the maximum. An empty
    // field is accepted, so callers that need text test for it.
    size_t end = m_text.find('\\', m_pos);
    if (AtEnd() || end == std::string::npos || end - m_pos > maximum) return false;
    *out = m_text.substr(m_pos, end - m_pos);
    m_pos = end + 1;
    return true;
  }

private:
  // Only a reference: the text must outlive the cursor, so no temporary may be passed in.
  const std::string& m_text;
  size_t m_pos = 0;
};

// Goes through unsigned char, so that key bytes above 0x7F compare equal to constants such as 0xCD
// where char is signed.
unsigned Byte(char c) { return static_cast<unsigned char>(c); }

// One code unit per character, so that positions in the two forms agree.
std::string UnitsAsBytes(const std::u16string& text) {
  std::string bytes;
  bytes.reserve(text.size());
  // The '?' does no harm to names and field data, which ReadOperation takes from the wide text at
  // the same positions.
  for (char16_t unit : text) bytes += unit <= 0xFF ? char(unit) : '?';
  return bytes;
}

// 0 stands for no host or no window. RunPlayCommand and RunKeyCommand stop on it, which is why the
// functions behind them may use the host without a null test.
ReceiverId MainWindow(CZltCmdProcess& endpoint) {
  IZltHost* host = endpoint.GetHost();
  return host != nullptr ? host->GetMainWindow() : 0;
}

LRESULT SendToMain(CZltCmdProcess& endpoint, UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block = {}) {
  return SendMessage(MainWindow(endpoint), message, wParam, lParam, std::move(block));
}

// Widened as a signed number, so that -1 (no channel) is still -1 when the receiver casts it back.
WPARAM Signed(long value) { return WPARAM(intptr_t(value)); }

// Channel resolution of V 5 15 and the end triggers: above 0 as given, negative the current channel,
// 0 channel 0 only on a one-channel machine.
int32_t ResolveChannel(IZltHost& host, int32_t number) {
  if (number > 0) return number;
  if (number < 0) return host.GetCurrentChannel();
  return host.GetHighestChannel() == 0 ? 0 : host.GetCurrentChannel();
}

// Completion goes out before the play result. The -1 tells the caller that the command has
// reported by itself, in contrast to an error code that it returns.
int Acknowledge(CZltCmdProcess& endpoint, int subCommand) {
  endpoint.ReportCompletion();
  endpoint.ReportPlayResult(subCommand, 0, CZltCmdProcess::CurrentReplyThread());
  return -1;
}

// Looks up the effect's number and how many values it takes beyond the common five. Either case of
// the letter matches; on an unknown letter the outputs are left alone.
bool ParseEffectLetter(char letter, int32_t* type, int* extras) {
  static const struct {
    char letter;
    int32_t type;
    int extras;
  } kEffects[] = {{'U', 0, 0}, {'A', 1, 0}, {'X', 2, 0},  {'L', 3, 0},  {'M', 4, 0},  {'P', 5, 0}, {'R', 6, 0},
                  {'T', 7, 2}, {'V', 8, 0}, {'Z', 9, 1}, {'F', 10, 2}, {'S', 11, 1}, {'C', 12, 0}};
  const char upper = char(std::toupper(static_cast<unsigned char>(letter)));
  for (const auto& effect : kEffects) {
    if (effect.letter != upper) continue;
    *type = effect.type;
    *extras = effect.extras;
    return true;
  }
  return false;
}

// V 1, V 2 and V 7 E (with the channel in front).
int SetCutEffect(CZltCmdProcess& endpoint, Cursor& cursor, int subCommand) {
  // V 1 and V 2 name the channel by the subcommand itself; V 7 E reads it from the text and
  // accepts only 1 and 2.
  long channel = subCommand;
  if (subCommand == 7) {
    if (!cursor.Number(&channel, false)) return zlt::kInvalidFrameBuffer;
    channel = ValidateZltChannel(endpoint, int32_t(channel), false);
    if (channel != 1 && channel != 2) return zlt::kInvalidFrameBuffer;
  }
  std::string effect;
  int32_t type = 0;
  int extras = 0;
  // Only the first letter of the field counts, so "FADE" is taken as F.
  if (!cursor.Field(&effect, 7) || effect.empty() || !ParseEffectLetter(effect[0], &type, &extras)) return zlt::kBadFormat;
  auto block = std::make_unique<CutEffectBlock>();
  long message = 0;
  // Something must follow the number's backslash, also for U, which has no further fields; the
  // second backslash of the closing pair is enough.
  if (!cursor.Number(&message)) return zlt::kBadFormat;
  block->values[0] = int32_t(channel);
  block->values[1] = int32_t(message);
  block->values[2] = type;
  if (type != 0) {
    // Room for the five common values and the two extras that T and F take.
    long fields[7] = {};
    for (int i = 0; i < 5 + extras; ++i) {
      if (!cursor.Number(&fields[i])) return zlt::kBadFormat;
    }
    static const int32_t kModes[] = {0, 3, 4, 6};
    // This value picks an entry of kModes (2 gives mode 4), so its range must be checked before
    // the lookup.
    if (fields[1] < 0 || fields[1] > 3) return zlt::kBadFormat;
    block->values[3] = fields[0] == 1 ? 1 : 0;
    block->values[4] = kModes[fields[1]];
    // Fields 2 and up land three places further on: F, with two extras, reads seven numbers and
    // fills values 5 to 9 here, while A reads five and stops at value 7.
    for (int i = 2; i < 5 + extras; ++i) block->values[3 + i] = int32_t(fields[i]);
  }
  SendToMain(endpoint, zltmsg::kCutEffect, 0, 0, ParamBlock(std::move(block)));
  return Acknowledge(endpoint, subCommand);
}

// For kind 3 the text is a timecode; for the others it is one letter of kCodes or a signed decimal
// of up to nine digits. *value is written only on success.
bool ParseTimecodeValue(const std::string& text, int kind, long* value) {
  if (kind == 3) {
    unsigned h = 0, m = 0, s = 0, f = 0;
    // All four parts are needed and are packed one byte each, hours on top: 01:02:03:04 becomes
    // 0x01020304.
    if (std::sscanf(text.c_str(), "%02u:%02u:%02u:%02u", &h, &m, &s, &f) != 4) return false;
    *value = long((h & 0xFF) << 24 | (m & 0xFF) << 16 | (s & 0xFF) << 8 | (f & 0xFF));
    return true;
  }
  static const char kCodes[] = "BRPNFE";
  if (text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]))) {
    // The letter's place gives a negative code: B is -1, R is -2, and so on to E with -6.
    const char* found = std::strchr(kCodes, std::toupper(static_cast<unsigned char>(text[0])));
    if (found == nullptr) return false;
    *value = -1 - long(found - kCodes);
    return true;
  }
  if (text.empty()) return false;
  size_t start = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (start >= text.size() || text.size() - start > 9) return false;
  for (size_t i = start; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  *value = std::stol(text);
  return true;
}

// The place of the letter in "FKST" is the kind, so T is kind 3 and the only one read as a
// timecode. A non-zero answer from the main frame is returned as the error code.
int TimecodeCommand(CZltCmdProcess& endpoint, Cursor& cursor) {
  std::string kindField, valueField;
  if (!cursor.Field(&kindField, 15) || kindField.size() != 1) return zlt::kBadFormat;
  const char* kinds = "FKST";
  const char* found = std::strchr(kinds, std::toupper(static_cast<unsigned char>(kindField[0])));
  // strchr also finds the closing zero of the list when asked for a zero byte, hence the second
  // test.
  if (found == nullptr || *found == '\0') return zlt::kBadFormat;
  const int kind = int(found - kinds);
  long value = 0;
  if (!cursor.Field(&valueField, 15) || !ParseTimecodeValue(valueField, kind, &value)) return zlt::kBadFormat;
  if (LRESULT answer = SendToMain(endpoint, zltmsg::kTimingValue, WPARAM(kind), LPARAM(value)); answer != 0)
    return int(answer);
  return Acknowledge(endpoint, 7);
}

// The V 7 commands, chosen by one letter. Those that leave the switch with break are acknowledged
// at the end; E and T acknowledge by themselves.
int ChannelCommand(CZltCmdProcess& endpoint, Cursor& cursor) {
  std::string letterField;
  if (!cursor.Field(&letterField, 7) || letterField.empty()) return zlt::kBadFormat;
  const char letter = char(std::toupper(static_cast<unsigned char>(letterField[0])));
  if (letterField.size() != 1) return zlt::kBadFormat;
  long value = 0;
  switch (letter) {
    case 'B':
    case 'M': {
      if (!cursor.Number(&value, false)) return zlt::kInvalidFrameBuffer;
      // The number goes to the main frame unchecked in one piece; the frame judges it and answers
      // 0 or an error code.
      LRESULT answer = SendToMain(endpoint, zltmsg::kValidatePair, letter == 'M' ? 1 : 0, LPARAM(value));
      if (answer != 0) return int(answer);
      break;
    }
    case 'E':
      return SetCutEffect(endpoint, cursor, 7);
    case 'L': {
      std::string name;
      // Any failure of the read, a busy channel included, is reported as a missing message.
      if (!cursor.Field(&name, 259) || ReadMessageByNumber(endpoint, name) != 0) return zlt::kMessageFileNotFound;
      break;
    }
    case 'P': {
      auto block = std::make_unique<PlayRequest>();
      block->channel = -1;
      block->heapMark = -1;
      // Posted, not sent: the acknowledgement below goes out without waiting for the play to
      // start.
      PostMessage(MainWindow(endpoint), zltmsg::kPostedPlay, WPARAM(-1), 0, ParamBlock(std::move(block)));
      break;
    }
    case 'T':
      return TimecodeCommand(endpoint, cursor);
    default:
      return zlt::kBadFormat;
  }
  return Acknowledge(endpoint, 7);
}

// V 5 3, 13 and 14: read a message into a channel.
int ReadOperation(CZltCmdProcess& endpoint, Cursor& cursor, long operation, const std::u16string* wide) {
  // The fields are user, channel, name, display flag and then the field data. Errors up to the
  // name are returned as codes; a bad display flag is reported as a play result instead.
  IZltHost& host = *endpoint.GetHost();
  long user = 0;
  if (!cursor.Number(&user) || (user != 1 && user != 2)) return zlt::kInvalidUser;
  // Set as soon as the user is known, so it stays set even when a later field is refused.
  endpoint.SetRequestingUser(int32_t(user));
  long channel = 0;
  if (!cursor.Number(&channel, false)) return zlt::kInvalidFrameBuffer;
  // The wide form accepts channels below 3 without a lookup and needs the others to exist; the
  // narrow form applies the stricter rules of ValidateZltChannel.
  const bool validChannel = wide != nullptr ? (channel < 3 || host.GetChannel(int32_t(channel)).has_value())
                                            : ValidateZltChannel(endpoint, int32_t(channel), true) != -1;
  if (!validChannel) return zlt::kInvalidFrameBuffer;
  // Remembered because Field moves on, and the wide name has to be cut from the same place.
  const size_t nameStart = cursor.Position();
  std::string name;
  if (!cursor.Field(&name, 259) || name.empty()) return zlt::kIllegalFileName;
  // The narrow name may hold '?' for characters above 0xFF, so the real one is cut from the wide
  // text. Both have one unit per character, so name.size() is the right length.
  if (wide != nullptr) name = Utf16ToUtf8(wide->substr(nameStart, name.size()));
  if (!endpoint.MakeMessagePath(name)) return zlt::kIllegalFileName;
  long display = 0;
  if (!cursor.Number(&display) || display > 1) {
    endpoint.ReportPlayResult(5, zlt::kDisplayFlag, CZltCmdProcess::CurrentReplyThread());
    return -1;
  }
  if (operation == 14) {
    // Operation 14 has its own read mode; the others use 0 or 2 depending on whether X is
    // transmitted on read.
    endpoint.SetReadMode(1);
  } else {
    endpoint.SetReadMode(endpoint.IsTransmitXOnRead() ? 0 : 2);
  }
  // Confirms that the command was understood; how the read went is told afterwards by
  // SubmitReadRequest, whose result is therefore not used.
  endpoint.ReportCompletion();
  auto request = std::make_unique<ZltReadRequest>();
  request->path = name;
  if (wide != nullptr) {
    request->wideFieldData = wide->substr(cursor.Position());
  } else {
    request->fieldData = cursor.Rest();
  }
  request->alternateRead = operation == 14;
  request->channel = int32_t(channel);
  request->display = display == 1;
  SubmitReadRequest(endpoint, std::move(request), 5);
  return -1;
}

// Accepts operations 3 and 13 to 17. 3, 13 and 14 read a message, 15 fires end triggers, 16 checks
// a pair, and what is left below the tests is 17.
int ReadOperations(CZltCmdProcess& endpoint, Cursor& cursor, const std::u16string* wide) {
  IZltHost& host = *endpoint.GetHost();
  long operation = 0;
  if (!cursor.Number(&operation)) return zlt::kBadFormat;
  if (operation < 3 || operation > 17 || (operation >= 4 && operation <= 12)) return zlt::kInvalidOperation;
  if (operation == 3 || operation == 13 || operation == 14) return ReadOperation(endpoint, cursor, operation, wide);
  if (operation == 15) {
    // A missing or invalid channel ends up as -1, which ResolveChannel turns into the current
    // channel, so the triggers fire without an error.
    long channel = -1;
    if (cursor.Number(&channel, false)) channel = ValidateZltChannel(endpoint, int32_t(channel), true);
    FireChannelEndTriggers(endpoint, int32_t(channel));
    return Acknowledge(endpoint, 5);
  }
  if (operation == 16) {
    if (wide != nullptr) return zlt::kBadFormat;
    long value = 0;
    if (!cursor.Number(&value, false)) return zlt::kInvalidFrameBuffer;
    if (LRESULT answer = SendToMain(endpoint, zltmsg::kValidatePair, 0, LPARAM(value)); answer != 0) return int(answer);
    return Acknowledge(endpoint, 5);
  }
  const char which = char(std::toupper(static_cast<unsigned char>(cursor.Peek())));
  // The letter is only looked at, and needs no backslash behind it; it travels to the main frame
  // in upper case.
  if (which != 'L' && which != 'S') return zlt::kBadFormat;
  (void)host;
  SendToMain(endpoint, zltmsg::kLoadOrSave, 0, LPARAM(which));
  // Only the completion is reported here, without the play result that Acknowledge would add.
  endpoint.ReportCompletion();
  return -1;
}

// V 6: play a channel and report when it has played (or at once with the no-wait field set).
int PlayOperation(CZltCmdProcess& endpoint, Cursor& cursor, bool wide) {
  IZltHost& host = *endpoint.GetHost();
  long channel = 0;
  if (!cursor.Number(&channel, false) || ValidateZltChannel(endpoint, int32_t(channel), true) == -1)
    return zlt::kInvalidFrameBuffer;
  long noWait = 0;
  // The field may be left out, which means waiting.
  if (!cursor.Number(&noWait)) noWait = 0;
  if (!host.HasCanvasView()) return zlt::kBadFormat;
  endpoint.ReportCompletion();
  // The wide form waits whatever the field says; the narrow form waits only for a channel that
  // exists.
  const bool wait = wide || (noWait == 0 && host.GetChannel(int32_t(channel)).has_value());
  if (PlayChannel(endpoint, int32_t(channel), wait)) {
    endpoint.ReportPlayResult(int(channel), 0, CZltCmdProcess::CurrentReplyThread());
  } else {
    endpoint.ReportPlayResult(6, zlt::kFrameBufferNotFound, CZltCmdProcess::CurrentReplyThread());
  }
  return -1;
}

// Common entry of both V forms. The text is parsed from bytes in either case; wide is the same
// command in its original characters, or null. The window test comes first because the steps
// behind it use the host directly.
int RunPlayCommand(CZltCmdProcess& endpoint, const std::string& text, const std::u16string* wide) {
  if (MainWindow(endpoint) == 0) return zlt::kInvalidOperation;
  Cursor cursor(text);
  cursor.SkipBackslashes();
  if (cursor.AtEnd()) return zlt::kBadFormat;
  const size_t skipped = cursor.Position();
  long subCommand = 0;
  if (!cursor.Number(&subCommand)) return zlt::kBadFormat;
  // Leaves 0, 1, 2, 5, 6 and 7, so the default branch of the switch is reached only by 7.
  if (subCommand < 0 || subCommand > 7 || subCommand == 3 || subCommand == 4) return zlt::kInvalidOperation;
  std::u16string wideRest;
  if (wide != nullptr) wideRest = wide->substr(skipped);
  switch (subCommand) {
    case 0:
      return Acknowledge(endpoint, 0);
    case 1:
    case 2:
      if (wide != nullptr) return zlt::kBadFormat;
      return SetCutEffect(endpoint, cursor, int(subCommand));
    case 5:
      return ReadOperations(endpoint, cursor, wide);
    case 6:
      return PlayOperation(endpoint, cursor, wide != nullptr);
    default:
      if (wide != nullptr) return zlt::kBadFormat;
      return ChannelCommand(endpoint, cursor);
  }
}

// A channel field of the Y table: a decimal and a backslash; -1 when missing.
int32_t KeyChannel(CZltCmdProcess& endpoint, const std::string& text, size_t* i) {
  // Reads at *i and moves it only when a number is there: on "3\" it moves by 2. A number that
  // names no valid channel is still skipped, but gives -1 like a missing one.
  Cursor cursor(text);
  cursor.SetPosition(*i);
  long number = 0;
  if (!cursor.Number(&number, false)) return -1;
  *i = cursor.Position();
  return ValidateZltChannel(endpoint, int32_t(number), true);
}

// Walks through the key bytes from left to right and acts on each at once, so keys before a
// failing one have already taken effect. Every branch must move i forward or leave, or the loop
// would not end; bytes that mean nothing here are skipped.
int RunKeys(CZltCmdProcess& endpoint, const std::string& text, bool wide) {
  IZltHost& host = *endpoint.GetHost();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && text[i] == '\\') ++i;
  if (i >= n) return zlt::kBadFormat;
  // The busy mark encloses the command. This works because all three messages are sent, not
  // posted, so the command is done before the mark is taken away.
  auto sendCommand = [&](int command) {
    SendToMain(endpoint, zltmsg::kRemoteBusy, 0, 1);
    SendToMain(endpoint, zltmsg::kCommand, WPARAM(command), 0);
    SendToMain(endpoint, zltmsg::kRemoteBusy, 0, 0);
  };
  // Gives 0 behind the end, so that looking a few bytes ahead needs no length test.
  auto at = [&](size_t k) { return k < n ? Byte(text[k]) : 0u; };
  while (i < n) {
    const unsigned b = at(i);
    if (b == 0x1B) {
      ++i;
      int32_t channel = KeyChannel(endpoint, text, &i);
      SendToMain(endpoint, zltmsg::kChannelKey, 27, LPARAM(channel));
    } else if (b == 0xCD || b == 0xFE) {
      ++i;
      int32_t channel = KeyChannel(endpoint, text, &i);
      SendToMain(endpoint, zltmsg::kChannelStep, Signed(channel), 2);
    } else if (b == 0xCF && at(i + 1) == 0xF9) {
      const unsigned d1 = at(i + 2), d2 = at(i + 3);
      // The characters '1' to '4' name channels 0 to 3; anything else gives the defaults 1 and 0.
      // With '3' and '1' behind the two key bytes the message carries 2 and 0.
      const int32_t first = d1 >= '1' && d1 <= '4' ? int32_t(d1 - '1') : 1;
      const int32_t second = d2 >= '1' && d2 <= '4' ? int32_t(d2 - '1') : 0;
      auto a = host.GetChannel(first), c = host.GetChannel(second);
      if (a && c && a->kindBit2 && c->kindBit2) SendToMain(endpoint, zltmsg::kChannelManagerOp, WPARAM(first), LPARAM(second));
      // The two channel characters may be missing at the end of the text, so i is held at n.
      i = std::min(n, i + 4);
    } else if (b == 0xD5 && i + 1 < n) {
      const unsigned next = at(i + 1);
      if (next == 'D' || next == 'd') {
        size_t end = std::string::npos;
        if (int result = SetMessageDirectoryCommand(endpoint, text.substr(i + 2), &end); result != 0) return result;
        // Still npos when the path had no 0xCE behind it; it then took the rest of the text and
        // there are no more keys.
        if (end == std::string::npos) return 0;
        // The end counts from behind the two key bytes. With i at 0 and a path of five bytes, 0xCE
        // stands at 7 and the next key at 2 + 5 + 1 = 8.
        i += 2 + end + 1;
      } else if (next == 'V' || next == 'v') {
        // The play command gets the whole rest and reports for itself. Only its two key bytes are
        // skipped here; its plain ASCII text then passes through the loop as bytes without
        // meaning.
        RunPlayCommand(endpoint, text.substr(i + 2), nullptr);
        i += 2;
      } else if (next == 0xF9) {
        sendCommand(zltmsg::kTransferCommand);
        i += 2;
      } else if (next == 0xF3) {
        i += 2;
        int32_t channel = KeyChannel(endpoint, text, &i);
        auto block = std::make_unique<PlayRequest>();
        // Without a usable channel number, channel 1 is played.
        block->channel = channel == -1 ? 1 : channel;
        block->heapMark = -1;
        PostMessage(MainWindow(endpoint), zltmsg::kPostedPlay, WPARAM(-1), 0, ParamBlock(std::move(block)));
      } else if (next == 0xF7) {
        i += 2;
        size_t start = i;
        while (i < n && i - start < 9 && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        // Unlike KeyChannel, this key insists on a number and does not need a backslash behind it.
        if (i == start) return zlt::kInvalidFrameBuffer;
        const int32_t channel = int32_t(std::stol(text.substr(start, i - start)));
        // Channel 0 can be selected only when the highest channel is at most 1.
        if (!host.GetChannel(channel) || (channel == 0 && host.GetHighestChannel() > 1)) return zlt::kInvalidFrameBuffer;
        SendToMain(endpoint, zltmsg::kSelectChannel, WPARAM(channel), 0);
      } else if (next == 0xCF && at(i + 2) == 0xF9) {
        sendCommand(zltmsg::kTransferAllCommand);
        i += 3;
      } else if (next == 0xCF && at(i + 2) == 0xFE) {
        i += 3;
        int32_t channel = KeyChannel(endpoint, text, &i);
        SendToMain(endpoint, zltmsg::kChannelStep, Signed(channel), 0);
      } else if (next == 0xFE) {
        i += 2;
        int32_t channel = KeyChannel(endpoint, text, &i);
        SendToMain(endpoint, zltmsg::kChannelStep, Signed(channel), 1);
      } else {
        // Only the 0xD5 is dropped; the byte behind it is looked at again as a key of its own.
        ++i;
      }
    } else if (b == 0xF9) {
      SendToMain(endpoint, zltmsg::kCommand, WPARAM(zltmsg::kSwapOutputCommand), 0);
      ++i;
    } else if ((b & 0xF0) == 0xC0 && b != 0xCF) {
      std::string digits;
      while (i < n && (at(i) & 0xF0) == 0xC0) {
        // The low half of the byte is the digit and 0xCA is passed over, so C1 C2 CA C3 gives
        // "123".
        if (at(i) != 0xCA) digits += char('0' + (at(i) & 0x0F));
        // A ninth digit is refused at once.
        if (digits.size() > 8) return zlt::kIllegalFileName;
        ++i;
      }
      // One 0xD5 may stand between the number and the 0xF8 that must close it.
      if (at(i) == 0xD5) ++i;
      if (at(i) != 0xF8) return zlt::kIllegalFileName;
      ++i;
      endpoint.SetReadMode(endpoint.IsTransmitXOnRead() ? 0 : 2);
      const int result = ReadMessageByNumber(endpoint, digits);
      // The narrow form passes these two codes on; the wide form reports them as a missing message
      // like any other failure.
      if (result == zlt::kInvalidOperation || result == zlt::kAnimating) return wide ? zlt::kMessageFileNotFound : result;
      if (result != 0) return zlt::kMessageFileNotFound;
    } else {
      ++i;
    }
  }
  return 0;
}

// Warnings are held back for the whole run. The switch is set and reset here, around RunKeys,
// because that function returns from many places.
int RunKeyCommand(CZltCmdProcess& endpoint, const std::string& text, bool wide) {
  if (MainWindow(endpoint) == 0) return zlt::kInvalidOperation;
  IZltHost& host = *endpoint.GetHost();
  host.SetSuppressWarnings(true);
  const int result = RunKeys(endpoint, text, wide);
  host.SetSuppressWarnings(false);
  return result;
}

}  // namespace

int PlayCommand(CZltCmdProcess& endpoint, const std::string& text) { return RunPlayCommand(endpoint, text, nullptr); }

int PlayCommandWide(CZltCmdProcess& endpoint, const std::u16string& text) {
  // Bytes for parsing and the original for names and data; both have the same length, so positions
  // agree.
  return RunPlayCommand(endpoint, UnitsAsBytes(text), &text);
}

int KeyCommand(CZltCmdProcess& endpoint, const std::string& text) { return RunKeyCommand(endpoint, text, false); }

int KeyCommandWide(CZltCmdProcess& endpoint, const std::u16string& text) {
  // Keys are single bytes, so only the byte form is passed on; the flag merely selects the error
  // codes.
  return RunKeyCommand(endpoint, UnitsAsBytes(text), true);
}

// Returns the number itself when it may be used, otherwise -1. With a channel manager, panel
// channels need a board channel and channels with kindBit2 must be below 5. In the last step
// numbers below 3, negative ones included, pass without a lookup, while 3 and up must exist.
int32_t ValidateZltChannel(CZltCmdProcess& endpoint, int32_t number, bool withMainWindow) {
  IZltHost* host = endpoint.GetHost();
  if (host == nullptr) return number < 3 ? number : -1;
  if (withMainWindow && host->GetMainWindow() != 0 && host->HasChannelManager()) {
    if (host->IsZirnPanelChannel(number)) return host->AnyBoardChannel() ? number : -1;
    std::optional<IZltHost::Channel> channel = host->GetChannel(number);
    if (channel && channel->kindBit2) return number < 5 ? number : -1;
  }
  if (number < 3) return number;
  return host->GetChannel(number).has_value() ? number : -1;
}

// Takes over the request, hands it to the main frame and reports the outcome under subCommand.
// False means it was refused and that the refusal has already been reported.
bool SubmitReadRequest(CZltCmdProcess& endpoint, std::unique_ptr<ZltReadRequest> request, int subCommand) {
  IZltHost& host = *endpoint.GetHost();
  CZltThread* thread = CZltCmdProcess::CurrentReplyThread();
  // Copied now, because the request is moved away before the wait loop needs the number.
  const int32_t requested = request->channel;
  std::optional<IZltHost::Channel> channel = host.GetChannel(requested);
  const bool requestedExists = channel.has_value();
  // When the requested channel does not exist, the current one is tested for being busy in its
  // place; requestedExists then selects the error code.
  if (!channel) channel = host.GetChannel(host.GetCurrentChannel());
  if (channel && channel->boardDriven && (channel->busy || channel->animating)) {
    endpoint.ReportPlayResult(subCommand, requestedExists ? zlt::kAnimating : zlt::kFrameBufferNotFound, thread);
    return false;
  }
  request->subCommand = subCommand;
  // The main frame may handle a posted request later on its own thread, so the connection to
  // answer travels with it.
  request->replyThread = thread;
  const bool posted = endpoint.IsTransmitXOnRead();
  LRESULT result = posted ? PostMessage(MainWindow(endpoint), zltmsg::kRemoteRead, 0, 0, ParamBlock(std::move(request)))
                          : SendToMain(endpoint, zltmsg::kRemoteRead, 0, 0, ParamBlock(std::move(request)));
  if (result == 0) {
    endpoint.ReportPlayResult(subCommand, zlt::kMessageFileNotFound, thread);
    return false;
  }
  // Board-driven channels hold the caller until the animation is over or the channel is gone.
  if (requestedExists && channel->boardDriven) {
    MessageHub* hub = GetMessageHub();
    // After a post the state is checked once without a pause; after a send the loop starts with a
    // pause of 50 ms.
    bool first = posted;
    for (;;) {
      if (!first) {
        // On the hub's own thread this loop would block the delivery of messages, so they are
        // pumped here.
        if (hub != nullptr && hub->IsHubThread()) hub->PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      first = false;
      std::optional<IZltHost::Channel> now = host.GetChannel(requested);
      if (!now || !now->animating) break;
    }
  }
  // For a posted read, success is not reported here, as 0 would only mean that it was queued.
  if (!posted) endpoint.ReportPlayResult(subCommand, 0, thread);
  return true;
}

// False means that there is no main window or that the frame refused; true does not promise that a
// wait ran to its end.
bool PlayChannel(CZltCmdProcess& endpoint, int32_t channel, bool wait) {
  IZltHost& host = *endpoint.GetHost();
  PlayRequest block;
  block.channel = channel;
  block.doneEvent = INVALID_HANDLE_VALUE;
  if (MainWindow(endpoint) == 0) return false;
  // The block lives on this stack and travels as a bare pointer, so this message has to be sent
  // and must not be posted.
  if (SendToMain(endpoint, zltmsg::kChannelPlay, WPARAM(-1), reinterpret_cast<LPARAM>(&block)) == 0) return false;
  if (!wait) return true;
  // Taken before the wait, so the pause below uses the values the channel had when the play began.
  std::optional<IZltHost::Channel> info = host.GetChannel(channel);
  if (!host.WaitUntilPlayed(channel)) return true;
  // A short pause lets the last frames reach the output; a channel without a known rate has none.
  if (info && !info->boardDriven && info->frameRate > 0) {
    // Twelve frames on top of the preload: with preloadFrame 18 at 60 frames a second that is 30
    // frames, or 500 ms.
    const double frames = double(info->preloadFrame + 12);
    if (frames > 0) std::this_thread::sleep_for(std::chrono::milliseconds(long(frames * 1000.0 / info->frameRate)));
  }
  return true;
}

// Used by the Y number keys and by V 7 L, both behind a test for the main window. With X
// transmitted on read the request is only queued, and 0 then says nothing about whether the
// message exists.
int ReadMessageByNumber(CZltCmdProcess& endpoint, const std::string& digits) {
  IZltHost& host = *endpoint.GetHost();
  // Without a channel manager this is -1: the busy test is skipped and the request goes to channel
  // 0.
  const int32_t current = host.HasChannelManager() ? host.GetCurrentChannel() : -1;
  std::optional<IZltHost::Channel> channel = current >= 0 ? host.GetChannel(current) : std::nullopt;
  if (channel && channel->boardDriven && (channel->busy || channel->animating)) return zlt::kAnimating;
  auto request = std::make_unique<ReadRequest>();
  request->text = std::make_unique<std::string>(digits);
  request->channel = current > 0 ? current : 0;
  request->doneEvent = INVALID_HANDLE_VALUE;
  request->origin = RequestOrigin::Remote;
  LRESULT result = endpoint.IsTransmitXOnRead()
                       ? PostMessage(MainWindow(endpoint), zltmsg::kReadByNumber, 0, 0, ParamBlock(std::move(request)))
                       : SendToMain(endpoint, zltmsg::kReadByNumber, 0, 0, ParamBlock(std::move(request)));
  return result == 0 ? zlt::kMessageFileNotFound : 0;
}

// Can be called without a host or window and then does nothing. The channel may be negative or 0;
// ResolveChannel settles which one is meant.
void FireChannelEndTriggers(CZltCmdProcess& endpoint, int32_t channel) {
  IZltHost* host = endpoint.GetHost();
  if (host == nullptr || host->GetMainWindow() == 0) return;
  host->FireChannelEndTriggers(ResolveChannel(*host, channel));
}

// Both letters get a byte and a wide handler. InstallZltCommands calls this first, and
// RemoveZltCommands clears V and Y with the rest.
void InstallZltPlayCommands(CZltCmdProcess& endpoint) {
  endpoint.SetHandler(
      'V', [](CZltCmdProcess& e, const std::string& text, IZltSender*) { return PlayCommand(e, text); },
      [](CZltCmdProcess& e, const std::u16string& text, IZltSender*) { return PlayCommandWide(e, text); });
  endpoint.SetHandler(
      'Y', [](CZltCmdProcess& e, const std::string& text, IZltSender*) { return KeyCommand(e, text); },
      [](CZltCmdProcess& e, const std::u16string& text, IZltSender*) { return KeyCommandWide(e, text); });
}

}  // namespace kesto
