#pragma once
// "Generic GPI Dialog": the hidden window that hosts the generic GPIO control for the GPI manager. It
// moves the control's input events to the user-interface thread and passes leading edges (the state
// given by "Generic GPI Leading Edge Trigger") to the manager.

#include <memory>

#include "platform/MessageHub.h"

namespace kesto {

class CDialogSabrGpioMgr;
class CGenericGPI;

class CDialogGenericGpioMgr {
public:
  static constexpr const char* kLeadingEdgeValue = "Generic GPI Leading Edge Trigger";

  explicit CDialogGenericGpioMgr(CDialogSabrGpioMgr* manager);
  ~CDialogGenericGpioMgr();
  CDialogGenericGpioMgr(const CDialogGenericGpioMgr&) = delete;
  CDialogGenericGpioMgr& operator=(const CDialogGenericGpioMgr&) = delete;

  // Makes the window on the hub, reads the leading-edge setting and makes the control from its library;
  // false when the window could not be made. A control that cannot be made leaves GetControl() null.
  bool Create(MessageHub* hub, const std::string& library);
  const std::shared_ptr<CGenericGPI>& GetControl() const { return m_control; }
  int GetLeadingEdge() const { return m_leadingEdge; }
  ReceiverId Receiver() const { return m_receiver; }

  // The control's input event, on the user-interface thread.
  void OnGenericGPIEvent(int32_t bank, int32_t pin, bool state);

private:
  void LoadLeadingEdge();
  void StoreLeadingEdge() const;

  CDialogSabrGpioMgr* m_manager;
  std::shared_ptr<CGenericGPI> m_control;
  int m_leadingEdge = 1;
  MessageHub* m_hub = nullptr;
  ReceiverId m_receiver = 0;
};

}  // namespace kesto
