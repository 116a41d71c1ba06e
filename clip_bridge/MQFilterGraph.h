#pragma once
// The filter-graph base every Matrox clip player stands on: it loads the DigiSuite SDK by name, owns the
// filter graph, its lock and its event delivery, converts between frames and graph seconds at the board's
// standard, and keeps its own error text (which nothing shows).

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "outside/matrox/MtxSdk.h"

namespace tolvex {

// An MQ event: the category, code and severity words of its header and its text fields.
class CMQEventInfo {
public:
  explicit CMQEventInfo(const std::u16string& info);
  uint32_t Category() const { return m_category; }
  uint32_t Code() const { return m_code; }
  uint32_t Severity() const { return m_severity; }
  // The nth text field (0: the filter that sent the event), empty when there is none.
  std::string Text(size_t n) const { return n < m_texts.size() ? m_texts[n] : std::string(); }

private:
  uint32_t m_category = 0, m_code = 0, m_severity = 0;
  std::vector<std::string> m_texts;
};

class CMQFilterGraph : private mtx::IEventSink {
public:
  CMQFilterGraph();
  ~CMQFilterGraph() override;
  CMQFilterGraph(const CMQFilterGraph&) = delete;
  CMQFilterGraph& operator=(const CMQFilterGraph&) = delete;

  // The SDK's entry table, or null (no DigiSuite SDK on this machine: no Matrox hardware).
  static const mtx::SdkEntry* Sdk();

  virtual int HandleFGEvent(long code, long param1, long param2);
  virtual int HandleMQEvent(const CMQEventInfo* info);
  virtual long BuildGraph();
  virtual long DisassembleGraph();

  std::recursive_mutex& GraphLock() { return m_graphLock; }
  std::string BaseErrorText() const;

  // Graph seconds and frames at the board's standard.
  int SecondsToFrames(double seconds) const;
  double FramesToSeconds(int frames) const;
  int LengthToFrames(int64_t length100ns) const;

protected:
  long InitializeGraph(int flag);  // negative: no graph
  int EnumerateCardSets(mtx::CardSet* table, int capacity);
  long SelectCardSet(const mtx::CardSet& set);
  long AddFilter(const char* classId, mtx::IFilter** out, const char* name);
  long RemoveFilter(mtx::IFilter* filter);
  long ConnectPins(mtx::IFilter* out, const char* outPin, mtx::IFilter* in, const char* inPin);
  long DisconnectPin(mtx::IFilter* filter, const char* pin, int direction);
  long SetSourceCutList(mtx::IFilter* source, const mtx::CCutList& list, const mtx::MediaType& type);
  long RunGraph();
  long StopGraph(double* position = nullptr);
  long PauseGraph(double* position = nullptr);
  int GetGraphState(int timeoutMs = 0) const;  // 0 none, 1 stopped, 2 paused, 3 running, 6 transition, -1
  double GetPosition() const;
  double GetDuration() const;
  long SetPositions(double position, double stop);
  long Rewind() { return SetPositions(0, GetDuration()); }
  long BeginScrub();
  long EndScrub(int timeoutMs);
  long ScrubSeek(double seconds);
  long PlayFromTo(double from, double to);
  int GraphVideoStandard() const { return m_standard; }  // 1 NTSC, 2 PAL, 3 SECAM
  void RecordError(const std::string& message, long code);
  // Events reach the handlers only between these two; the destructor of the most derived player detaches.
  void AttachEvents();
  void DetachEvents();
  mtx::IFilterGraph* Graph() const { return m_graph; }

private:
  void OnGraphEvent(long code, long param1, long param2) override;
  void OnMQEvent(const std::u16string& info) override;

  mtx::IFilterGraph* m_graph = nullptr;
  std::recursive_mutex m_graphLock;
  int m_standard = mtx::kNtsc;
  mutable std::mutex m_errorLock;
  std::string m_errorText;
};

}  // namespace tolvex
