/*
 * Declares the graph behind the SDK's interface and the helper functions the emulated library
 * shares. Callers enter through the overrides, the clock enters through Tick, and both meet in the
 * state under m_lock; events leave through Post and the event thread under m_eventLock. Where both
 * locks are needed, m_lock is taken first.
 */
#pragma once
// What the parts of the emulated SDK share: the graph, its filters, the media helpers.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/matrox/MtxSdk.h"

namespace mtx {

class Filter;

// One graph with its lock, its filters and its event thread.
struct Graph : IFilterGraph {
  Graph();
  ~Graph() override;

  HRESULT Initialize(int flag) override;
  int EnumerateCardSets(CardSet* table, int capacity) override;
  HRESULT SelectCardSet(const CardSet& set) override;
  HRESULT AddFilter(const char* classId, IFilter** out, const char* name) override;
  HRESULT RemoveFilter(IFilter* filter) override;
  HRESULT ConnectPins(IFilter* out, const char* outPin, IFilter* in, const char* inPin) override;
  HRESULT DisconnectPin(IFilter* filter, const char* pin, int direction) override;
  HRESULT SetSourceCutList(IFilter* source, const CCutList& list, const MediaType& type) override;
  HRESULT Run() override;
  HRESULT Pause(double* position) override;
  HRESULT Stop(double* position) override;
  int GetState(int timeoutMs) override;
  double Position() override;
  double Duration() override;
  HRESULT SetPositions(double position, double stop) override;
  HRESULT BeginScrub() override;
  HRESULT EndScrub(int timeoutMs) override;
  HRESULT ScrubSeek(double seconds) override;
  HRESULT PlayFromTo(double from, double to) override;
  int VideoStandard() override;
  void SetEventSink(IEventSink* sink) override;
  HRESULT DiscardNextEvent() override;
  void Teardown() override;

  // Called by the clock with the emulator's lock held.
  void Tick();
  bool Running();
  // Returns at once; the event runs later on the event thread.
  void Post(std::function<void(IEventSink*)> event);
  void PostAll(std::vector<std::function<void(IEventSink*)>> events);
  bool Idle();
  std::vector<std::string> FilterNames();
  std::vector<std::string> FilterClasses();

  // SECAM shares PAL's 25 frames per second; NTSC is 30000/1001, about 29.97.
  double FramePeriod() const { return m_standard == kNtsc ? 1001.0 / 30000.0 : 1.0 / 25.0; }
  Filter* Find(IFilter* f);
  Filter* FindClass(const std::string& classId);
  // The caller must hold m_lock.
  void PresentLocked();
  void PostSwitchComplete(const std::string& sender);

  // Recursive because methods holding it call others that lock too, as Tick does with Duration.
  std::recursive_mutex m_lock;
  // Owns the filters; the IFilter pointers given out end with RemoveFilter or Teardown.
  std::vector<std::unique_ptr<Filter>> m_filters;
  int m_state = kStateNone;
  int m_standard = kNtsc;
  int64_t m_ticks = 0;     // frames since the graph last ran
  int64_t m_clock = 0;     // frames since the graph was made
  bool m_scrubbing = false;
  int64_t m_scrubPosition = 0;
  // The last frame to play while scrubbing, or -1 for the end of the list.
  int64_t m_scrubStop = -1;
  bool m_completePosted = false;
  std::chrono::steady_clock::time_point m_runStart;
  int64_t m_realTicks = 0;

  std::mutex m_eventLock;
  std::condition_variable m_eventWake;
  std::deque<std::function<void(IEventSink*)>> m_events;
  // Not owned; the caller clears it before destroying the sink.
  IEventSink* m_sink = nullptr;
  // True while the event thread is inside the sink with m_eventLock released.
  bool m_delivering = false;
  bool m_quit = false;
  std::thread m_eventThread;
};


IMediaTypeRegistry* NewMediaTypeRegistry();
HRESULT ProbeMediaFile(const char* path, MediaFileInfo* info);
HRESULT CaptureInput(const char* path, int frames);
HRESULT OpenDevice(const char* name, void** device);
HRESULT DeviceControl(void* device, uint32_t code, const void* input, uint32_t inputSize);
void CloseDevice(void* device);
std::vector<CardSet> ConfiguredCardSets();

}  // namespace mtx
