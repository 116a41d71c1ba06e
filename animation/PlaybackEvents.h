#pragma once
// The playback events of a transition: activations of transitions of the same scene, a refresh of the
// scene's database links, activations on this or every channel, a macro, GPI outputs and a frame
// notification. A key of the events track owns a chain of them; each is stored in the message file.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/PlaybackEvent.h"
#include "scene/Primitive.h"

namespace kesto {

class CGpiPin;
class CNode;
class CNodeAnimation;
class IGpiManager;

enum PlaybackEventType : int32_t {
  kEventActivation = 1,
  kEventUpdateDBLink = 2,
  kEventGlobalActivation = 3,
  kEventMacro = 4,
  kEventGpiOut = 5,
  kEventFrameNotify = 6,
};
constexpr int32_t kUnknownPlaybackEventType = 7;

// "Activation", ... "Frame Notify" for 1 to 6, "Unknown" otherwise; the inverse gives 7 for other text.
std::string PlaybackEventTypeName(int32_t type);
int32_t PlaybackEventTypeFromName(const std::string& text);

// What firing an event asks of the program. Without a host nothing happens.
class IPlaybackEventHost {
public:
  virtual ~IPlaybackEventHost() = default;
  virtual bool ActivateTransition(CNodeAnimation* owner, const std::string& name) = 0;
  // Window message 33515 to the channel's main frame.
  virtual bool RefreshDatabaseLinks(CNodeAnimation* owner) = 0;
  virtual bool QueueGlobalActivation(CNodeAnimation* owner, const std::string& transition, int32_t transitionMatch,
                                     const std::string& description, int32_t descriptionMatch, bool allChannels) = 0;
  // Window message 1205 with an owned copy of the text, which the receiver frees.
  virtual bool PostMacro(CNodeAnimation* owner, std::string* text) = 0;
  virtual bool FireGpiOutput(CNodeAnimation* owner, int32_t number, int32_t mode) = 0;
  // The channel main frame's GPI manager, for reading GPI outputs; none drops every number.
  virtual IGpiManager* GpiManager(CNodeAnimation* owner) = 0;
  // The program's "RUN EMBEDDED MACROS" preference is 1.
  virtual bool RunsEmbeddedMacros() = 0;
  // The serial index of the event's scene record; -1 without one.
  virtual int32_t SceneIndex(CNodeAnimation* owner) = 0;
  // The file of the event's scene, for the log.
  virtual std::string SceneFile(CNodeAnimation* owner) = 0;
  virtual void Log(const std::string& line) = 0;
};
void SetPlaybackEventHost(IPlaybackEventHost* host);  // not owned
IPlaybackEventHost* PlaybackEventHost();

// A copy of an event without its chain link.
template <class Event>
CPlaybackEvent* CloneEvent(const Event& event) {
  auto* copy = new Event(event);
  copy->next = nullptr;
  return copy;
}

class CPlaybackEventBase : public CPlaybackEvent {
public:
  static constexpr int32_t kBaseVersion = 1;
  CPlaybackEventBase(int32_t type, CNodeAnimation* owner) : m_type(type), m_owner(owner) {}
  int32_t GetTypeId() const override { return m_type; }
  virtual std::string GetTypeName() const { return "Generic"; }
  virtual bool Fire() { return false; }

  CNodeAnimation* Owner() const { return m_owner; }
  CNode* GetNode() const;
  int32_t Phase() const { return m_phase; }
  void SetPhase(int32_t phase) { m_phase = phase; }

protected:
  void SerializeBase(Archive& ar);

  int32_t m_type;
  CNodeAnimation* m_owner;
  int32_t m_phase = 1;
};

class CPBEActivation : public CPlaybackEventBase {
public:
  explicit CPBEActivation(CNodeAnimation* owner) : CPlaybackEventBase(kEventActivation, owner) {}
  void Serialize(Archive& ar) override;
  CPlaybackEvent* Clone() const override { return CloneEvent(*this); }
  std::string GetTypeName() const override { return "Activation"; }
  bool Fire() override;
  bool AddTransition(const std::string& name);
  bool RemoveTransition(const std::string& name);
  void ClearTransitions() { m_transitions.clear(); }
  const std::vector<std::string>& Transitions() const { return m_transitions; }

private:
  std::vector<std::string> m_transitions;
};

class CPBEUpdateDBLink : public CPlaybackEventBase {
public:
  explicit CPBEUpdateDBLink(CNodeAnimation* owner) : CPlaybackEventBase(kEventUpdateDBLink, owner) {}
  void Serialize(Archive& ar) override { SerializeBase(ar); }
  CPlaybackEvent* Clone() const override { return CloneEvent(*this); }
  std::string GetTypeName() const override { return "Update DB Link"; }
  bool Fire() override;
};

class CPBEGlobalActivation : public CPlaybackEventBase {
public:
  static constexpr int32_t kVersion = 2;
  enum Match { kExact = 0, kBeginsWith = 1, kEndsWith = 2, kContains = 3 };
  explicit CPBEGlobalActivation(CNodeAnimation* owner) : CPlaybackEventBase(kEventGlobalActivation, owner) {}
  void Serialize(Archive& ar) override;
  CPlaybackEvent* Clone() const override { return CloneEvent(*this); }
  std::string GetTypeName() const override { return "Activation (External)"; }
  bool Fire() override;

  std::string transition, description;
  int32_t descriptionMatch = kExact, transitionMatch = kExact;
  bool allChannels = false;
};

class CPBEMacro : public CPlaybackEventBase {
public:
  static constexpr int32_t kVersion = 1;
  explicit CPBEMacro(CNodeAnimation* owner) : CPlaybackEventBase(kEventMacro, owner) {}
  void Serialize(Archive& ar) override;
  CPlaybackEvent* Clone() const override { return CloneEvent(*this); }
  std::string GetTypeName() const override { return "Macro"; }
  // Runs only when the program allows embedded macros; each run or refusal is logged.
  bool Fire() override;

  std::string code, first, second;
  std::string workingCopy;  // the text last handed on (not stored)
};

class CPBEGPIOut : public CPlaybackEventBase {
public:
  static constexpr int32_t kVersion = 2;
  enum Mode { kPulse = 0, kLow = 1, kHigh = 2 };
  explicit CPBEGPIOut(CNodeAnimation* owner) : CPlaybackEventBase(kEventGpiOut, owner) {}
  void Serialize(Archive& ar) override;
  CPlaybackEvent* Clone() const override { return CloneEvent(*this); }
  std::string GetTypeName() const override { return "GPI Out"; }
  bool Fire() override;
  // Pins by GPI number, without duplicates.
  void AddPin(CGpiPin* pin);
  void RemovePin(CGpiPin* pin);
  const std::vector<CGpiPin*>& Pins() const { return m_pins; }

  int32_t mode = kPulse;

private:
  std::vector<CGpiPin*> m_pins;  // owned by the GPI manager
};

class CPBEFrameNotify : public CPlaybackEventBase {
public:
  static constexpr int32_t kApplicationEvent = 27;
  explicit CPBEFrameNotify(CNodeAnimation* owner);
  CPBEFrameNotify(const CPBEFrameNotify& other);
  void Serialize(Archive& ar) override { SerializeBase(ar); }
  CPlaybackEvent* Clone() const override { return CloneEvent(*this); }
  std::string GetTypeName() const override { return "Frame Notify"; }
  bool Fire() override;
  int32_t NotificationId() const { return m_id; }

private:
  int32_t m_id;
};

// ---- the events track of an events object (its node's active animation; frames are scene frames) ----
class CPrimitive;
CPlaybackEvent* FindPlaybackEvent(CPrimitive& element, int32_t type, int32_t frame);
// The event of that type at the frame, made and appended to the frame's chain when missing (a key is set
// at the frame first, the node's out-frame extended to it); another type gives the chain's last event.
CPlaybackEvent* AddPlaybackEvent(CPrimitive& element, int32_t type, int32_t frame);
// Unlinks and deletes the event of that type at the frame; the frame's key goes with its only event.
bool RemovePlaybackEvent(CPrimitive& element, int32_t type, int32_t frame);
// The same on one given animation of an events node (one transition's track, active or not).
CPlaybackEvent* FindPlaybackEventIn(CNodeAnimation& animation, int32_t type, int32_t frame);
CPlaybackEvent* AddPlaybackEventIn(CNodeAnimation& animation, int32_t type, int32_t frame);
bool RemovePlaybackEventIn(CNodeAnimation& animation, int32_t type, int32_t frame);
// The frame of the key whose chain holds the event, or -1.
int32_t GetEventFrame(const CPlaybackEventBase& event);

// The loop that covers the frame, or none.
std::unique_ptr<LoopInfo> GetLoopInfo(CPrimitive& element, int32_t frame);

// A new event of type 1 to 6 with phase 1 and no successor; none for another type.
CPlaybackEvent* CreatePlaybackEventOfType(int32_t type, CNodeAnimation* owner);
// Installs the maker with the key tracks, so that stored chains are read (false removes it).
void InstallPlaybackEvents(bool on);

}  // namespace kesto
