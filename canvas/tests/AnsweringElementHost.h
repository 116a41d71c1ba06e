#pragma once
// An element host whose yes/no questions answer as the test says, keeping what was asked.

#include <string>
#include <vector>

#include "canvas/CanvasElementHost.h"

namespace kesto::canvas_testing {

class AnsweringHost : public ICanvasElementHost {
public:
  bool AskYesNo(const std::string& text) override {
    asked.push_back(text);
    return yes;
  }
  bool yes = false;
  std::vector<std::string> asked;
};

}  // namespace kesto::canvas_testing
