#pragma once
// The old pause element (type 13): a control element whose node keys the scene's pauses. Older scenes
// hold one under a "Pauses" node; the events object takes its keys over when the scene is read. It
// keys only PauseEnabled, PauseType and PauseTimeout, all held from their key to the next.

#include "scene/Primitive.h"

namespace kesto {

class CPausePrimitive : public CPrimitive {
public:
  CPausePrimitive();
  ~CPausePrimitive() override;

  bool AcceptsParameter(int32_t id) override;
  // The loop element's record: the base element record, then int32 version 1.
  void Serialize(Archive& ar) override;
};

}  // namespace kesto
