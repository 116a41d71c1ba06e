#pragma once
// Builds the syntax tree of a piece of VBScript source.

#include <string>

#include "outside/vbscript/Ast.h"

namespace kesto::vbs {

struct SyntaxError {
  int number = 1002;  // the engine's compile-error number
  std::string message;
  int line = 0;
};

// Throws SyntaxError with the line of the fault.
Module Parse(const std::string& source);
// One expression (the text of Eval).
ExprPtr ParseExpression(const std::string& source);

}  // namespace kesto::vbs
