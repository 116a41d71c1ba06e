#pragma once
// Two facts about a scene record that only the play engine and the scene document use: the mark that
// the scene stood for its side when it left (it becomes current again when it comes back to the
// canvas), and the document path the scene document gave it. Kept by serial number, under a lock.

#include <cstdint>
#include <string>

namespace kesto {

class CSceneElements;

namespace SceneMarks {
void SetReturnAsCurrent(const CSceneElements& scene, bool on);
bool IsReturnAsCurrent(const CSceneElements& scene);
void SetDocumentPath(const CSceneElements& scene, const std::string& path);
std::string GetDocumentPath(const CSceneElements& scene);
// Drops both facts; called when the record is deleted.
void Forget(const CSceneElements& scene);
}  // namespace SceneMarks

}  // namespace kesto
