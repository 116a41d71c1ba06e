#pragma once
// The interactive-TV event element (type 20): a control element that carries the interactive-TV events
// of a scene, at most one per frame. When playback on air reaches an event's frame the element builds
// the event's transport text and hands it to the interactive-TV event view, which previews the page and
// sends the texts to the event target. While the channel plays the element also paces playback to
// wall-clock time. It draws nothing.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/MessageHub.h"
#include "scene/Primitive.h"

namespace kesto {

class Archive;

// The message that hands a fired event to the event view.
inline constexpr UINT kItvEventFiredMessage = 1036;

// One interactive-TV event. The event view fills `displayName` with the target address and `name` with
// the target port, and `confirm` is its "Pause" box.
struct CITVEvent {
  std::string basePage;       // full path of a transport B event's HTML page
  std::string displayName;
  std::string name;
  std::string htmlFileBase;   // base written for the HTML files of a package
  std::string imageFileBase;  // base written for the image files of a package
  int32_t frame = 0;
  std::string linkUrl;
  std::string linkType;
  std::string linkName;
  std::string linkScript;     // transport A's script trigger
  std::string packageScript;  // transport B's script trigger
  std::string expires;
  std::string spare;          // stored and copied only
  int32_t transport = 0;      // 1 transport B, anything else transport A
  int32_t triggerOnly = 0;    // transport B sends a trigger instead of the package
  int32_t viewAs = 0;         // "Web" 0, "TV" 1
  int32_t expiresSwitch = 0;
  int32_t confirm = 0;        // the view asks "Transmit ?" first
  int32_t sendSoap = 0;

  bool IsTransportB() const { return transport == 1; }
  // The event record (version 4; versions 1 to 3 are read).
  void Serialize(Archive& ar);
  // The text the event sends: package, trigger, SOAP request or BMML page. `soapEnabled` is the
  // event view's SOAP switch.
  void BuildTransportText(std::string& out, bool soapEnabled) const;
};

// XML escaping of the five special characters.
std::string XmlEscape(const std::string& text);

// A SOAP 1.1 request.
struct SoapCall {
  std::string method;
  std::string methodNamespace;
  std::vector<std::string> names;
  std::vector<std::string> values;
  std::string BuildEnvelope(const std::string& charset) const;
};

// The method namespace of the player service: the setting "ITVEvent" "Player Service" (scheme and
// host) followed by "/MetaPlayer.xsd".
std::string PlayerServiceNamespace();

// The pages and pictures a package carries, in the order the package lists them (the reverse of their
// discovery). Pages are read once each, to a bounded depth, and only inside the base page's folder.
struct PageFiles {
  std::deque<std::string> pages;
  std::deque<std::string> images;
};
PageFiles CollectPackageFiles(const std::string& basePagePath);
// One line's references: images and pages at the head of their lists; each page found is read in turn
// (through `readPage`, given the reference; it answers whether it read it).
void CollectPageFiles(const std::string& line, PageFiles& files, const std::function<void(const std::string&)>& readPage);

// The block a fired event hands to the event view: the first text, the last text, the event text, the
// target address and the target port, and a copy of the event.
struct ITVTransmitBlock {
  std::string texts[5];
  CITVEvent event;
};

// What the element needs of the program. Without a host nothing is sent or shown.
class IITVEventHost {
public:
  virtual ~IITVEventHost() = default;
  // The interactive-TV event view's receiver; 0 when no event view is open.
  virtual ReceiverId FindEventView() = 0;
  virtual bool IsSoapEnabled() = 0;
  // The frame rate preference (29.97 by default).
  virtual double GetFramesPerSecond() = 0;
  // A stopped channel reaches an event: the event view shows it (any thread; the host queues it).
  virtual void ShowEvent(const CITVEvent& event) = 0;
};
void SetITVEventHost(IITVEventHost* host);  // not owned
IITVEventHost* GetITVEventHost();

// The clock the pacing follows: a millisecond tick and a sleep.
class IITVClock {
public:
  virtual ~IITVClock() = default;
  virtual uint32_t TickCount() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};
IITVClock& SystemITVClock();

class CITVEventPrimitive : public CPrimitive {
public:
  CITVEventPrimitive();
  ~CITVEventPrimitive() override;

  // Sets the event's frame; an event already at that frame takes its values, else a copy is appended.
  void AddEvent(const CITVEvent& event, int32_t frame);
  CITVEvent* FindEventAtFrame(int32_t frame) const;
  int32_t GetEventCount() const { return int32_t(m_events.size()); }
  CITVEvent* GetEvent(int32_t index) const;
  // Hands the event's texts to the event view (message 1036, posted: the drawing thread never waits for
  // the view).
  void SendEvent(const CITVEvent& event);

  // The on-frame action and the pacing, at the node's frame.
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override;
  void Draw(const FrameValues* values, void* context, int32_t flags) override;
  // The element record: the base record, then version 1, the event count and the events.
  void Serialize(Archive& ar) override;

  void SetClock(IITVClock* clock) { m_clock = clock ? clock : &SystemITVClock(); }
  bool IsPacingRestartPending() const { return m_restart; }
  int32_t PacingStartFrame() const { return m_startFrame; }

private:
  void DrawAtFrame(int32_t frame);
  void Pace(int32_t frame, bool playing);

  std::vector<std::unique_ptr<CITVEvent>> m_events;
  IITVClock* m_clock;
  float m_framePeriod = float(1000.0 / 29.97);
  uint32_t m_startTick = 0;
  bool m_restart = true;  // the first playing draw starts the pacing
  int32_t m_startFrame = 0;
  static constexpr int32_t kNoFrame = INT32_MIN;
  int32_t m_playedFrame = kNoFrame;  // the frame the playing channel drew last
};

}  // namespace kesto
