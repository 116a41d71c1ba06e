#pragma once
// The animation-state object: the evaluated values of one node at one frame (and field), read-only.
// The values are copied when the object is made, so it shows them as they were then and never reads
// a frame cache that a later key edit rebuilt.

#include <optional>

#include "platform/Dispatch.h"
#include "scene/KeyFrame.h"

namespace kesto {

class CAnimationStateProxy : public DispatchObject {
public:
  // The class's dynamic creation: no values, every member reads 0.
  CAnimationStateProxy() = default;
  explicit CAnimationStateProxy(const FrameValues& values) : m_values(values) {}

  // The value of one parameter id, 0 without values.
  double Value(int32_t param) const;

protected:
  const DispatchTable& Table() const override;

private:
  std::optional<FrameValues> m_values;
};

}  // namespace kesto
