#pragma once
// The emulated Tavisk clip server's disk recorder (libtavisk_server.so): it listens on one address
// (loopback unless told otherwise) and answers the recorder commands of FORMATS.md ("Tavisk server
// connection", outside/velmar2dcg) from an in-memory table of numbered events. It keeps a journal of
// every command it received and can fail a command on request. One thread serves every connection;
// the state queries may be called from any thread.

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

  // Listens on the numeric address and port (0: the system picks one); false when it cannot.
  bool Start(const std::string& address = "127.0.0.1", int port = 0);
  void Stop();
  int Port() const { return m_port; }

  // The frames a second its timecode texts count (30 unless set).
  void SetFrameRate(int framesPerSecond);
  // An event the recorder holds, with its length in frames.
  void AddEvent(int number, int frames);
  // The next command with this verb fails with the text.
  void FailNext(const std::string& verb, const std::string& text);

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
  void Serve();
  std::string Handle(const std::string& command);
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
  std::vector<std::string> m_journal;
  int m_connections = 0;
};

}  // namespace kesto
