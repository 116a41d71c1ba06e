#pragma once
// The disk recorder channel of a Tavisk clip and still server, reached over TCP (the framing and the
// commands are in FORMATS.md, "Tavisk server connection"). Clips on the recorder are numbered events.
// Every call blocks on the network for at most the reply time-out and answers 1 on success, 0 on
// failure; the failure's text is kept for GetLastHWError. One object is one connection; a caller that
// shares one object between threads serialises its calls.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CTaviskDDR {
public:
  // The engine's process-wide settings of the recorder: the host (a name or numeric address,
  // optionally with ":port"; port kDefaultPort without one) and its switches.
  static constexpr int kDefaultPort = 5681;
  static constexpr int kReplyTimeoutMs = 5000;
  // The longest reply the connection accepts, and the longest error text it keeps.
  static constexpr uint32_t kMaxReply = 64 * 1024;
  static constexpr size_t kMaxErrorText = 260;

  static void SetHostname(const std::string& host);
  static std::string GetHostname();
  // The recorder is in use at all; without it nothing connects.
  static void EnableDDR(bool on);
  static bool EnableDDR();
  // Playlist mode instead of event mode when the channel is set up.
  static void EnablePlaylistMode(bool on);
  static bool EnablePlaylistMode();
  // The second recorder channel instead of the first.
  static void EnableDualChannel(bool on);
  static bool EnableDualChannel();

  CTaviskDDR() = default;
  ~CTaviskDDR();
  CTaviskDDR(const CTaviskDDR&) = delete;
  CTaviskDDR& operator=(const CTaviskDDR&) = delete;

  // Opens the connection (kept open when it already is); 0 when the recorder is disabled or cannot
  // be reached. The argument is the engine's retry switch, unused here.
  int Connect(int retry);
  void Disconnect();
  bool IsOpen() const { return m_fd >= 0; }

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

  // The text of the last failure, cut to the buffer (always terminated); nonzero when there is one.
  int GetLastHWError(char* buffer, int size) const;
  std::string Hostname() const { return GetHostname(); }
  int DeviceType(char* buffer, int size);
  int SoftwareVersion(char* buffer, int size);

  // Set while a stop of the running playlist is owed: the next command asks the server to stop first.
  std::atomic<bool> PendingStop{false};

private:
  // Sends one command and reads its reply; the reply's fields after the result go to `values`.
  int Call(const std::string& command, std::string* values = nullptr);
  void SetError(const std::string& text);

  int m_fd = -1;
  mutable std::mutex m_errorLock;
  std::string m_lastError;
};
