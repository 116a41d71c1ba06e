/*
 * Holds the scenes of one side, canvas or output, in a map ordered by drawing priority, and moves
 * them between the sides. A scene queued for the output side waits in m_pending until
 * TakePendingScenes pairs it with the scene it replaces, dismisses the non-persistent ones and
 * puts it in the map. HandlePlayStates later collects the scenes that have finished leaving, and
 * DisposeScene sends them back to the canvas or deletes them. The play map, m_keys and m_registry
 * change together under m_playMapLock, which is taken again by helpers while their callers hold
 * it. Scenes taken from the map are deleted after that lock is released.
 */
#include "playout/SceneManager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "platform/Logger.h"
#include "platform/Worker.h"
#include "playout/ChannelHooks.h"
#include "playout/SceneChannel.h"
#include "playout/SceneGraphOps.h"
#include "playout/SceneMarks.h"
#include "scene/SceneGraph.h"

namespace kesto {

namespace {
// Used when a scene is null or has no graph, so that it still gets a valid key in the play map.
constexpr int32_t kDefaultPriority = 3;
// Stands in when the channel gives no cut-out length or one of 1000 frames or more in size.
constexpr int32_t kDefaultCutOutFrames = 15;

// The cast matters: std::tolower is undefined for a negative char, which a byte above 127 becomes
// where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The file name of a stored path, without folder and extension; paths may come from Windows.
std::string BaseName(const std::string& path) {
  // Both separators count, whichever comes last: "D:\show/00000042.abc" gives "00000042". Just the
  // last extension goes, so "a.b.c" gives "a.b".
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// A sign, a blank or an empty text is refused, so FindSceneByMessage hands std::strtol nothing but
// digits.
bool IsWholeNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

const char* Name(const CSceneElements* scene) { return scene->GetName().c_str(); }
}  // namespace

// Case is ignored in every mode, and a mode other than 1 to 3, such as 0, asks for the whole text.
// An empty pattern matches any text in modes 1 to 3, but just an empty text otherwise.
bool MatchesByMode(const std::string& text, const std::string& pattern, int32_t mode) {
  const std::string t = Lower(text), p = Lower(pattern);
  switch (mode) {
    case 1: return t.compare(0, p.size(), p) == 0;
    // The length is tested first because the subtraction is unsigned: a pattern longer than the
    // text would wrap to a huge start position and make compare throw.
    case 2: return t.size() >= p.size() && t.compare(t.size() - p.size(), p.size(), p) == 0;
    case 3: return t.find(p) != std::string::npos;
    default: return t == p;
  }
}

CSceneManager::CSceneManager(ISceneChannel* channel, bool outputSide) : m_channel(channel), m_outputSide(outputSide) {}

// The play thread stops first, so that it no longer walks the map while the scenes go. ClearScene
// does not touch the pending queue, so scenes still waiting there are freed separately.
CSceneManager::~CSceneManager() {
  StopPlayThread();
  ClearScene();
  {
    std::lock_guard lock(m_playMapLock);
    m_registry.clear();
    m_keys.clear();
  }
  std::lock_guard pending(m_pendingLock);
  for (CSceneElements* scene : m_pending) DeleteScene(scene);
  m_pending.clear();
  std::lock_guard activations(m_activationLock);
  m_activations.clear();
}

// An owner that is null or of another class yields nullptr, because the dynamic cast fails quietly
// on pointers.
CSceneManager* CSceneManager::FromOwner(ISceneManager* owner) {
  auto* o = dynamic_cast<Owner*>(owner);
  return o ? &o->m_manager : nullptr;
}

// ---- construction and state ----

bool CSceneManager::IsPlayThread() const {
  // An id of 0 means that no play thread is recorded, and then no caller counts as one.
  const uint32_t id = m_playThreadId.load();
  return id != 0 && id == GetCurrentThreadId();
}

bool CSceneManager::IsPlaying() const {
  std::lock_guard lock(m_playingLock);
  return m_playing;
}

// QueueGlobalActivation holds the same lock while it tests the flag and queues its item, so the
// flag cannot change between those two steps.
void CSceneManager::SetPlaying(bool playing) {
  std::lock_guard lock(m_playingLock);
  m_playing = playing;
}

int CSceneManager::GetSceneCount() const {
  std::lock_guard lock(m_playMapLock);
  return int(m_playMap.size());
}

// Fills the list from the highest key to the lowest, and among equal keys the latest inserted
// comes first: A under 1, then B and C under 3, gives C, B, A. The list is a snapshot, so callers
// may remove scenes while they walk it; it does not keep the scenes alive.
void CSceneManager::GetScenes(std::vector<CSceneElements*>& list) const {
  list.clear();
  std::lock_guard lock(m_playMapLock);
  list.reserve(m_playMap.size());
  for (auto it = m_playMap.rbegin(); it != m_playMap.rend(); ++it) list.push_back(it->second);
}

size_t CSceneManager::GetPendingCount() const {
  std::lock_guard lock(m_pendingLock);
  return m_pending.size();
}

// ---- the play map ----

int32_t CSceneManager::PriorityOf(CSceneElements* scene) const {
  CSceneGraph* graph = scene ? scene->GetSceneGraph() : nullptr;
  return graph ? SceneGraphOps().GetPriority(*graph) : kDefaultPriority;
}

// Finds the entry through the key stored at insertion, not through the scene's present priority,
// which may have changed since. The iterator is good just while the caller itself holds
// m_playMapLock, so the lock must allow the same thread to take it twice. A null or unknown scene
// gives end().
CSceneManager::PlayMap::iterator CSceneManager::FindPlayMapEntry(CSceneElements* scene) {
  std::lock_guard lock(m_playMapLock);
  if (!scene) return m_playMap.end();
  try {
    auto key = m_keys.find(scene);
    if (key == m_keys.end()) return m_playMap.end();
    // Several scenes can share a priority, so the range of equal keys is searched for the pointer
    // itself.
    auto [it, end] = m_playMap.equal_range(key->second);
    for (; it != end; ++it)
      if (it->second == scene) return it;
  } catch (const std::exception&) {
    ReportSceneException('F', nullptr, false);
  }
  return m_playMap.end();
}

CSceneManager::PlayMap::const_iterator CSceneManager::FindEntry(const CSceneElements* scene) const {
  // The casts let the const lookups share one search, which changes neither the map nor the scene.
  return const_cast<CSceneManager*>(this)->FindPlayMapEntry(const_cast<CSceneElements*>(scene));
}

bool CSceneManager::IsInPlayMap(const CSceneElements* scene) const {
  std::lock_guard lock(m_playMapLock);
  return FindEntry(scene) != m_playMap.end();
}

void CSceneManager::EraseEntry(PlayMap::iterator it) {
  // The key record goes first, since it is found through the iterator that the next erase
  // invalidates.
  m_keys.erase(it->second);
  m_playMap.erase(it);
}

// m_keys remembers one key per scene. A scene already in the map must be erased before it is
// inserted again, or FindPlayMapEntry could lose its earlier entry.
CSceneManager::PlayMap::iterator CSceneManager::InsertEntry(int32_t key, CSceneElements* scene) {
  m_keys[scene] = key;
  return m_playMap.emplace(key, scene);  // after the entries of equal key
}

// This is the scene with the lowest key, the opposite end from the front of the GetScenes list.
CSceneElements* CSceneManager::FirstScene() const {
  std::lock_guard lock(m_playMapLock);
  return m_playMap.empty() ? nullptr : m_playMap.begin()->second;
}

// The scene a take or play concerns: the output scene of an output side, the current one of a
// canvas side, nullptr without a source.
CSceneElements* CSceneManager::SceneOf(CSceneManager* source) const {
  if (!source) return nullptr;
  return source->IsOutputSide() ? source->GetOutputScene() : source->PeekCurrentScene();
}

// ---- current scene ----

CSceneElements* CSceneManager::GetCurrentScene() {
  // The first read needs no lock. If it finds nothing, the value is read again under the lock,
  // because another thread may have set it meanwhile; if it is still empty, the scene with the
  // lowest key becomes current and is remembered.
  CSceneElements* current = m_current.load();
  if (current) return current;
  std::lock_guard lock(m_playMapLock);
  current = m_current.load();
  if (!current && !m_playMap.empty()) {
    current = m_playMap.begin()->second;
    m_current.store(current);
  }
  return current;
}

// The output side has no fallback here: without an output scene the result is null even when the
// map holds scenes.
CSceneElements* CSceneManager::GetActiveScene() { return m_outputSide ? m_outputScene.load() : GetCurrentScene(); }

CSceneGraph* CSceneManager::GetCurrentSceneGraph() {
  CSceneElements* scene = GetActiveScene();
  return scene ? scene->GetSceneGraph() : nullptr;
}

// Skips the play-map test of SetCurrentScene; the caller must pass nullptr or a scene known to be
// in the map, as RemoveScene does while it holds the lock.
void CSceneManager::SetCurrentSceneUnchecked(CSceneElements* scene) {
  CSceneElements* old = m_current.load();
  if (old && old != scene) ReleaseCanvasScene(old);
  m_current.store(scene);
}

bool CSceneManager::SetCurrentScene(CSceneElements* scene) {
  CSceneElements* old = m_current.load();
  // Done before the play map is locked, for the reason given in RemoveScene: the last update can
  // edit keys, and a key edit asks the play map.
  if (old && old != scene) ReleaseCanvasScene(old);
  std::lock_guard lock(m_playMapLock);
  // A scene that is not in the map is refused and the current one stays as it was. A null scene
  // passes and clears the current one.
  if (scene && FindPlayMapEntry(scene) == m_playMap.end()) return false;
  m_current.store(scene);
  return true;
}

// A null scene stands for the first one in the map. The result tells the side, true for output and
// false for canvas; it does not tell whether SetCurrentScene accepted the scene.
bool CSceneManager::ActivateScene(CSceneElements* scene) {
  if (!scene) scene = FirstScene();
  if (m_outputSide) {
    m_outputScene.store(scene);
    return true;
  }
  SetCurrentScene(scene);
  return false;
}

// Gives a canvas scene that stops being current a last update of its text windows at the canvas
// frame. It does nothing on the output side or without a canvas context.
void CSceneManager::ReleaseCanvasScene(CSceneElements* scene) {
  if (m_outputSide || !scene || !m_channel || !m_channel->HasCanvasContext()) return;
  CSceneGraph* graph = scene->GetSceneGraph();
  if (!graph) return;
  // The canvas context is made current just when the thread has none, and madeCurrent records
  // that, so a context the caller had set up is left alone afterwards.
  const bool madeCurrent = !m_channel->IsAnyContextCurrent() && m_channel->MakeCanvasContextCurrent(true);
  SceneGraphOps().UpdateFrame(*graph, 16, m_channel->GetCanvasFrame());
  if (madeCurrent) m_channel->MakeCanvasContextCurrent(false);
}

CSceneElements* CSceneManager::GetNextScene() {
  std::vector<CSceneElements*> scenes;
  GetScenes(scenes);
  if (scenes.empty()) return nullptr;
  CSceneElements* from = m_outputSide ? m_outputScene.load() : m_current.load();
  auto it = std::find(scenes.begin(), scenes.end(), from);
  // Wraps around, and starts at the front when the starting scene is null or no longer listed. In
  // a list C, B, A the scene after A is C.
  if (it == scenes.end() || it + 1 == scenes.end()) return scenes.front();
  return *(it + 1);
}

CSceneElements* CSceneManager::GetPreviousScene() {
  std::vector<CSceneElements*> scenes;
  GetScenes(scenes);
  if (scenes.empty()) return nullptr;
  CSceneElements* from = m_outputSide ? m_outputScene.load() : m_current.load();
  auto it = std::find(scenes.begin(), scenes.end(), from);
  // The mirror of GetNextScene: in a list C, B, A the scene before C is A, which is also the
  // answer for an unknown start.
  if (it == scenes.end() || it == scenes.begin()) return scenes.back();
  return *(it - 1);
}

// ---- lookups ----

template <class Pred>
CSceneElements* CSceneManager::FindScene(Pred pred) const {
  // The predicate runs on a snapshot, without the play map's lock held. The list starts at the
  // highest key, so that scene wins when several match.
  std::vector<CSceneElements*> scenes;
  GetScenes(scenes);
  for (CSceneElements* scene : scenes)
    if (pred(*scene)) return scene;
  return nullptr;
}

CSceneElements* CSceneManager::FindSceneBySerial(int32_t serial) const {
  return FindScene([serial](const CSceneElements& s) { return s.GetSerial() == serial; });
}

CSceneElements* CSceneManager::FindSceneByName(const std::string& text) const {
  return FindScene([&text](const CSceneElements& s) { return s.GetName() == text; });
}

CSceneElements* CSceneManager::FindSceneByMessage(const std::string& text) const {
  std::string wanted = text;
  // A number is padded to eight digits to match the way message files are named: "42" becomes
  // "00000042" and finds a path ending in "00000042.abc". Other texts are compared with the file
  // name as they stand.
  if (IsWholeNumber(text)) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%08ld", std::strtol(text.c_str(), nullptr, 10));
    wanted = buffer;
  }
  return FindScene([&](const CSceneElements& s) {
    const std::string path = s.GetFilePath(true);
    // The full path is compared with the text as given, not with the padded number. Scenes that
    // were never saved have no file name to compare.
    return path == text || (!path.empty() && BaseName(path) == wanted);
  });
}

CSceneElements* CSceneManager::FindSceneByDescription(const std::string& text) const {
  return FindScene([&text](const CSceneElements& s) {
    CSceneGraph* graph = s.GetSceneGraph();
    return graph && graph->GetDescription() == text;
  });
}

// ---- adding and removing ----

void CSceneManager::SetStateFromFlags(CSceneElements* scene, uint32_t flags) {
  uint32_t additions = 0;
  if (flags & kAddDefaultTransition) additions |= PS_DEFAULT_TRANSITION;
  if (flags & kAddResetMedia) additions |= PS_RESET_MEDIA;
  if (flags & kAddIdle) {
    scene->SetState(PS_IDLE | additions, true);
  } else if (flags & kAddHold) {
    scene->SetState(PS_HOLD, false);
    scene->SetState(PS_HOLD | additions, false);
  } else if (flags & kAddCutIn) {
    scene->SetState(PS_CUT_IN | additions, true);
  } else if (flags & kAddOwnCutIn) {
    scene->SetState(PS_OWN_CUT_IN | additions, true);
  } else if (flags & kAddTakeCutIn) {
    scene->SetState(PS_TAKE_CUT_IN | additions, true);
  } else {
    scene->SetState(PS_PLAY | additions, false);
  }
}

// Adds a scene by one of two routes: the output side queues it for the play thread unless asked to
// be synchronous, and otherwise it enters the map at once. The result is the scene's serial, or -1
// when there is no graph or channel, the scene is already in the map, or the insertion failed. A
// serial from the queued route means that it waits, not that it is in the map yet.
int32_t CSceneManager::AddScene(CSceneElements* scene, uint32_t flags, bool synchronous) {
  CSceneGraph* graph = scene ? scene->GetSceneGraph() : nullptr;
  if (!graph || !m_channel) return -1;
  ISceneGraphOps& ops = SceneGraphOps();
  try {
    // A failure here is reported but does not stop the add.
    ops.UpdateLength(*graph, true);
  } catch (const std::exception&) {
    ReportSceneException('L', nullptr, false);
  }
  if (!m_outputSide) {
    // The canvas first drops scenes nobody saved or changed, then prepares the new one for
    // editing. The scene being added is passed along so that it is spared.
    DiscardUntouchedScenes(scene);
    ops.SetMediaFrame(*graph, -1);
    ops.PrepTemplates(*graph, false, false);
    ops.SetTextWindowsFlag(*graph, false);
    ops.ResetPlayback(*graph, -1);
    ops.ActivateDefaultTransition(*graph, true);
  }
  bool added = false;
  try {
    SetStateFromFlags(scene, flags);
    if (m_outputSide && !synchronous) {
      std::lock_guard lock(m_pendingLock);
      // A scene already waiting is not queued twice, since TakePendingScenes would then insert it
      // twice. Its owner is set there too, not here.
      if (std::find(m_pending.begin(), m_pending.end(), scene) == m_pending.end()) m_pending.push_back(scene);
      // The play thread takes the scene after the read has returned: the flag goes with the queue.
      if (m_channel->IsReadWithTake()) m_pendingReadWithTake = true;
      ChannelServices::Log("OSG", LOG_LEVEL_ROUTINE, "AddScene => %s (%s) to %s asynchronously succeeded", Name(scene),
                           scene->GetMessageNumber().c_str(), SideName());
      return scene->GetSerial();
    }
    std::lock_guard lock(m_playMapLock);
    // The test and the insertion share one hold of the lock, so no other thread can add the same
    // scene in between.
    if (FindPlayMapEntry(scene) != m_playMap.end()) return -1;
    // kAddKeepCurrent leaves the current scene in place, but when there is none the new scene
    // becomes current all the same.
    if (!(flags & kAddKeepCurrent) || !m_current.load()) m_current.exchange(scene);
    added = AddToPlayMap(scene, nullptr);
    // The registry lists the non-persistent scenes, which AlertNonPersistent dismisses when the
    // next scene arrives. A persistent scene is left out and so survives that.
    if (added && !ops.IsPersistent(*graph)) m_registry[scene->GetSerial()] = scene;
  } catch (const std::exception&) {
    ReportSceneException('S', nullptr, false);
    added = false;
  }
  ChannelServices::Log("OSG", LOG_LEVEL_ROUTINE, "AddScene => %s (%s) to %s Play Map %s", Name(scene),
                       scene->GetMessageNumber().c_str(), SideName(), added ? "Succeeded" : "Failed");
  if (!added) return -1;
  scene->SetOwner(&m_owner);
  return scene->GetSerial();
}

// Inserts the scene under its priority. With an update partner of the same priority, the partner
// is taken out and put back behind it: old, X under key 3 becomes X, new, old. With another
// priority, or when the scene asks for swapped order, the partner keeps its place.
bool CSceneManager::AddToPlayMap(CSceneElements* scene, CSceneElements* updatePartner) {
  if (!scene) return false;
  bool ok = false;
  try {
    std::lock_guard lock(m_playMapLock);
    const int32_t key = PriorityOf(scene);
    PlayMap::iterator inserted;
    auto partner = updatePartner ? FindPlayMapEntry(updatePartner) : m_playMap.end();
    if (partner != m_playMap.end() && partner->first == key && !scene->GetSwapUpdatePriority()) {
      // The scene being replaced stays over its replacement until it has left.
      EraseEntry(partner);
      inserted = InsertEntry(key, scene);
      InsertEntry(key, updatePartner);
    } else {
      inserted = InsertEntry(key, scene);
    }
    ok = inserted->second == scene;
  } catch (const std::exception&) {
    ReportSceneException('A', nullptr, false);
    ok = false;
  }
  ChannelServices::Log("OSG", LOG_LEVEL_ROUTINE, "AddToPlayMap => %s (%s) to %s %s", Name(scene),
                       scene->GetMessageNumber().c_str(), SideName(), ok ? "Succeeded" : "Failed");
  return ok;
}

// Takes the scene out of the map and the registry without deleting it, so the caller must hand it
// on or free it. The result is 0 in every case, for a null or unknown scene too.
int32_t CSceneManager::RemoveScene(CSceneElements* scene) {
  if (!scene) return 0;
  // The current canvas scene's last frame update runs before the play map is held: it can set keys
  // (a crawl times itself), and a key edit asks the play map while it holds the node's edit lock.
  if (m_current.load() == scene) ReleaseCanvasScene(scene);
  try {
    std::lock_guard lock(m_playMapLock);
    m_registry.erase(scene->GetSerial());
    auto it = FindPlayMapEntry(scene);
    const bool removed = it != m_playMap.end();
    if (removed) EraseEntry(it);
    ChannelServices::Log("OSG", LOG_LEVEL_ROUTINE, "RemoveScene => %s (%s) from %s %s", Name(scene),
                         scene->GetMessageNumber().c_str(), SideName(), removed ? "Succeeded" : "Failed");
    const bool wasCurrent = m_current.load() == scene;
    if (wasCurrent) m_current.store(nullptr);
    if (m_outputSide) {
      // The entry is already erased, so FirstScene cannot return the scene that is leaving.
      if (m_outputScene.load() == scene) m_outputScene.store(FirstScene());
    } else if (wasCurrent) {
      // m_current was cleared above, so this does not run the leaving scene's last update a second
      // time under the lock.
      SetCurrentSceneUnchecked(FirstScene());
    }
    // An owner set by another manager is left as it is.
    if (scene->GetOwner() == &m_owner) scene->SetOwner(nullptr);
  } catch (const std::exception&) {
    ReportSceneException('M', nullptr, false);
  }
  return 0;
}

void CSceneManager::DeleteScenesOutsideLock(const std::vector<CSceneElements*>& scenes) {
  // Out of the play map's lock: a scene that goes detaches its automation objects, and they ask this
  // manager about their scene while they hold their own lock.
  for (CSceneElements* scene : scenes) DeleteScene(scene);
}

// Frees a scene that must already be out of the map and the registry; just the two scene pointers
// are cleared here. The marks are forgotten before the delete because that call needs the living
// scene.
void CSceneManager::DeleteScene(CSceneElements* scene) {
  if (!scene) return;
  if (m_outputScene.load() == scene) m_outputScene.store(nullptr);
  if (m_current.load() == scene) m_current.store(nullptr);
  SceneMarks::Forget(*scene);
  delete scene;
}

// Empties the map under the lock, gathers the scenes, and deletes them once the lock is released.
// A canvas context made current here stays so until the deletes are done.
void CSceneManager::ClearScene() {
  if (m_channel) m_channel->ClearStreamError();
  bool madeCurrent = false;
  std::vector<CSceneElements*> going;
  {
    std::lock_guard lock(m_playMapLock);
    try {
      if (m_channel) {
        m_channel->ResetViewRegions();
        if (m_channel->HasCanvasContext() && !m_channel->IsAnyContextCurrent())
          madeCurrent = m_channel->MakeCanvasContextCurrent(true);
        m_channel->ClearUndo(false);
      }
      while (!m_playMap.empty()) {
        auto it = m_playMap.begin();
        CSceneElements* scene = it->second;
        if (m_current.load() == scene) m_current.store(nullptr);
        ChannelServices::Log("OSG", LOG_LEVEL_ROUTINE, "ClearScene => %s (%s) from %s", Name(scene),
                             scene->GetMessageNumber().c_str(), SideName());
        m_registry.erase(scene->GetSerial());
        EraseEntry(it);
        going.push_back(scene);
      }
    } catch (const std::exception&) {
    }
  }
  DeleteScenesOutsideLock(going);
  m_outputScene.store(nullptr);
  if (madeCurrent) m_channel->MakeCanvasContextCurrent(false);
}

// Removes canvas scenes that have no file path and no changes, apart from the one to keep. Walking
// a snapshot allows removal on the way, and a scene that throws is reported without ending the
// loop.
void CSceneManager::DiscardUntouchedScenes(CSceneElements* keep) {
  if (m_outputSide) return;
  std::vector<CSceneElements*> scenes;
  GetScenes(scenes);
  for (CSceneElements* scene : scenes) {
    try {
      if (scene == keep || !scene->GetFilePath(true).empty() || scene->IsModified()) continue;
      RemoveScene(scene);
      DeleteScene(scene);
    } catch (const std::exception&) {
      ReportSceneException('D', nullptr, false);
    }
  }
}

bool CSceneManager::ExpelScene(CSceneElements* scene, bool notify) {
  bool removed = false;
  {
    std::lock_guard lock(m_playMapLock);
    // Compares pointers through the whole map instead of using FindPlayMapEntry, so the search
    // does not depend on the scene's record in m_keys.
    for (auto it = m_playMap.begin(); it != m_playMap.end();) {
      if (it->second != scene) {
        ++it;
        continue;
      }
      m_keys.erase(scene);
      it = m_playMap.erase(it);
      removed = true;
    }
    // The registry must not keep a scene the map no longer holds.
    if (scene) m_registry.erase(scene->GetSerial());
    if (m_current.load() == scene) m_current.store(nullptr);
    if (m_outputScene.load() == scene) m_outputScene.store(nullptr);
  }
  const ReceiverId mainFrame = m_channel ? m_channel->GetMainFrame() : 0;
  if (notify && mainFrame) {
    PostMessage(mainFrame, kMsgSceneTreeRefresh, 0, 0);
    if (removed)
      m_channel->ShowError("A problem was found with a scene previously sent to output\nThis scene has been deleted");
  } else {
    ChannelServices::Log("OSG", LOG_LEVEL_ROUTINE, "ExpelScene => %p from %s %s", static_cast<void*>(scene),
                         SideName(), removed ? "Succeeded" : "Failed");
  }
  return removed;
}

// The letter tells which step failed, for instance 'L' for the length update in AddScene or 'A'
// for AddToPlayMap. With a null scene the error is just reported; with a scene, that scene is also
// expelled.
void CSceneManager::ReportSceneException(char code, CSceneElements* scene, bool notify) {
  char text[64];
  std::snprintf(text, sizeof text, "Scene Exception Error %c!", code);
  if (m_channel) m_channel->PostStatusText(text);
  ChannelServices::Log("Main", LOG_LEVEL_SEVERE, "%s", text);
  if (scene) ExpelScene(scene, notify);
}

// ---- moves between the sides ----

bool CSceneManager::IsMainFrameTakeWithEffect() const { return m_channel && m_channel->IsMainFrameTakeWithEffect(); }

// Called on the receiving side. With currentOnly one scene moves over from the source; otherwise
// the source is emptied and nothing is moved here.
bool CSceneManager::TakeScenes(CSceneManager* source, bool currentOnly) {
  if (!source || !m_channel) return false;
  CSceneElements* scene = currentOnly ? SceneOf(source) : nullptr;
  if (currentOnly && !scene) return false;
  m_channel->ClearStreamError();
  m_channel->SetOutputSwapped(m_outputSide);
  ISceneGraphOps& ops = SceneGraphOps();
  if (currentOnly) {
    if (!m_outputSide && source->IsPlaying()) {
      // The output side is playing, so its map is left to its own thread: HandlePlayStates
      // collects the idle scene and DisposeScene sends it back.
      scene->SetState(PS_IDLE, false);  // the play thread hands it back
      return true;
    }
    source->RemoveScene(scene);
    CSceneGraph* graph = scene->GetSceneGraph();
    if (m_outputSide && graph) {
      ops.PrepTemplatesDirect(*graph, true);
      ops.BuildUpdateIndex(*graph);
    }
    if (graph) ops.AllocFieldCaches(*graph);
    if (m_outputSide) {
      // The channel's own take with effect comes first, then the main frame's, then a plain take.
      // A plain take without a cut-in transition leaves the scene on hold.
      uint32_t flags;
      if (m_channel->IsTakeWithEffect()) flags = scene->TakeChannelCutIn() ? 0x6800 : 0x6000;
      else if (IsMainFrameTakeWithEffect()) flags = m_channel->HasCutInTransition() ? uint32_t(kAddTakeCutIn) : 0u;
      else flags = m_channel->HasCutInTransition() ? kAddCutIn : kAddHold;
      AddScene(scene, flags, false);
      // The scene is named as output scene at once, although it may still be waiting in the queue.
      m_outputScene.store(scene);
    } else {
      AddScene(scene, kAddIdle);
      SetCurrentScene(scene ? scene : FirstScene());
    }
  } else if (source->IsPlaying()) {
    source->SetGlobalRequest(0);  // its play thread removes every scene at its next HandlePlayStates
  } else {
    std::vector<CSceneElements*> scenes;
    source->GetScenes(scenes);
    for (CSceneElements* s : scenes) {
      source->RemoveScene(s);  // a current or output scene is replaced by the first remaining one
      source->DeleteScene(s);
    }
  }
  // Whichever way the scenes go, the output side's thread is the one started; on a take to the
  // canvas that is the source.
  CSceneManager* output = m_outputSide ? this : source;
  output->SetNoPromptStart(true);
  output->StartPlayThread();
  m_channel->NotifySceneChanged(nullptr);
  return true;
}

// Plays the source's scene on this side. A canvas source gives its scene up; an output source
// keeps it in place and just has its state changed. If the play thread does not start, the scene
// goes back to the canvas and the result is false.
bool CSceneManager::Play(CSceneManager* source) {
  CSceneElements* scene = SceneOf(source);
  if (!scene || !m_channel) return false;
  m_channel->ClearStreamError();
  const bool fromCanvas = !source->IsOutputSide();
  ChannelServices::Log("OSG", LOG_LEVEL_ROUTINE, "Starting Play on \"%s\" (#%s)", Name(scene),
                       scene->GetMessageNumber().c_str());
  ISceneGraphOps& ops = SceneGraphOps();
  CSceneGraph* graph = scene->GetSceneGraph();
  const auto rewind = [&] {
    ops.SetMediaFrame(*graph, 0);
    ops.ResetPlayback(*graph, 0);
  };
  if (graph) {
    if (fromCanvas) {
      rewind();
    } else {
      // A prompted start that is not yet possible leaves the scene untouched, and the result is
      // still true.
      if (m_channel->IsPlaying() && m_channel->GetPromptToPlay() && !m_channel->CanStartPlayback()) return true;
      SetNoPromptStart(true);
      const uint32_t word = scene->GetState();
      // Rewinds a scene that is on hold and not cutting out; one that is already running keeps its
      // position.
      if ((word & PS_HOLD) && !(word & PS_CUT_OUT)) rewind();
    }
    // Filled and flagged before the play is requested, so the first frame on air scrolls its crawls; the
    // output side's reset does both again with its still.
    ops.PrepTemplates(*graph, true, false);
    ops.SetTextWindowsFlag(*graph, true);
    scene->SetState(m_outputSide ? PS_PLAY | PS_DEFAULT_TRANSITION | PS_RESET_MEDIA : PS_PLAY | PS_DEFAULT_TRANSITION,
                    false);
  }
  if (fromCanvas) {
    source->RemoveScene(scene);
    if (m_outputSide && graph) {
      ops.PrepTemplatesDirect(*graph, true);
      ops.BuildUpdateIndex(*graph);
      ops.AllocFieldCaches(*graph);
      ops.ActivateDefaultTransition(*graph, false);
    }
    if (m_channel->IsPlaying() && m_channel->GetPromptToPlay()) {
      if (!m_channel->CanStartPlayback()) {
        // Refused by the prompt: the scene has already left the source, so it is put back there as
        // idle.
        source->AddScene(scene, kAddIdle);
        return false;
      }
      m_channel->SetPromptToPlay(false);
    }
    // On the output side 0 matches no flag in SetStateFromFlags, which therefore sets the play
    // state.
    uint32_t flags = m_outputSide ? 0u : uint32_t(kAddIdle);
    // A play that takes with the channel's transitions comes in through the take's cut-in.
    if (m_outputSide && m_channel->IsTakeWithEffect() && scene->TakeChannelCutIn())
      flags = kAddOwnCutIn | kAddDefaultTransition | kAddResetMedia;
    AddScene(scene, flags);
  }
  if (m_outputSide) m_outputScene.store(scene);
  else SetCurrentScene(IsInPlayMap(scene) ? scene : FirstScene());
  const bool started = StartPlayThread();
  m_channel->SetOutputSwapped(m_outputSide);
  m_channel->SelectInSceneTree(scene);
  if (started) return true;

  {
    // The scene itself may wait here: it goes back to the canvas, the others are dropped.
    std::lock_guard lock(m_pendingLock);
    for (CSceneElements* pending : m_pending)
      if (pending != scene) DeleteScene(pending);
    // Emptied after the others are deleted, so that neither a later play thread nor the destructor
    // finds a freed scene or the one going back.
    m_pending.clear();
    m_pendingReadWithTake = false;
  }
  // Set before the hand-over, because ReturnToCanvas reads the mark to decide whether the scene
  // becomes current there.
  SceneMarks::SetReturnAsCurrent(*scene, true);
  RemoveScene(scene);
  const ReceiverId mainFrame = m_channel->GetMainFrame();
  if (mainFrame)
    SendMessage(mainFrame, kMsgReturnToCanvas, WPARAM(scene), LPARAM(scene->GetFrameBuffer()),
                ParamBlock(std::unique_ptr<CSceneElements>(scene)));
  else
    ReturnToCanvas(scene);
  return false;
}

// Plays the active scene again from frame 0. Without an active scene nothing is rewound, but the
// first scene in the map is made active and the thread is started.
bool CSceneManager::Restart() {
  if (m_channel) m_channel->ClearStreamError();
  CSceneElements* scene = GetActiveScene();
  if (scene) {
    if (CSceneGraph* graph = scene->GetSceneGraph()) SceneGraphOps().ResetPlayback(*graph, 0);
    scene->SetState(PS_PLAY | PS_RESET_MEDIA, false);
    if (CSceneGraph* graph = scene->GetSceneGraph()) SceneGraphOps().AllocFieldCaches(*graph);
  }
  ActivateScene(scene);
  return StartPlayThread();
}

// Replaces everything on the canvas with one new untitled scene; the output side ignores the call.
// Without a channel the canvas is just emptied.
void CSceneManager::ClearAndReset() {
  if (m_outputSide) return;
  ClearScene();
  if (!m_channel) return;
  m_channel->SetUpdatesBatched(true);
  m_channel->NotifyViews(0x10011);
  m_channel->CreateNewScene();
  m_channel->NotifySceneChanged(nullptr);
  m_channel->SetDocumentPathName("Untitled");
}

// Takes the scenes out without deleting them: from here on the list holds them, and its receiver
// must attach or free them. AttachScenes is the counterpart.
void CSceneManager::DetachAllScenes(std::vector<CSceneElements*>& list) {
  if (m_channel) m_channel->ClearStreamError();
  GetScenes(list);
  for (CSceneElements* scene : list) {
    RemoveScene(scene);
    scene->SetFrameBuffer(nullptr);  // also clears the graph's channel
  }
}

void CSceneManager::AttachScenes(const std::vector<CSceneElements*>& list, bool synchronous) {
  for (CSceneElements* scene : list) {
    // The channel first: a scene draws itself through it, from the play thread's next frame on.
    scene->SetFrameBuffer(m_channel ? m_channel->GetNodeChannel() : nullptr);
    AddScene(scene, kAddHold, synchronous);
  }
}

// ---- play-thread bookkeeping ----

CSceneElements* CSceneManager::TakePendingScenes() {
  CSceneElements* first = nullptr;
  {
    std::lock_guard pending(m_pendingLock);
    // The flag is fetched and cleared in one step, so it applies to this batch and not to the
    // next.
    const bool readWithTake = std::exchange(m_pendingReadWithTake, false) || (m_channel && m_channel->IsReadWithTake());
    while (!m_pending.empty()) {
      CSceneElements* scene = m_pending.front();
      m_pending.pop_front();
      // Runs before the scene enters the map, so the search for an older scene of the same name
      // cannot find the scene itself.
      CSceneElements* replaced = PairUpdateScenes(scene);
      if (!first) {
        // Done for the first scene alone: a second run would dismiss scenes of the same batch,
        // which are registered by then. The media go first because AlertNonPersistent empties the
        // registry that TakeOverMedia reads.
        TakeOverMedia(scene, replaced);
        AlertNonPersistent(replaced, readWithTake);
        first = scene;
      }
      CSceneGraph* graph = scene->GetSceneGraph();
      {
        std::lock_guard lock(m_playMapLock);
        // A scene without a graph counts as non-persistent.
        if (!graph || !SceneGraphOps().IsPersistent(*graph)) m_registry[scene->GetSerial()] = scene;
      }
      scene->SetOwner(&m_owner);
      m_current.exchange(scene);
      AddToPlayMap(scene, replaced);
    }
  }
  const ReceiverId mainFrame = m_channel ? m_channel->GetMainFrame() : 0;
  if (first && mainFrame) PostMessage(mainFrame, kMsgSceneTreeRefresh, 0, 0);
  return first;
}

// Looks for an older scene of the same name that can play "Update Out" while the new one plays
// "Update In". It starts both transitions and returns the older scene, or nullptr when the new
// scene has no "Update In" or no partner fits. A scene already on its way out is passed over.
CSceneElements* CSceneManager::PairUpdateScenes(CSceneElements* scene) {
  CSceneGraph* graph = scene ? scene->GetSceneGraph() : nullptr;
  if (!graph) return nullptr;
  ISceneGraphOps& ops = SceneGraphOps();
  std::lock_guard lock(m_playMapLock);
  if (!ops.HasTransition(*graph, "Update In")) return nullptr;
  for (auto& [key, old] : m_playMap) {
    CSceneGraph* oldGraph = old->GetSceneGraph();
    if ((old->GetState() & PS_UPDATE_OUT) || old->GetName() != scene->GetName() || !oldGraph) continue;
    if (!ops.HasTransition(*oldGraph, "Update Out")) continue;
    scene->SetState(PS_UPDATE_IN, true);
    ops.ActivateTransition(*graph, "Default");
    ops.MatchUpdateNodes(*graph, *oldGraph);
    ops.ActivateTransition(*graph, "Update In");
    // HandlePlayStates later asks whether this transition is done, so its end is armed before it
    // starts.
    ops.ArmTransitionEnd(*oldGraph, true);
    old->SetState(PS_UPDATE_OUT | PS_PLAY, true);
    ops.ActivateTransition(*oldGraph, "Update Out");
    return old;
  }
  return nullptr;
}

void CSceneManager::TakeOverMedia(CSceneElements* scene, CSceneElements* partner) {
  CSceneGraph* graph = scene ? scene->GetSceneGraph() : nullptr;
  if (!graph || !m_outputSide) return;
  ISceneGraphOps& ops = SceneGraphOps();
  std::lock_guard lock(m_playMapLock);
  // The scenes it replaces: the non-persistent ones on air, and its update partner.
  for (const auto& [serial, old] : m_registry)
    if (old != scene)
      if (CSceneGraph* oldGraph = old->GetSceneGraph()) ops.TakeOverMedia(*graph, *oldGraph);
  // A persistent partner is not in the registry and would be missed by the loop above; the test
  // also keeps a registered one from being handled twice.
  if (partner && partner != scene && !m_registry.count(partner->GetSerial()))
    if (CSceneGraph* oldGraph = partner->GetSceneGraph()) ops.TakeOverMedia(*graph, *oldGraph);
}

// Dismisses the registered scenes and empties the registry. On the output side they stay in the
// map to play their way out, except `keep`, whose update-out is already running. On the canvas
// side they are removed at once and deleted after the lock is released.
void CSceneManager::AlertNonPersistent(CSceneElements* keep, bool apply) {
  std::vector<CSceneElements*> going;
  std::unique_lock lock(m_playMapLock);
  // Walks a copy because the loop erases from the registry itself.
  const std::map<int32_t, CSceneElements*> entries = m_registry;
  for (const auto& [serial, scene] : entries) {
    m_registry.erase(serial);
    const bool wasCurrent = m_current.load() == scene;
    if (wasCurrent) m_current.store(nullptr);
    if (m_outputSide) {
      if (scene != keep) {
        scene->SetState(0, apply);
        scene->ApplyPendingState();  // leaves through its effect-out or the channel's cut-out
      }
      // A scene that was both current and on output is marked, so that it becomes current if it
      // returns to the canvas.
      if (wasCurrent && m_outputScene.load() == scene) SceneMarks::SetReturnAsCurrent(*scene, true);
      continue;
    }
    if (scene == keep) continue;
    auto it = FindPlayMapEntry(scene);
    const bool removed = it != m_playMap.end();
    if (removed) EraseEntry(it);
    ChannelServices::Log("OSG", LOG_LEVEL_ROUTINE, "AlertNonPersistent => Remove scene %s (%s) from %s %s",
                         Name(scene), scene->GetMessageNumber().c_str(), SideName(), removed ? "Succeeded" : "Failed");
    going.push_back(scene);
  }
  lock.unlock();
  DeleteScenesOutsideLock(going);
}

// Hands the scene to the canvas side and takes charge of it in any case: without a separate canvas
// side, or when the add is refused, it is deleted.
void CSceneManager::ReturnToCanvas(CSceneElements* scene) {
  CSceneManager* canvas = m_channel ? m_channel->GetCanvasSide() : nullptr;
  if (!canvas || canvas == this) {
    DeleteScene(scene);
    return;
  }
  const bool returnAsCurrent = SceneMarks::IsReturnAsCurrent(*scene);
  // A scene not marked as current is added quietly beside the one the operator has on the canvas.
  if (canvas->AddScene(scene, returnAsCurrent ? uint32_t(kAddIdle) : uint32_t(kAddIdle | kAddKeepCurrent)) < 0) {
    DeleteScene(scene);
    return;
  }
  if (returnAsCurrent) {
    canvas->ActivateScene(scene);
    // The mark serves one return and is cleared, so a later one does not inherit it.
    SceneMarks::SetReturnAsCurrent(*scene, false);
  }
}

// Decides by the state word HandlePlayStates left: idle goes back to the canvas, 0 is deleted. The
// scene must already be out of the map. With a main frame the work is posted to it, otherwise it
// is done here.
void CSceneManager::DisposeScene(CSceneElements* scene) {
  const ReceiverId mainFrame = m_channel ? m_channel->GetMainFrame() : 0;
  const uint32_t word = scene->GetState();
  const bool back = (word & PS_IDLE) != 0;
  if (!back && word != 0) {
    DeleteScene(scene);  // a word no handler knows: nobody else would ever free it
    return;
  }
  if (!mainFrame) {
    if (back) ReturnToCanvas(scene);
    else DeleteScene(scene);
    return;
  }
  // The block carries the scene: a message the main frame never handles still frees it.
  PostMessage(mainFrame, back ? kMsgReturnToCanvas : kMsgDeleteScene, WPARAM(scene), LPARAM(scene->GetFrameBuffer()),
              ParamBlock(std::unique_ptr<CSceneElements>(scene)));
}

// Works in two passes: the first decides under the lock which scenes have finished leaving, the
// second removes them and disposes of them with the lock free. The canvas side collects nothing
// and just uses up the request.
void CSceneManager::HandlePlayStates() {
  std::vector<CSceneElements*> collected;
  uint32_t request;
  {
    std::lock_guard lock(m_playMapLock);
    // The exchange serves each request once. PS_NONE means that there is none, while 0 is a real
    // request to remove every scene.
    request = m_globalRequest.exchange(PS_NONE);
    const bool sendBack = m_channel && m_channel->GetMainFrame() && m_channel->GetOsgSendCanvas();
    const uint32_t leave = sendBack ? PS_IDLE : 0;
    if (m_outputSide) {
      ISceneGraphOps& ops = SceneGraphOps();
      int32_t cutOutFrames = kDefaultCutOutFrames, frames = 0;
      // Counts from -999 to 999 are accepted; anything else leaves the default of 15.
      if (m_channel && m_channel->GetCutOutFrameCount(&frames) && std::abs(frames) < 1000) cutOutFrames = frames;
      for (auto& [key, scene] : m_playMap) {
        if (request != PS_NONE) scene->SetState(request, true);
        const uint32_t word = scene->GetState();
        CSceneGraph* graph = scene->GetSceneGraph();
        bool collect = false;
        // The order of the tests matters: idle scenes and a request or word of 0 go at once,
        // without waiting for a transition that may still be running. After that an effect-out is
        // looked at before a cut-out, and a cut-out before an update-out.
        if ((word & PS_IDLE) || request == PS_IDLE) {
          collect = true;
        } else if (request == 0 || word == 0) {
          if (sendBack) scene->SetState(PS_IDLE, true);
          collect = true;
        } else if (word & PS_EFFECT_OUT) {
          collect = !graph || ops.IsTransitionDone(*graph, false);
          if (collect) scene->SetState(leave, true);
        } else if (word & PS_CUT_OUT) {
          collect = scene->GetCutFrameCounter() == cutOutFrames;
          if (collect) {
            scene->SetState(leave, true);
            scene->SetCutFrameCounter(-1);
          }
        } else if (word & PS_UPDATE_OUT) {
          collect = !graph || ops.IsTransitionDone(*graph, true);
          if (collect) scene->SetState(leave, true);
        }
        if (!collect) continue;
        m_registry.erase(scene->GetSerial());
        collected.push_back(scene);
        if (m_current.load() == scene) {
          // Cleared while the scene still exists, so that m_current does not point at a scene
          // about to be disposed of.
          m_current.store(nullptr);
          if (m_outputScene.load() == scene) SceneMarks::SetReturnAsCurrent(*scene, true);
        }
      }
    }
  }
  const bool channelPlaying = m_channel && m_channel->IsPlaying();
  for (CSceneElements* scene : collected) {
    {
      std::lock_guard lock(m_playMapLock);
      auto it = FindPlayMapEntry(scene);
      const bool removed = it != m_playMap.end();
      if (removed) EraseEntry(it);
      ChannelServices::Log("OSG", LOG_LEVEL_ROUTINE, "HandlePlayStates => Remove %s (%s) from %s %s", Name(scene),
                           scene->GetMessageNumber().c_str(), SideName(), removed ? "Succeeded" : "Failed");
      // A scene that leaves must not stay the side's output scene.
      if (m_outputScene.load() == scene) m_outputScene.store(FirstScene());
    }
    CSceneGraph* graph = scene->GetSceneGraph();
    // EndPlayback is skipped in just one case: every scene was asked to go while the channel was
    // not playing.
    if (graph && !(request == 0 && !channelPlaying)) SceneGraphOps().EndPlayback(*graph);
    // Must come before the disposal, after which the scene may be deleted or belong to the canvas
    // side.
    if (scene->GetOwner() == &m_owner) scene->SetOwner(nullptr);
    DisposeScene(scene);
  }
}

// Carries the removal out on the calling thread instead of waiting for the play thread's next
// pass.
void CSceneManager::DismissAllScenes() {
  SetGlobalRequest(0);
  HandlePlayStates();
}

void CSceneManager::StopAllScenes() {
  std::lock_guard lock(m_playMapLock);
  for (auto& [key, scene] : m_playMap) scene->SetState(PS_STOPPED, false);
}

// ---- queries ----

bool CSceneManager::AreScenesReadyAtFrame(int32_t frame) {
  std::vector<CSceneElements*> scenes;
  GetScenes(scenes);
  bool ready = true;
  for (CSceneElements* scene : scenes) {
    CSceneGraph* graph = scene->GetSceneGraph();
    if (!graph || scene->GetState() == 0) continue;
    try {
      // There is no early exit, because the call also fires the scene's triggers and every playing
      // scene must get it. A scene that throws does not hold the frame back.
      if (!SceneGraphOps().IsReadyAtFrame(*graph, frame)) ready = false;
    } catch (const std::exception&) {
    }
  }
  return ready;
}

bool CSceneManager::HasPlayingScene() const {
  std::lock_guard lock(m_playMapLock);
  for (const auto& [key, scene] : m_playMap)
    if (scene->GetState() & PS_PLAY) return true;
  return false;
}

// Mode 1 asks the active scene alone, mode 2 all scenes in the map; another mode, or a side that
// is not playing, gives false.
bool CSceneManager::IsEndTriggerPending(int32_t mode) {
  const bool plays = m_outputSide ? IsPlaying() : (m_channel && m_channel->IsPreviewPlaying());
  if (!plays) return false;
  ISceneGraphOps& ops = SceneGraphOps();
  if (mode == 1) {
    CSceneGraph* graph = GetCurrentSceneGraph();
    return graph && ops.IsEndTriggerPending(*graph);
  }
  if (mode != 2) return false;
  std::vector<CSceneElements*> scenes;
  GetScenes(scenes);
  bool any = false;  // every scene's trigger fires, not only the first one's
  for (CSceneElements* scene : scenes)
    if (CSceneGraph* graph = scene->GetSceneGraph(); graph && ops.IsEndTriggerPending(*graph)) any = true;
  return any;
}

// Returns the first status text found from the highest key down, among scenes whose state is not 0
// and that have an end trigger. The scene that supplies it also becomes the output or current
// scene, so this query changes state.
std::string CSceneManager::GetSceneStatusText() {
  std::vector<CSceneElements*> scenes;
  GetScenes(scenes);
  ISceneGraphOps& ops = SceneGraphOps();
  for (CSceneElements* scene : scenes) {
    if (scene->GetState() == 0) continue;
    try {
      CSceneGraph* graph = scene->GetSceneGraph();
      if (!graph || !ops.HasEndTrigger(*graph)) continue;
      std::string text = ops.GetStatusText(*graph);
      if (text.empty()) continue;
      if (m_outputSide) m_outputScene.store(scene);
      else SetCurrentScene(scene);
      return text;
    } catch (const std::exception&) {
      // The scene is expelled from the map, and the loop goes on over its snapshot.
      ReportSceneException('P', scene, false);
    }
  }
  return {};
}

// ---- activations ----

bool CSceneManager::QueueGlobalActivation(const std::string& pattern, const std::string& transition,
                                          int32_t sceneMode, int32_t transitionMode) {
  if (!m_outputSide) return false;
  // Held over the test and what follows it, so the play state cannot change before the item is
  // queued or run. While playing, the play thread's queue gets the item; otherwise it runs here at
  // once. True does not mean that a scene matched.
  std::lock_guard playing(m_playingLock);
  if (m_playing) {
    std::lock_guard lock(m_activationLock);
    m_activations.push_back(
        std::make_unique<GlobalActivationItem>(GlobalActivationItem{pattern, transition, sceneMode, transitionMode}));
  } else {
    ActivateTransitionOnScenes(pattern, transition, sceneMode, transitionMode);
  }
  return true;
}

// Hands items out in the order they were queued, and nullptr once the queue is empty.
std::unique_ptr<GlobalActivationItem> CSceneManager::TakeActivationItem() {
  std::lock_guard lock(m_activationLock);
  if (m_activations.empty()) return nullptr;
  std::unique_ptr<GlobalActivationItem> item = std::move(m_activations.front());
  m_activations.pop_front();
  return item;
}

bool CSceneManager::RunActivationItem(std::unique_ptr<GlobalActivationItem> item) {
  if (!item) return false;
  return ActivateTransitionOnScenes(item->scenePattern, item->transition, item->sceneMode, item->transitionMode);
}

bool CSceneManager::ActivateTransitionOnScenes(const std::string& pattern, const std::string& transition,
                                               int32_t sceneMode, int32_t transitionMode) {
  std::vector<CSceneElements*> scenes;
  GetScenes(scenes);
  ISceneGraphOps& ops = SceneGraphOps();
  for (CSceneElements* scene : scenes) {
    CSceneGraph* graph = scene->GetSceneGraph();
    if (!graph) continue;
    // An empty pattern takes in all scenes. Otherwise the description is compared, not the name:
    // "lower" in mode 1 matches "Lower Third", but in mode 0 it does not.
    if (!pattern.empty() && !MatchesByMode(graph->GetDescription(), pattern, sceneMode)) continue;
    // Mode 0 activates the one transition named; the other modes gather the matching names first
    // and activate them as a list.
    if (transitionMode != 0) ops.ActivateTransitionList(*graph, ops.MatchTransitions(*graph, transition, transitionMode));
    else ops.ActivateTransition(*graph, transition);
  }
  return true;
}

// ---- the play thread ----

bool CSceneManager::StartPlayThread() {
  // A new thread that calls SetPlaying waits until the channel's start call has returned.
  std::lock_guard lock(m_playingLock);
  return m_channel && m_channel->StartPlayThread(*this);
}

void CSceneManager::StopPlayThread() {
  // m_playingLock is not held here, so a play thread can still call SetPlaying on its way out.
  if (m_channel) m_channel->StopPlayThread(*this);
}

}  // namespace kesto
