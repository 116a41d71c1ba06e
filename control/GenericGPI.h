#pragma once
// The generic GPIO board control, called by its dispatch ids. The control is an outside library made
// by class id; a control that cannot be made leaves the wrapper without a dispatch object, and every
// call then answers 0 or false.
//
// The control raises its input event (bank, pin, state) on any thread; the wrapper hands it to its
// event handler as it comes (the owning dialog moves it to the user-interface thread).

#include <cstdint>
#include <functional>
#include <string>

#include "platform/DispatchControl.h"

namespace kesto {

constexpr const char* kGenericGpioClassId = "{241FA6B3-4A85-40CD-BB68-4E1DC047D830}";
constexpr const char* kGenericGpioLibrary = "genericgpio.dll";

class CGenericGPI : public IDispatchEventSink {
public:
  using EventHandler = std::function<void(int32_t bank, int32_t pin, bool state)>;

  CGenericGPI() = default;
  ~CGenericGPI() override;
  CGenericGPI(const CGenericGPI&) = delete;
  CGenericGPI& operator=(const CGenericGPI&) = delete;

  // Makes the control from its library; false (with Error()) when it cannot be made.
  bool Create(const std::string& library = kGenericGpioLibrary);
  IDispatchObject* GetDispatch() const { return m_control.Object(); }
  const std::string& Error() const { return m_control.Error(); }
  void SetEventHandler(EventHandler handler) { m_handler = std::move(handler); }

  int32_t GetPinCount(int32_t bank);                            // member 2
  int32_t GetBankCount();                                        // member 5
  bool SetConfigString(int32_t bank, const std::string& text);   // member 11
  bool OpenBank(int32_t bank);                                   // member 12
  bool SetOutput(int32_t bank, int32_t pin, bool level);         // member 14
  int32_t GetGroupSize(int32_t bank, int32_t group);             // member 18
  int32_t GetGroupCount(int32_t bank);                           // member 19

  void OnDispatchEvent(DISPID event, const std::vector<Variant>& arguments) override;

private:
  Variant Call(DISPID member, std::vector<Variant> arguments);

  DispatchControl m_control;
  EventHandler m_handler;
};

}  // namespace kesto
