#pragma once
// Questions to the operator as Qt message boxes, always shown on the user-interface thread. Without a
// screen (the off-screen platform) every question gets its default answer and is written to stderr.

#include "platform/Prompt.h"

namespace kesto {

class QtPrompt : public Prompt {
public:
  int Ask(const std::string& text, const std::string& caption, unsigned type) override;
};

}  // namespace kesto
