#pragma once
// The outside automation clients connected to the program's automation server: the server installs
// them, and the application events reach them through it.

#include <vector>

#include "platform/Dispatch.h"

namespace kesto {

class IAutomationClients {
public:
  virtual ~IAutomationClients() = default;
  // Server mode, with the server object present.
  virtual bool IsServing() const = 0;
  // Invokes the method on every connected client that has it; the result of the last invocation,
  // E_NOTIMPL when none was made.
  virtual HRESULT Invoke(const char* method, const std::vector<Variant>& args) = 0;
};
void SetAutomationClients(IAutomationClients* clients);  // not owned
IAutomationClients* GetAutomationClients();

}  // namespace kesto
