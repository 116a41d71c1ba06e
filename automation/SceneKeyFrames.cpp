// The scene object's key-frame recording: the key edits the scene's nodes make while a macro
// records, collected by node name, parameter and frame, and written as one block addressed to the
// scene's active object.
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "automation/SceneProxy.h"
#include "automation/ScriptEnums.h"
#include "automation/ScriptingHost.h"

namespace kesto {


void CSceneProxy::RecordKeyFrameChange(const std::string& nodeName, int32_t param, int32_t frame, double value,
                                       int32_t mode) {
  std::lock_guard lock(m_lock);
  if (!m_recordsKeyFrames || !m_keyFrameEcho) return;
  if (!m_keyFrames) m_keyFrames = std::make_unique<KeyFrameChanges>();
  m_keyFrames->changes[{nodeName, param, frame}] = {value, mode};
}

void CSceneProxy::FlushKeyFrameRecording() {
  std::string text;
  {
    std::lock_guard lock(m_lock);
    if (m_flushingKeyFrames) return;
    m_flushingKeyFrames = true;
    if (m_keyFrames && !m_keyFrames->changes.empty() && GetScriptingHost().IsMacroRecording()) {
      text = "With ActiveCanvas.Scene.ActiveObject\r\n   .SuppressUpdates true\r\n";
      char line[512];
      for (const auto& [key, change] : m_keyFrames->changes) {
        const int32_t param = std::get<1>(key);
        std::string name = ScriptEnumName(ScriptEnum::KeyFrameParameter, param);
        if (name.empty()) name = std::to_string(param);
        const std::string mode = ScriptEnumName(ScriptEnum::KeyFrameInterpolation, change.second);
        if (mode.empty()) {
          std::snprintf(line, sizeof line, "   .KeyFrame %s, %d, %f\r\n", name.c_str(), std::get<2>(key), change.first);
        } else {
          std::snprintf(line, sizeof line, "   .KeyFrame %s, %d, %f, %s\r\n", name.c_str(), std::get<2>(key),
                        change.first, mode.c_str());
        }
        text += line;
      }
      text += "   .SuppressUpdates false\r\nEnd With\r\n";
    }
    if (m_keyFrames) m_keyFrames->changes.clear();
  }
  // Recorded outside the lock: the shot box may call back into the objects.
  if (!text.empty()) (void)GetScriptingHost().RecordMacroText(text);
  std::lock_guard lock(m_lock);
  m_flushingKeyFrames = false;
}

void CSceneProxy::SetKeyFrameEcho(bool on) {
  std::lock_guard lock(m_lock);
  m_keyFrameEcho = on;
}

void CSceneProxy::SetRecording(bool on) {
  CVirtualDispatchLink::SetRecording(on);
  if (!on) FlushKeyFrameRecording();
}

}  // namespace kesto
