#pragma once
// The emulated DigiSuite board behind libmtxsdk.so, as tests see it: the clock (real time, or stepped by
// the test), failures to inject, events to post, the filters of the graphs and the frames the board put
// out. The clip players never include this header; they load the library by name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mtx {
struct Graph;
}

namespace mtx::emu {

// One frame of the board's main output: what each track showed ("" and -1 for black or silence).
struct OutputFrame {
  int64_t tick = 0;
  bool black = false;  // the main output select has no input
  std::string video, matte, left, right;
  int videoFrame = -1, matteFrame = -1, leftFrame = -1, rightFrame = -1;
  // The picture put out: the video frame decoded with FFmpeg, its alpha the matte's grey level (opaque
  // without a matte); 8-bit RGBA, bottom row first. Empty for black, and for frames older than the last
  // kPictureFrames (the pictures of a long run would not fit in memory).
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// A request an SDTI device took: the board (card set index), the control code and the input record.
struct SdtiRequest {
  int board = 0;
  uint32_t code = 0;
  std::vector<uint8_t> input;
};

class Emulator {
public:
  static constexpr size_t kPictureFrames = 32;
  static Emulator& Get();

  // Stepped: frames advance only through Step. Real time otherwise (the default, unless
  // KESTO_MATROX_CLOCK=stepped).
  void SetSteppedClock(bool stepped);
  bool SteppedClock() const;
  void Step(int frames);

  // The nth pin connection from now (1-based) fails; 0 clears. Likewise the named filter's creation and
  // the interface queries of the named interface.
  void FailConnect(int nth);
  void FailAddFilter(const std::string& displayName);
  void FailQueryInterface(const std::string& iid);
  void SetSwitchBusy(bool busy);  // every switching source reports state 1
  // While held, a graph's Run does not return (a board that hangs); releasing lets the waiting runs go.
  void HoldRuns(bool hold);
  void ClearFailures();

  // Events delivered to every graph's sink, on its event thread.
  void PostGraphEvent(long code, long param1, long param2);
  // Several events queued at once: none is delivered before the last is on the queue.
  struct GraphEvent {
    long code, param1, param2;
  };
  void PostGraphEvents(const std::vector<GraphEvent>& events);
  void PostMQEvent(uint32_t category, uint32_t code, uint32_t severity, const std::vector<std::string>& texts);
  // True once no graph has an event waiting or being delivered.
  bool WaitIdle(int timeoutMs);

  // Display names of the filters in the graphs that exist, in the order they were added.
  std::vector<std::string> Filters();
  // Their class identifiers, in the same order (filters added without a display name show only here).
  std::vector<std::string> FilterClasses();
  // Every frame is also written as a PNG file into the folder $KESTO_MATROX_FRAMES names, when it is set.
  std::vector<OutputFrame> Frames();
  void ClearFrames();
  std::vector<SdtiRequest> SdtiRequests();
  void ClearSdtiRequests();
  // How often the driver service "DigiCtrl" was started.
  int ServiceStarts();
  // The standard identifier of the last media-type lookup, in registry text form.
  std::string LastLookupStandard();

  // Used by the library itself.
  void Register(Graph* graph);
  void Unregister(Graph* graph);
  void Record(const OutputFrame& frame);
  void SetLastLookupStandard(const std::string& standard);
  bool TakeConnectFailure();
  bool AddFilterFails(const std::string& displayName);
  bool QueryFails(const std::string& iid);
  bool SwitchBusy();
  void WaitWhileRunsHeld();

private:
  Emulator();
  void Ticker();
  struct State;
  State* m_state;
};

}  // namespace mtx::emu
