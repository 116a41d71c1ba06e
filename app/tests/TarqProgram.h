#pragma once
// The program as it starts on a machine with one emulated Tarq board (an F64 unless told otherwise): board
// discovery finds it and the scene document's channel is the board's.

#include <cstdlib>
#include <string>

#include "app/tests/RunningProgram.h"
#include "outside/zirn/ZirnEmulator.h"
#include "platform/Profile.h"

namespace kesto::testing {

class TarqProgramTest : public RunningProgramTest {
protected:
  void StartOnTarq(const std::string& programName, const char* boardType = "0x900") {
    setenv("KESTO_ZIRN_BOARDS", boardType, 1);
    setenv("KESTO_ZIRN_DRIVERS", "tmman.sys,velmarlmem.sys", 1);
    // The emulator reads its boards once: it reads this test's now.
    zirn_emulator::Reset();
    // A program with hardware: the boards are looked for.
    WriteProfileInt(kSettingsSection, "Hardware Model", 4, HKEY_LOCAL_MACHINE);
    StartProgram(programName, false);
  }
  void TearDown() override {
    RunningProgramTest::TearDown();
    unsetenv("KESTO_ZIRN_BOARDS");
    unsetenv("KESTO_ZIRN_DRIVERS");
    // Its boards go with it: a later test of the process does not find them.
    zirn_emulator::Reset();
  }
};

}  // namespace kesto::testing
