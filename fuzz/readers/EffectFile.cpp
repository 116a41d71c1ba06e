/*
 * Loads an effect file onto a freshly built text scene, then samples the animations of its nodes
 * as playback would. The largest absolute scale met goes back through an optional pointer, which a
 * failed load leaves untouched.
 */
#include <cmath>
#include <memory>
#include <thread>

#include "fuzz/FuzzInputs.h"
#include "fuzz/Readers.h"
#include "fuzz/readers/EffectBench.h"
#include "scene/AnimParam.h"
#include "scene/NodeAnimation.h"

namespace kesto::fuzz {

bool ReadEffectFile(const uint8_t* data, size_t size, double* largestScale) {
  RegisterProgramElements();
  CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
  static ITimelineDocHost host;
  auto doc = std::make_unique<CTimelineDoc>(&host);
  BuildEffectScene(*doc);
  if (!doc->SerializeEffectFile(WriteInput(data, size, ".efx"), true)) return false;
  // What a play asks of the animations read: every node's transform at a few frames.
  CSceneGraph* scene = doc->GetSceneGraph();
  for (int32_t frame : {0, 1, 15, 60}) {
    for (CNode* node = scene->GetNextNode(nullptr); node != nullptr; node = scene->GetNextNode(node)) {
      CNodeAnimation* animation = node->GetAnimation();
      if (animation == nullptr) continue;
      for (int32_t param = 0; param < kAnimParamCount; ++param) {
        double value = 0.0;
        animation->GetKeyValue(param, frame, &value, nullptr);
        const bool scale = param == XScale || param == YScale || param == ZScale;
        // The caller sets the starting value, since it is compared before it is written. With 1.5
        // held, a scale of -2 makes it 2. The negated test also lets a NaN in, because comparing
        // with NaN is false.
        if (scale && largestScale != nullptr && !(std::fabs(value) <= *largestScale)) *largestScale = std::fabs(value);
      }
    }
  }
  return true;
}

}  // namespace kesto::fuzz
