#pragma once
// The named transitions of a scene. A transition lists its member nodes in joining order; activating it
// switches each member that has an animation of that name to it. The manager keeps the transitions in
// byte-wise name order with the active and the default name, and saves itself as the scene property
// "_TransformEventMgrBlob".

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "scene/InstanceSerial.h"

namespace kesto {

class Archive;
class CNode;
class CSceneGraph;

class CTransformEvent {
public:
  explicit CTransformEvent(const std::string& name);
  virtual ~CTransformEvent();

  // bit 0 Ctrl, bit 1 Alt, bit 2 Shift, bits 16-31 the hot-key word.
  int32_t GetPackedOptions() const;
  void SetPackedOptions(int32_t options);

  bool AddNode(CNode* node);
  bool RemoveNode(CNode* node);
  bool ContainsNode(const CNode* node) const;
  CNode* GetNextMember(const CNode* node) const;
  int32_t GetMemberCount() const { return int32_t(m_members.size()); }
  const std::vector<CNode*>& Members() const { return m_members; }

  bool ResetPlayback(int32_t frame);
  bool Activate();
  void SetName(const std::string& name) { m_name = name; }
  const std::string& GetName() const { return m_name; }
  // The event record; false for a newer version or a broken record (never throws).
  bool Serialize(Archive& ar);

  uint16_t hotKey = 0;
  uint8_t ctrl = 0, alt = 0, shift = 0;
  // Set by the play thread once the end was told, cleared by activation on the user-interface thread.
  std::atomic<uint8_t> finishedNotice{0};
  int32_t noReactivation = 0;
  int32_t visible = 1;
  int32_t gpiPin = -1;
  // Tells this transition from a later one at the same address.
  InstanceSerial serial;

private:
  std::vector<CNode*> m_members;
  std::string m_name;
};

class CTransformEventMgr {
public:
  static constexpr const char* kBlobProperty = "_TransformEventMgrBlob";
  static constexpr int32_t kBlobVersion = 2;

  explicit CTransformEventMgr(CSceneGraph* scene);
  virtual ~CTransformEventMgr();
  CTransformEventMgr(const CTransformEventMgr&) = delete;
  CTransformEventMgr& operator=(const CTransformEventMgr&) = delete;

  CTransformEvent* AddTransition(const std::string& name, bool create, bool noObject);
  bool HasName(const std::string& name) const { return m_events.count(name) != 0; }
  bool RenameTransition(const std::string& oldName, const std::string& newName);
  void DeleteTransition(const std::string& name);
  bool GetNextTransitionName(std::string& name, const CNode* node) const;
  std::vector<std::string> FindTransitionNames(const std::string& pattern, int32_t mode) const;

  bool ActivateEvent(CTransformEvent* event);
  bool ActivateByName(const std::string& name);
  bool ActivateDefault(bool skipEffectIn);
  // Activates every transition whose hot key, extended bit included, and modifiers match.
  bool ActivateByHotKey(uint32_t key, bool ctrl, bool alt, bool shift);

  bool SaveToScene(CSceneGraph& scene);
  bool LoadFromScene(CSceneGraph& scene);
  std::vector<uint8_t> SaveBlob();
  void LoadBlob(const std::vector<uint8_t>& bytes);
  static bool RegisterBlobProperty();

  void RegisterGpi(CTransformEvent* event);
  void UnregisterGpi(CTransformEvent* event);

  const std::string& GetActiveName() const { return m_activeName; }
  void SetActiveName(const std::string& name) { m_activeName = name; }
  const std::string& GetDefaultName() const { return m_defaultName; }
  void SetDefaultName(const std::string& name) { m_defaultName = name; }
  int32_t GetCount() const;
  // The map itself, for the user-interface thread that edits it; other threads use the calls below.
  const std::map<std::string, std::unique_ptr<CTransformEvent>>& Events() const { return m_events; }
  // The names in name order, taken under the map's lock.
  std::vector<std::string> GetNames() const;
  // Calls visit(name, event) for every transition with the map locked; visit must not edit the map.
  template <typename Visit>
  void VisitEvents(Visit visit) const {
    std::lock_guard lock(m_lock);
    for (const auto& [name, event] : m_events) visit(name, event.get());
  }
  // Sets the finished notice of the named transition; true only for the call that set it (play threads).
  bool MarkFinished(const std::string& name);

private:
  // Play threads read the map while the user-interface thread adds, renames and deletes transitions.
  mutable std::recursive_mutex m_lock;
  std::map<std::string, std::unique_ptr<CTransformEvent>> m_events;  // std::string orders byte-wise
  std::string m_activeName = "Default";
  CSceneGraph* m_scene;
  std::string m_defaultName = "Default";
};

}  // namespace kesto
