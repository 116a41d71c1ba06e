#pragma once
// The disk recorder channel of a Tavisk clip and still server, reached over TCP (the framing and the
// commands are in FORMATS.md, "Tavisk server connection"). Clips on the recorder are numbered events;
// the list, thumbnail and number-format calls of CTaviskFile work on them. Every call blocks on the
// network for at most the reply time-out and answers 1 on success, 0 on failure; the failure's text is
// kept for GetLastHWError. One object is one connection; a caller that shares one object between threads
// serialises its calls.

#include <atomic>
#include <cstdint>
#include <string>

#include "outside/velmar2dcg/TaviskFile.h"

// What the recorder keeps with a clip: its description, its two streams with their names, up to four
// audio texts each and their lengths in frames (decimal texts). Texts are at most 255 characters.
struct tagTaviskEventInfo {
  std::string description;
  std::string stream1, stream2;
  std::string stream1Audio[4], stream2Audio[4];
  std::string stream1Frames, stream2Frames;
};

class CTaviskDDR : public CTaviskFile {
public:
  // The engine's process-wide settings of the recorder: the host (a name or numeric address,
  // optionally with ":port"; port kDefaultPort without one) and its switches.
  static constexpr int kDefaultPort = 5681;
  static constexpr int kReplyTimeoutMs = kDefaultTimeoutMs;
  // The longest reply of a recorder command, and the longest error text kept.
  static constexpr uint32_t kMaxReply = kMaxText;

  static void SetHostname(const std::string& host);
  static std::string GetHostname();
  std::string Hostname() const { return GetHostname(); }
  void Hostname(const std::string& host) { SetHostname(host); }
  // Playlist mode instead of event mode when the channel is set up.
  static void EnablePlaylistMode(bool on);
  static bool EnablePlaylistMode();
  // The second recorder channel instead of the first.
  static void EnableDualChannel(bool on);
  static bool EnableDualChannel();
  // Whether cued events wait for the house timecode, and whether the recorder's commands are to be
  // logged: settings the engine keeps for the clip device and the configuration dialog.
  static void EnableTimecodeWait(bool on);
  static bool EnableTimecodeWait();
  static void EnableLogging(bool on);
  static bool EnableLogging();
  // Clip numbers have 4 or 8 digits: "%04d" or "%08d".
  void SetFormatLength(int digits);
  static std::string GetFormat();

  CTaviskDDR();
  ~CTaviskDDR() override;

  // Opens the connection (kept open when it already is, dropped first for retry 1); 0 when the
  // recorder is disabled or cannot be reached.
  int Connect(int retry) override;
  void Disconnect() { Close(); }

  // Channel and mode.
  int SetChannel();
  int PlaylistMode();
  int EventMode();
  // The server's mode: 4 in playlist mode, 1 in event mode; -1 when it cannot be asked.
  int ModeQuery();
  int ChannelSetQuery();

  // Transport. Timecodes are "hh:mm:ss:ff" texts; an empty text leaves that end open.
  int LoadEvent(int event);
  int Play(const std::string& in, const std::string& out, bool loop, int speed);
  int Stop();
  int Jog(int speed);
  int FastForward();
  int Rewind();
  int Goto(const std::string& timecode);
  // The server runs its cued event when the house timecode reaches the frame.
  int WaitForTimeCode(int frame);
  // The current frame and the cued event's length in frames; 0 when they cannot be read.
  int CurrentTimeCode(int& frame);
  int Duration(int& frames);

  // What the recorder keeps of the clip `name` (its number); 0 when it has no such clip.
  int GetEventInfo(tagTaviskEventInfo& info, const std::string& name);

  int DeviceType(char* buffer, int size);
  int SoftwareVersion(char* buffer, int size);

  // Set while a stop of the running playlist is owed: the next command asks the server to stop first.
  std::atomic<bool> PendingStop{false};

protected:
  std::string ServerHost() const override { return GetHostname(); }
  std::string NumberFormat() const override { return GetFormat(); }

private:
  // Sends one recorder command and reads its reply; the reply's first value goes to `value`.
  int Command(const std::string& command, std::string* value = nullptr);
};
