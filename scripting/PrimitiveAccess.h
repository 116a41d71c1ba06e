#pragma once
// The access object a proxy-based element hands its plug-in's handler: its display lists, node,
// channel, scene and transform. The handler may keep it past the element; the element detaches it
// when it goes, and every member after that raises "Invalid Item".

#include <mutex>

#include "platform/Dispatch.h"

namespace kesto {

class CProxyBasedPrimitive;

class CPrimitiveAccess : public DispatchObject {
public:
  explicit CPrimitiveAccess(CProxyBasedPrimitive* element) : m_element(element) {}
  void Detach();

  Variant GetWinDL(const DispatchArgs& args);
  void SetWinDL(const DispatchArgs& args, const Variant& value);
  Variant GetGenWinDL(const DispatchArgs& args);
  void SetGenWinDL(const DispatchArgs& args, const Variant& value);
  Variant GetQuonDL(const DispatchArgs& args);
  void SetQuonDL(const DispatchArgs& args, const Variant& value);
  Variant GetGenQuonDL(const DispatchArgs& args);
  void SetGenQuonDL(const DispatchArgs& args, const Variant& value);
  Variant Transform(const DispatchArgs& args);
  Variant GetNode(const DispatchArgs& args);
  Variant GetFrameBuffer(const DispatchArgs& args);
  Variant GetObjectName(const DispatchArgs& args);
  Variant GetSceneIndex(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  // The element under the lock; raises "Invalid Item" once it has gone.
  CProxyBasedPrimitive* Element() const;

  mutable std::recursive_mutex m_lock;
  CProxyBasedPrimitive* m_element;  // guarded by m_lock
};

}  // namespace kesto
