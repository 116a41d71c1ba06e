/*
 * Turns recorder operations into tab-separated text commands on the connection inherited from
 * CTaviskFile. The transport, mode and query calls go through Command, which connects when needed,
 * puts an owed stop in front, logs the exchange and hands back the first reply value. GetEventInfo
 * needs the whole reply and uses Call directly, so it neither carries an owed stop nor appears in
 * the log. The host and switches are shared by all objects of the process.
 */
#include "TaviskDDR.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex g_ddrSettingsLock;
std::string g_ddrHost = "127.0.0.1";
std::atomic<bool> g_playlistMode{false}, g_dualChannel{false}, g_timecodeWait{true}, g_logging{false};
std::atomic<int> g_clipDigits{4};

// Cuts the text to size - 1 characters and ends it with a NUL: "1.2.3" in a buffer of 4 becomes
// "1.2".
int CopyDdrText(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const size_t n = std::min(text.size(), size_t(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return text.empty() ? 0 : 1;
}

}  // namespace

void CTaviskDDR::SetHostname(const std::string& host) {
  std::lock_guard lock(g_ddrSettingsLock);
  g_ddrHost = host;
}

std::string CTaviskDDR::GetHostname() {
  std::lock_guard lock(g_ddrSettingsLock);
  return g_ddrHost;
}

void CTaviskDDR::EnablePlaylistMode(bool on) { g_playlistMode = on; }
bool CTaviskDDR::EnablePlaylistMode() { return g_playlistMode; }
void CTaviskDDR::EnableDualChannel(bool on) { g_dualChannel = on; }
bool CTaviskDDR::EnableDualChannel() { return g_dualChannel; }
void CTaviskDDR::EnableTimecodeWait(bool on) { g_timecodeWait = on; }
bool CTaviskDDR::EnableTimecodeWait() { return g_timecodeWait; }
void CTaviskDDR::EnableLogging(bool on) { g_logging = on; }
bool CTaviskDDR::EnableLogging() { return g_logging; }
void CTaviskDDR::SetFormatLength(int digits) { g_clipDigits = digits == 8 ? 8 : 4; }
std::string CTaviskDDR::GetFormat() { return g_clipDigits == 8 ? "%08d" : "%04d"; }

// Kind 1 makes the inherited list, range and thumbnail calls send their EVENT commands.
CTaviskDDR::CTaviskDDR() : CTaviskFile(kDefaultPort, 1) {}

CTaviskDDR::~CTaviskDDR() { Disconnect(); }

// The enable switch is looked at when connecting; Command does not come here while the connection
// is open.
int CTaviskDDR::Connect(int retry) {
  if (!EnableDDR()) {
    SetError(kNotEnabled, "The Tavisk DDR is not enabled");
    return 0;
  }
  return CTaviskFile::Connect(retry);
}

int CTaviskDDR::Command(const std::string& command, std::string* value) {
  if (!IsOpen() && Connect(0) == 0) return 0;
  std::string text = command;
  // The exchange reads and clears the flag in one step, so one command alone carries the stop: a
  // Play goes out as "STOPFIRST", a tab and the PLAY command. It comes after connecting, so a
  // failed connection leaves the stop owed.
  if (PendingStop.exchange(false)) text = "STOPFIRST\t" + text;
  std::vector<std::string> values;
  const bool done = Call(text, &values);
  if (g_logging) {
    char error[CTaviskDDR::kMaxReply + 1] = {};
    if (!done) GetLastHWError(error, int(sizeof error));
    WriteLog(ServerHost() + "\t" + text + "\t" + (done ? (values.empty() ? std::string("OK") : "OK " + values[0]) : "FAILED " + std::string(error)));
  }
  if (!done) return 0;
  if (value) *value = values.empty() ? std::string() : values[0];
  return 1;
}

int CTaviskDDR::GetEventInfo(tagTaviskEventInfo& info, const std::string& name) {
  int number = 0;
  // Digits alone are let through, so a name cannot bring a tab that would add a field to the
  // command.
  if (name.empty() || name.size() > 10 || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    SetError(kRefused, "No such clip on the Tavisk server");
    return 0;
  }
  number = std::atoi(name.c_str());
  if (!IsOpen() && Connect(0) == 0) return 0;
  std::vector<std::string> v;
  if (!Call("EVENTINFO\t" + std::to_string(number), &v)) return 0;
  // The order is fixed: 0 description, 1 stream 1, 2 to 5 its audio, 6 stream 2, 7 to 10 its
  // audio, 11 and 12 the frame counts.
  if (v.size() != 13) {
    SetError(kBadReply);
    return 0;
  }
  auto cut = [](const std::string& t) { return t.substr(0, TaviskFileInfo::kMaxText); };
  tagTaviskEventInfo read;
  read.description = cut(v[0]);
  read.stream1 = cut(v[1]);
  for (int i = 0; i < 4; ++i) read.stream1Audio[i] = cut(v[2 + size_t(i)]);
  read.stream2 = cut(v[6]);
  for (int i = 0; i < 4; ++i) read.stream2Audio[i] = cut(v[7 + size_t(i)]);
  read.stream1Frames = cut(v[11]);
  read.stream2Frames = cut(v[12]);
  info = read;
  return 1;
}

int CTaviskDDR::SetChannel() { return Command(std::string("CHANNEL\t") + (EnableDualChannel() ? "2" : "1")); }
int CTaviskDDR::PlaylistMode() { return Command("MODE\tPLAYLIST"); }
int CTaviskDDR::EventMode() { return Command("MODE\tEVENT"); }

// A reply that is empty or not a number gives 0, which stays distinct from the -1 of a failed
// command.
int CTaviskDDR::ModeQuery() {
  std::string value;
  if (!Command("MODEQUERY", &value)) return -1;
  return std::atoi(value.c_str());
}

int CTaviskDDR::ChannelSetQuery() {
  std::string value;
  if (!Command("CHANNELS", &value)) return 0;
  return std::atoi(value.c_str());
}

int CTaviskDDR::LoadEvent(int event) { return Command("LOAD\t" + std::to_string(event)); }

// Empty timecodes still take their place: Play("", "", true, 5) sends PLAY, two empty fields, 1
// and 5.
int CTaviskDDR::Play(const std::string& in, const std::string& out, bool loop, int speed) {
  return Command("PLAY\t" + in + "\t" + out + "\t" + (loop ? "1" : "0") + "\t" + std::to_string(speed));
}

int CTaviskDDR::Stop() { return Command("STOP"); }
int CTaviskDDR::Jog(int speed) { return Command("JOG\t" + std::to_string(speed)); }
int CTaviskDDR::FastForward() { return Command("FASTFORWARD"); }
int CTaviskDDR::Rewind() { return Command("REWIND"); }
int CTaviskDDR::Goto(const std::string& timecode) { return Command("GOTO\t" + timecode); }
int CTaviskDDR::WaitForTimeCode(int frame) { return Command("WAITTIMECODE\t" + std::to_string(frame)); }

// The frame is written on success only, so a caller's old value survives a failure.
int CTaviskDDR::CurrentTimeCode(int& frame) {
  std::string value;
  if (!Command("TIMECODE", &value)) return 0;
  frame = std::atoi(value.c_str());
  return 1;
}

int CTaviskDDR::Duration(int& frames) {
  std::string value;
  if (!Command("DURATION", &value)) return 0;
  frames = std::atoi(value.c_str());
  return 1;
}

// The result says whether the server answered, not whether the text fitted the buffer.
int CTaviskDDR::DeviceType(char* buffer, int size) {
  std::string value;
  if (!Command("DEVICETYPE", &value)) return 0;
  CopyDdrText(value, buffer, size);
  return 1;
}

int CTaviskDDR::SoftwareVersion(char* buffer, int size) {
  std::string value;
  if (!Command("VERSION", &value)) return 0;
  CopyDdrText(value, buffer, size);
  return 1;
}
