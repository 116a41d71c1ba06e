/*
 * Keeps a side table from scene serial number to marks, with one mutex around each access. Setters
 * go through Change and getters through Read, which returns a copy, so no reference into the table
 * outlives the lock.
 */
#include "playout/SceneMarks.h"

#include <map>
#include <mutex>

#include "scene/SceneElements.h"

namespace kesto::SceneMarks {

namespace {
struct Marks {
  bool returnAsCurrent = false;
  std::string documentPath;
  bool Empty() const { return !returnAsCurrent && documentPath.empty(); }
};
std::mutex g_lock;
std::map<int32_t, Marks>& Table() {
  static std::map<int32_t, Marks> table;
  return table;
}

// The entry is created on demand and erased once both facts are back at their defaults, so
// clearing a mark on an unmarked scene leaves nothing behind. `change` runs under the
// non-recursive lock and must not call back into SceneMarks.
template <class F>
void Change(const CSceneElements& scene, F change) {
  std::lock_guard lock(g_lock);
  Marks& marks = Table()[scene.GetSerial()];
  change(marks);
  if (marks.Empty()) Table().erase(scene.GetSerial());
}

Marks Read(const CSceneElements& scene) {
  std::lock_guard lock(g_lock);
  auto it = Table().find(scene.GetSerial());
  return it == Table().end() ? Marks{} : it->second;
}
}  // namespace

void SetReturnAsCurrent(const CSceneElements& scene, bool on) {
  Change(scene, [on](Marks& m) { m.returnAsCurrent = on; });
}

bool IsReturnAsCurrent(const CSceneElements& scene) { return Read(scene).returnAsCurrent; }

void SetDocumentPath(const CSceneElements& scene, const std::string& path) {
  Change(scene, [&path](Marks& m) { m.documentPath = path; });
}

std::string GetDocumentPath(const CSceneElements& scene) { return Read(scene).documentPath; }

void Forget(const CSceneElements& scene) {
  std::lock_guard lock(g_lock);
  Table().erase(scene.GetSerial());
}

}  // namespace kesto::SceneMarks
