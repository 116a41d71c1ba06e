#pragma once
// What automation asks of the program beside the property namespaces: a board command sent through the
// Zirn interface of a board channel when the board table does not take it (the board is not ready).

#include "app/ui/ProgramPropertyNamespaces.h"

namespace kesto {

class ProgramAutomationServices : public ProgramPropertyNamespaces {
public:
  // The channel's Zirn interface sends it (and logs a board that is not booted); none without one.
  std::optional<bool> SendZirnCommand(int32_t channel, const std::string& command) override;
};

}  // namespace kesto
