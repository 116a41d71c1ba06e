#pragma once
// The program as it starts on a machine with one emulated Tarq board (an F64 unless told otherwise): board
// discovery finds it and the scene document's channel is the board's.

#include <cstdlib>
#include <string>

#include "app/tests/RunningProgram.h"
#include "canvas/MfcglView.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"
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
  // A white "KESTO" crawl, 400 x 80, on the channel's scene, made in the canvas's context.
  void BuildCrawl() {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    ASSERT_NE(graph, nullptr);
    CMfcglView* canvas = m_session->Canvas();
    const bool wasCurrent = canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
    ASSERT_TRUE(canvas->MakeCurrent());
    auto* window = new CWindow2D(CWindow2D::kCrawl);
    window->Engine().m_DefaultEff.m_FaceColor = 0xFFFFFF;
    ASSERT_TRUE(window->CreateEngineWindow(nullptr, 400, 80));
    window->Engine().DLObject().SetWideText(u"KESTO");
    window->Engine().DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
    auto* node = new CNode(window, graph, true);
    graph->AddNode(node, nullptr, -1, false);
    window->ResetTransformKeys();
    canvas->ReleaseCurrent(wasCurrent);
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
