#pragma once
// The DigiSuite SDK as the clip players see it: a filter graph whose filters are made by class identifier,
// switching and scrub sources that play cut lists, the media-type registry and the media mapper. The
// library is loaded by name ("mtxsdk.dll"); its one entry point `MtxSdkOpen` hands out the factories.
// Results are 32-bit status codes: negative is failure.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Guid.h"

namespace mtx {

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = int32_t(0x80004005);
inline constexpr HRESULT E_NOINTERFACE = int32_t(0x80004002);
inline constexpr HRESULT E_INVALIDARG = int32_t(0x80070057);
inline constexpr HRESULT E_NOT_CONNECTED = int32_t(0x80040209);  // a pin with no peer
inline constexpr HRESULT E_TIMEOUT = int32_t(0x800705B4);

// Graph states as the graph reports them.
inline constexpr int kStateNone = 0, kStateStopped = 1, kStatePaused = 2, kStateRunning = 3, kStateTransition = 6;

// Video standards of a board.
inline constexpr int kNtsc = 1, kPal = 2, kSecam = 3;

// Graph event codes delivered to the sink.
inline constexpr long EC_COMPLETE = 1;
inline constexpr long EC_ERRORABORT = 3;
inline constexpr long EC_OLE_EVENT = 0x18;

// An EC_OLE_EVENT from the MQ layer carries the address of this block as its first parameter.
inline constexpr uint32_t kMQOleMarker = 0x99889988;
struct MQOleEvent {
  uint32_t marker = kMQOleMarker;
  uint32_t size = 32;
  int32_t status = 0;
  uint32_t reserved[5] = {};
};
static_assert(sizeof(MQOleEvent) == 32);
inline constexpr int32_t kMQStatusEventPending = int32_t(0x80041082);

// Header words of an MQ switch-complete event.
inline constexpr uint32_t kMQCategorySwitch = 0x10008;
inline constexpr uint32_t kMQCodeSwitchComplete = 0x41065;

struct CardSet {
  kesto::GUID id;
  char name[129] = {};
  uint32_t flags = 0;  // kCardSetDigiSuiteLE or kCardSetDigiServer
};
inline constexpr uint32_t kCardSetDigiSuiteLE = 1;
inline constexpr uint32_t kCardSetDigiServer = 2;

// The media type of a cut list, as the media-type registry hands it out.
struct MediaType {
  kesto::GUID majortype;
  kesto::GUID subtype;     // the format identifier asked for
  kesto::GUID formattype;  // the video standard identifier asked for
  uint32_t sampleSize = 0;
  uint32_t fixedSize = 1;
};
static_assert(sizeof(MediaType) <= 72);

// A cut-list type block: 392 bytes, the media type at byte 320.
inline constexpr size_t kCutListTypeSize = 392;
inline constexpr size_t kCutListTypeMediaOffset = 320;
struct REG_CUTLISTTYPE {
  uint8_t bytes[kCutListTypeSize] = {};
  MediaType* Media() { return reinterpret_cast<MediaType*>(bytes + kCutListTypeMediaOffset); }
  const MediaType* Media() const { return reinterpret_cast<const MediaType*>(bytes + kCutListTypeMediaOffset); }
};
static_assert(sizeof(REG_CUTLISTTYPE) == kCutListTypeSize);

// The cut-list classes: header-only values, so a cut list crosses the library boundary as plain data.
struct CCutListElement {
  uint32_t duration = 0;
  std::string file;  // empty for filler
  uint32_t in = 0, out = 0;
  bool filler = false;
  bool audio = false;
};
struct CVideoCutListElement : CCutListElement {
  CVideoCutListElement(uint32_t d, std::string f, uint32_t i, uint32_t o, uint32_t, uint32_t, uint32_t, int,
                       uint32_t, int fillerFlag) {
    duration = d, file = std::move(f), in = i, out = o, filler = fillerFlag != 0;
  }
};
struct CAudioCutListElement : CCutListElement {
  CAudioCutListElement(uint32_t d, std::string f, uint32_t i, uint32_t o, uint32_t, uint32_t, uint32_t, int, int,
                       uint32_t, int fillerFlag) {
    duration = d, file = std::move(f), in = i, out = o, filler = fillerFlag != 0, audio = true;
  }
};
class CCutList {
public:
  explicit CCutList(int standard) : m_standard(standard) {}
  int Standard() const { return m_standard; }
  void AddElement(const CCutListElement& e) { m_elements.push_back(e); }
  size_t Count() const { return m_elements.size(); }
  const CCutListElement& At(size_t i) const { return m_elements[i]; }
  void RemoveAt(size_t i) { m_elements.erase(m_elements.begin() + long(i)); }
  uint32_t Frames() const {
    uint32_t n = 0;
    for (const auto& e : m_elements) n += e.duration;
    return n;
  }
  const std::vector<CCutListElement>& Elements() const { return m_elements; }

private:
  int m_standard;
  std::vector<CCutListElement> m_elements;
};

// Interface identifiers the filters answer.
inline constexpr const char* IID_IMultiFileSourceFilter = "{327FB981-8104-11D0-832F-00A024D24AC9}";
inline constexpr const char* IID_IMultiFileCutlistFilter = "{C623B523-AEE5-11D1-A320-0060972A1CA3}";
inline constexpr const char* IID_IMultiFileSwitch = "{C623B524-AEE5-11D1-A320-0060972A1CA3}";
inline constexpr const char* IID_ICutListSourceFilter = "{7CF866A0-5BE7-11CF-A5E7-0020AF053D8F}";
inline constexpr const char* IID_IMediaPosition = "{56A868B2-0AD4-11CE-B03A-0020AF0BA770}";

class IFilter {
public:
  virtual ~IFilter() = default;
  virtual std::string Name() const = 0;
  virtual std::string ClassId() const = 0;
  // The interface or null (E_NOINTERFACE).
  virtual HRESULT QueryInterface(const char* iid, void** out) = 0;
};

class IMultiFileSourceFilter {
public:
  virtual ~IMultiFileSourceFilter() = default;
  virtual int CutListCount() const = 0;
};

class IMultiFileCutlistFilter {
public:
  virtual ~IMultiFileCutlistFilter() = default;
  // Keeps a copy of the list; writes the identifier it gives the list.
  virtual HRESULT AddCutList(const CCutList& list, const MediaType& type, int* id) = 0;
};

class IMultiFileSwitch {
public:
  virtual ~IMultiFileSwitch() = default;
  virtual HRESULT Cue(int id) = 0;
  virtual HRESULT IsCued(int id, int timeoutMs) = 0;  // S_OK cued, else failure
  virtual HRESULT GetState(int* state) = 0;           // 1 busy, 0 ready
  virtual HRESULT SwitchAt(int id, int64_t frameTime) = 0;
  virtual HRESULT GetLastSwitchTime(int64_t* frameTime) = 0;
  virtual HRESULT Reset(int id) = 0;
  virtual HRESULT SetCueProperties(bool a, bool b, int flags) = 0;
  virtual HRESULT GetProgress(int* frame) = 0;  // frames played of the current list
};

class ICutListSourceFilter {
public:
  virtual ~ICutListSourceFilter() = default;
  virtual HRESULT Sync() = 0;
};

class IMediaPosition {
public:
  virtual ~IMediaPosition() = default;
  virtual HRESULT CurrentPosition(double* seconds) = 0;
};

// Where graph and MQ events go; called on the graph's event thread.
class IEventSink {
public:
  virtual ~IEventSink() = default;
  virtual void OnGraphEvent(long code, long param1, long param2) = 0;
  // An MQ event: a 36-byte header (category, code, severity at bytes 8, 12, 16), then zero-terminated texts.
  virtual void OnMQEvent(const std::u16string& info) = 0;
};

class IFilterGraph {
public:
  virtual ~IFilterGraph() = default;
  virtual HRESULT Initialize(int flag) = 0;
  virtual int EnumerateCardSets(CardSet* table, int capacity) = 0;
  virtual HRESULT SelectCardSet(const CardSet& set) = 0;
  virtual HRESULT AddFilter(const char* classId, IFilter** out, const char* name) = 0;
  virtual HRESULT RemoveFilter(IFilter* filter) = 0;  // the filter is gone afterwards
  // inPin null: the first free input pin of `in`.
  virtual HRESULT ConnectPins(IFilter* out, const char* outPin, IFilter* in, const char* inPin) = 0;
  virtual HRESULT DisconnectPin(IFilter* filter, const char* pin, int direction) = 0;
  virtual HRESULT SetSourceCutList(IFilter* source, const CCutList& list, const MediaType& type) = 0;
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause(double* position) = 0;
  virtual HRESULT Stop(double* position) = 0;
  virtual int GetState(int timeoutMs) = 0;
  virtual double Position() = 0;
  virtual double Duration() = 0;
  virtual HRESULT SetPositions(double position, double stop) = 0;
  virtual HRESULT BeginScrub() = 0;
  virtual HRESULT EndScrub(int timeoutMs) = 0;
  virtual HRESULT ScrubSeek(double seconds) = 0;
  virtual HRESULT PlayFromTo(double from, double to) = 0;
  virtual int VideoStandard() = 0;
  virtual void SetEventSink(IEventSink* sink) = 0;  // null: no more events; waits for one being delivered
  // Takes the next waiting event off the queue undelivered; S_FALSE when none waits.
  virtual HRESULT DiscardNextEvent() = 0;
  virtual void Teardown() = 0;                       // every filter leaves the graph
};

class IMediaTypeRegistry {
public:
  virtual ~IMediaTypeRegistry() = default;
  virtual HRESULT GetCutListType(REG_CUTLISTTYPE* block, const kesto::GUID& format, const kesto::GUID& standard) = 0;
};

struct MediaFileInfo {
  int compression = 0;  // kCompression...
  int standard = 0;     // kNtsc, kPal or 0 (no video)
  int64_t length = 0;   // 100 ns units
  int audioChannels = 0;
};
inline constexpr int kCompressionNone = 0, kCompressionMjpeg = 1, kCompressionDv = 2, kCompressionMpeg2 = 3,
                     kCompressionOther = 4, kCompressionAudio = 5;

struct SdkEntry {
  IFilterGraph* (*CreateFilterGraph)();
  IMediaTypeRegistry* (*CreateMediaTypeRegistry)();
  // 0, or a negative code for a file that is missing, not a regular file or not a media file.
  HRESULT (*GetMediaFileInfo)(const char* path, MediaFileInfo* info);
  // The board's driver service ("DigiCtrl"): its state (1 stopped, 2 starting, 3 stopping, 4 running)
  // and the wait it suggests before the next query; start (1) or stop (0). Failure for another name.
  HRESULT (*QueryService)(const char* name, int* state, int* waitHintMs);
  HRESULT (*ControlService)(const char* name, int start);
  // Records `frames` frames of the board's input into a clip file at the board's standard.
  HRESULT (*CaptureInput)(const char* path, int frames);
  // The board drivers' devices ("\\.\DigiSuiteSDTI<n>" for the SDTI device of DigiServer card set n):
  // open an existing one, send it a device-control request with an input record, close it.
  HRESULT (*OpenDevice)(const char* name, void** device);
  HRESULT (*DeviceControl)(void* device, uint32_t code, const void* input, uint32_t inputSize);
  void (*CloseDevice)(void* device);
};

}  // namespace mtx

extern "C" const mtx::SdkEntry* MtxSdkOpen();
