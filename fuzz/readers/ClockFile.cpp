/*
 * Recalls a .clk file into a clock page; scene, host and page are built in that order because each
 * is handed the one before.
 */
#include "animation/ClockTimerDlg.h"
#include "fuzz/FuzzInputs.h"
#include "fuzz/Readers.h"
#include "fuzz/readers/ClockBench.h"
#include "scene/SceneGraph.h"

namespace kesto::fuzz {

bool ReadClockFile(const uint8_t* data, size_t size) {
  RegisterProgramElements();
  CSceneGraph scene(false, nullptr);
  ClockPageHost host(&scene);
  CClockTimerDlg page(&host);
  return page.RecallClocks(WriteInput(data, size, ".clk"));
}

}  // namespace kesto::fuzz
