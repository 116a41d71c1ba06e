#pragma once
// The first pass's view of the output channels, over the program's channel manager.

#include "scripting/xml/FirstPass.h"

namespace kesto {

class CFrameBufferMgr;

class XmlUpdateChannels : public IXmlUpdateChannels {
 public:
  explicit XmlUpdateChannels(const CFrameBufferMgr& manager) : m_manager(manager) {}

  int32_t CurrentChannelNumber() const override;
  bool CurrentCanvasScene(int32_t channel, int32_t* index, std::string* name) const override;

 private:
  const CFrameBufferMgr& m_manager;
};

}  // namespace kesto
