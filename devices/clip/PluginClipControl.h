#pragma once
// The clip device a plug-in offers through "ClipControl", as the plug-in record holds it: the plug-in
// host makes it (CPluginHardware gives it its form) and the clip devices find it again by plug-in name.

#include "platform/Dispatch.h"

namespace kesto {

class IPluginHardware {
public:
  virtual ~IPluginHardware() = default;
  virtual IDispatch* ClipControl() const = 0;
};

}  // namespace kesto
