/*
 * Passes the arguments after argv[0] to RunKestoAuto and returns its exit code.
 */
#include <iostream>

#include "tools/kesto-auto/KestoAuto.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kesto::tools::RunKestoAuto(args, std::cout, std::cerr);
}
