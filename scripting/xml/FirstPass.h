#pragma once
// The first pass of an XML update: the element tree becomes a tree of records, with the defaults that
// depend on the running system (the current channel, each channel's current canvas scene) taken now.
// Nothing in the scene changes here.

#include "scripting/xml/TempRecords.h"

#include <memory>
#include <string>

namespace vlm {
class CElement;
}

namespace kesto {

// What the first pass asks of the output channels.
class IXmlUpdateChannels {
 public:
  virtual ~IXmlUpdateChannels() = default;
  virtual int32_t CurrentChannelNumber() const = 0;
  // The index and name of a channel's current canvas-side scene; false when the channel or the scene
  // is missing.
  virtual bool CurrentCanvasScene(int32_t channel, int32_t* index, std::string* name) const = 0;
};

std::unique_ptr<CTempFrameBuffer> ReadXmlUpdateRecords(vlm::CElement& top, const IXmlUpdateChannels& channels);

}  // namespace kesto
