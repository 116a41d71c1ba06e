// The scene's automation objects: the maker the automation installs, the scene's shared object and
// the list of objects that stand for the scene, detached when it goes.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/Dispatch.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"

namespace kesto {
namespace {

// GetProxy copies this into a local once, so its null test and its call use the same function even
// if SetProxyMaker swaps the maker in between.
std::atomic<CSceneGraph::ProxyMaker> g_proxyMaker{nullptr};

}  // namespace

void CSceneGraph::SetProxyMaker(ProxyMaker maker) { g_proxyMaker.store(maker); }

std::recursive_mutex& CSceneGraph::AutomationObjectsLock() {
  // One lock serves the lists of all scenes, and it is recursive so that a thread already holding
  // it can add or remove objects.
  static std::recursive_mutex lock;
  return lock;
}

// With a context each call returns what the maker builds, and nothing is kept. Without one, the
// first object made is kept with the scene's own reference, and each caller gets a further one to
// release. A maker that returns null is asked again on the next call.
IDispatch* CSceneGraph::GetProxy(void* context) {
  ProxyMaker maker = g_proxyMaker.load();
  if (maker == nullptr) return nullptr;
  if (context != nullptr) return maker(this, context);
  std::lock_guard lock(m_sharedProxyLock);
  if (m_sharedProxy == nullptr) m_sharedProxy = maker(this, nullptr);
  if (m_sharedProxy != nullptr) m_sharedProxy->AddRef();
  return m_sharedProxy;
}

bool CSceneGraph::HasProxy() const { return g_proxyMaker.load() != nullptr; }

void CSceneGraph::RecordKeyFrame(const std::string& nodeName, int32_t param, int32_t frame, double value,
                                 int32_t mode) {
  IDispatch* shared = GetProxy(nullptr);
  if (shared == nullptr) return;
  // The shared object need not implement the recorder interface; the change is then dropped, but
  // the reference is still given back.
  if (auto* recorder = dynamic_cast<ISceneAutomationObject*>(shared))
    recorder->RecordKeyFrameChange(nodeName, param, frame, value, mode);
  shared->Release();
}

void CSceneGraph::FlushKeyFrameRecording() {
  IDispatch* shared = GetProxy(nullptr);
  if (shared == nullptr) return;
  if (auto* recorder = dynamic_cast<ISceneAutomationObject*>(shared)) recorder->FlushKeyFrameRecording();
  shared->Release();
}

void CSceneGraph::AddAutomationObject(ISceneAutomationObject* object) {
  if (object == nullptr) return;
  std::lock_guard lock(AutomationObjectsLock());
  m_automationObjects.push_back(object);
}

void CSceneGraph::RemoveAutomationObject(ISceneAutomationObject* object) {
  std::lock_guard lock(AutomationObjectsLock());
  // Adding does not check for duplicates, so this takes out every entry of the object.
  m_automationObjects.erase(std::remove(m_automationObjects.begin(), m_automationObjects.end(), object),
                            m_automationObjects.end());
}

void CSceneGraph::DetachAutomationObjects() {
  {
    std::lock_guard lock(AutomationObjectsLock());
    std::vector<ISceneAutomationObject*> objects;
    // Emptying the member first keeps the loop valid if an object removes itself while detaching.
    objects.swap(m_automationObjects);
    // Each waits until a member working on this scene on another thread has finished.
    for (ISceneAutomationObject* object : objects) object->DetachFromScene(this);
  }
  IDispatch* shared = nullptr;
  {
    std::lock_guard lock(m_sharedProxyLock);
    std::swap(shared, m_sharedProxy);
  }
  // Let go outside the locks: the object may go with it.
  if (shared != nullptr) shared->Release();
}

void CSceneGraph::ScaleTimeline(int32_t length, const std::vector<CNode*>* nodes, int32_t options) {
  (void)options;
  // The listed nodes scale from their own end.
  int32_t old = GetLastOutFrameFiltered(false) + 1;
  if (nodes != nullptr) {
    old = 0;
    for (CNode* node : *nodes) old = std::max(old, node->GetOutFrame() + 1);
  }
  // An empty node list leaves old at 0 and ends here, before the division.
  if (length <= 0 || old <= 0 || length == old) return;
  const double factor = double(length) / double(old);
  std::vector<CNode*> all;
  if (nodes == nullptr) {
    for (CNode* node = GetNextNode(nullptr); node; node = GetNextNode(node)) all.push_back(node);
    nodes = &all;
  }
  for (CNode* node : *nodes) {
    const int32_t in = int32_t(std::lround(double(node->GetInFrame()) * factor));
    // Scales the exclusive end, so adjoining nodes still adjoin: at factor 0.5, frames 20 to 59
    // become 10 to 29, and a node starting at 60 starts at 30. The max keeps at least one frame
    // when rounding would put the end before the start.
    const int32_t out = std::max(in, int32_t(std::lround(double(node->GetOutFrame() + 1) * factor)) - 1);
    node->SetInFrame(in, false);
    node->SetOutFrame(out, true, false);
  }
  m_lastOutFrame = -1;
}

}  // namespace kesto
