#pragma once
// The emulated Tavisk still and clip server (libtavisk_server.so): it listens on one address (loopback
// unless told otherwise, and then only with a shared token) and answers the still-store and recorder
// commands of FORMATS.md ("Tavisk server connection", outside/velmar2dcg) from in-memory stills,
// channel pictures and numbered events. It keeps a journal of every command it received and can fail,
// delay, cut short or oversize the reply to a command on request. One thread serves every connection;
// the state queries may be called from any thread.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kesto {

class TaviskServerEmulator {
public:
  // The modes ModeQuery answers.
  static constexpr int kEventMode = 1, kPlaylistMode = 4;

  TaviskServerEmulator();
  ~TaviskServerEmulator();
  TaviskServerEmulator(const TaviskServerEmulator&) = delete;
  TaviskServerEmulator& operator=(const TaviskServerEmulator&) = delete;

  // Listens on the numeric address and port (0: the system picks one); false when it cannot. An address
  // other than loopback needs a token, which every connection must then send first ("TOKEN").
  bool Start(const std::string& address = "127.0.0.1", int port = 0, const std::string& token = {});
  void Stop();
  int Port() const { return m_port; }

  // The frames a second its timecode texts count (30 unless set).
  void SetFrameRate(int framesPerSecond);
  // An event the recorder holds, with its length in frames.
  void AddEvent(int number, int frames);
  // The next command with this verb fails with the text.
  void FailNext(const std::string& verb, const std::string& text);
  // The reply to the next command with this verb comes after the delay (ended early by Stop); is cut
  // short (half its bytes, then the connection closes); or announces more bytes than any client takes.
  void DelayNext(const std::string& verb, int milliseconds);
  void TruncateNext(const std::string& verb);
  void OversizeNext(const std::string& verb);

  // ---- the still store ----
  // Texts of a still as the store keeps them (the client's TaviskFileInfo): 0 number, 1 picture path,
  // 2 and 3 width and height, 15 description, 16 to 23 user fields, 28 and 29 two further texts.
  static constexpr int kInfoTexts = 32;
  struct Still {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // B, G, R, A, rows from the top
    std::array<std::string, kInfoTexts> texts;
  };
  // The size of the store's pictures (720 by 486 unless set).
  void SetStillSize(int width, int height);
  // A still (pixels of width × height × 4 bytes); texts 0 to 3 are filled in.
  void AddStill(int number, int width, int height, std::vector<uint8_t> pixels, std::array<std::string, kInfoTexts> texts = {});
  bool GetStill(int number, Still& out) const;
  // The picture last sent to a channel ("CA1" ... "V5"), or put there.
  void SetChannel(const std::string& code, const Still& picture);
  bool GetChannel(const std::string& code, Still& out) const;

  // ---- the recorder's clips ----
  struct EventInfo {
    std::string description, stream1, stream2;
    std::array<std::string, 4> stream1Audio, stream2Audio;
    int stream1Frames = 0, stream2Frames = 0;
  };
  void SetEventInfo(int number, const EventInfo& info);

  struct State {
    int channel = 0;
    int mode = kEventMode;
    int loadedEvent = -1;
    int position = 0;  // frames
    bool playing = false;
    bool loop = false;
    int inFrame = -1, outFrame = -1;  // of the last play; -1 for an open end
    int speed = 0;
    int waitFrame = -1;
    int pendingStops = 0;  // stops that arrived ahead of another command
  };
  State GetState() const;
  // The command texts in the order they arrived (a stop sent ahead of a command is its own entry,
  // "STOPFIRST").
  std::vector<std::string> Journal() const;
  void ClearJournal();
  int Connections() const;

private:
  struct Reply {
    std::string text;
    bool hasData = false;
    std::vector<uint8_t> data;
    int delayMs = 0;
    bool truncate = false, oversize = false;
  };
  void Serve();
  Reply Handle(const std::string& command, const uint8_t* data, size_t dataSize, bool& authorised);
  std::string HandleRecorder(const std::vector<std::string>& f);
  Reply HandleStore(const std::vector<std::string>& f, const uint8_t* data, size_t dataSize, bool& handled);
  bool Passes(const std::string& filter, int number, const std::array<std::string, kInfoTexts>* texts, bool& bad) const;
  static std::vector<uint8_t> Thumbnail(const Still& still);
  int ParseTimecode(const std::string& text) const;

  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::thread m_thread;
  int m_port = 0;
  mutable std::mutex m_lock;
  State m_state;
  int m_fps = 30;
  std::map<int, int> m_events;
  std::map<std::string, std::string> m_failures;
  std::map<std::string, int> m_delays;
  std::map<std::string, int> m_truncate, m_oversize;
  std::condition_variable m_stopSignal;
  std::string m_token;
  int m_stillWidth = 720, m_stillHeight = 486;
  std::map<int, Still> m_stills;
  std::map<std::string, Still> m_channels;
  std::map<int, EventInfo> m_eventInfo;
  std::vector<std::string> m_journal;
  int m_connections = 0;
};

}  // namespace kesto
