// The script host: start-up, the generated constants, one macro at a time, the two switches, aborting
// a statement, and the text and line of a script error (a Class_Terminate's on a reset too).

#include "scripting/ScriptSite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "automation/AutomationErrors.h"
#include "automation/ScriptEnums.h"
#include "scripting/tests/MacroEngineFixture.h"

namespace kesto {
namespace {

using testing::MacroEngineTest;

// Compares whole strings: "Macro Engine Initialized" does not match the splash text that ends in a
// full stop.
bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class ScriptSiteTest : public MacroEngineTest {};

// The fixture has already started the engine when the body runs, so these messages come from that
// start. The control panel's failure is reported on the splash, yet the engine status stays 0.
TEST_F(ScriptSiteTest, StartingRunsTheStatusStatementAndReportsEachStep) {
  EXPECT_TRUE(Contains(m_automation.status, "Macro Engine Initialized"));
  EXPECT_TRUE(Contains(m_host.splash, "Macro Engine Initialized."));
  EXPECT_TRUE(Contains(m_host.splash, "Macro Control Panel did not initialize"));
  EXPECT_EQ(GetMacroEngineStatus(), 0);
  // A second start is refused and keeps the host.
  CScriptSite* site = GetScriptSite();
  StartMacroEngine();
  EXPECT_EQ(GetScriptSite(), site);
  EXPECT_TRUE(Contains(m_host.errors, "Hard Error - duplicate Macro Engine initialization"));
}

// Builds one long script with a line per constant, such as If otMovie <> 14 Then Kesto.Status =
// "otMovie". A wrong constant therefore shows up by name in the status list.
TEST_F(ScriptSiteTest, TheGeneratedConstantsEqualTheirTables) {
  // One check per named value: any constant that differs from its position names itself in the status.
  std::string script;
  for (int table = 0; table < kScriptEnumCount; ++table) {
    auto names = ScriptEnumNames(ScriptEnum(table));
    for (size_t value = 0; value < names.size(); ++value) {
      // An unnamed entry still uses up its position, so the index goes on counting. Without the
      // skip the script would get a comparison with no left side.
      if (names[value][0] == '\0') continue;
      script += std::string("If ") + names[value] + " <> " + std::to_string(value) + " Then Kesto.Status = \"" +
                names[value] + "\"\r\n";
    }
  }
  for (const ScriptErrorConstant& constant : ScriptErrorConstants()) {
    char hex[16];
    // The cast prints a negative code as its 32-bit pattern, at most eight hex digits, so prefix,
    // digits and terminator take 11 of the 16 bytes.
    std::snprintf(hex, sizeof hex, "&H%X", unsigned(constant.value));
    script += std::string("If ") + constant.name + " <> " + hex + " Then Kesto.Status = \"" + constant.name + "\"\r\n";
  }
  // A line that is expected to report. It proves that the script ran to its end and that its
  // status texts arrive; an empty list alone would not.
  script += "If ActiveCanvas Is Nothing Then Kesto.Status = \"no canvas\"\r\n";
  m_automation.status.clear();
  ASSERT_EQ(RunMacroScript(script), 0) << GetMacroEngineErrorText();
  EXPECT_EQ(m_automation.status, std::vector<std::string>{"no canvas"});
  EXPECT_EQ(ScriptEnumNames(ScriptEnum::ElementType).size(), 28u);
  EXPECT_EQ(ScriptEnumNames(ScriptEnum::KeyFrameParameter).size(), 24u);
}

TEST(ScriptEnumLookUps, NamesAndValuesBothWays) {
  EXPECT_EQ(ScriptEnumName(ScriptEnum::ObjectType, 14), "otMovie");
  // The look-up by name ignores case, as script names do.
  EXPECT_EQ(ScriptEnumValue(ScriptEnum::ObjectType, "OTMOVIE"), 14);
  EXPECT_EQ(ScriptEnumName(ScriptEnum::ShiftState, 0), "");  // unnamed, but it takes its value
  EXPECT_EQ(ScriptEnumName(ScriptEnum::ShiftState, 7), "scCtrlAltShift");
  EXPECT_EQ(ScriptEnumName(ScriptEnum::MatchType, 4), "");
  EXPECT_EQ(ScriptEnumName(ScriptEnum::MatchType, -1), "");
  EXPECT_EQ(ScriptEnumValue(ScriptEnum::PlayWait, ""), std::nullopt);
  EXPECT_EQ(ScriptEnumValue(ScriptEnum::ElementType, "Movie"), 27);
}

TEST_F(ScriptSiteTest, ASecondMacroIsRefusedWhileOneRuns) {
  int32_t inner = 0;
  // The box handler runs while the outer script waits in its MsgBox, which makes the inner call a
  // true nested run. What it returns is the answer to the box.
  m_host.onBox = [&] {
    inner = RunMacroScript("Kesto.Status = \"second\"");
    return 1;
  };
  m_automation.status.clear();
  ASSERT_EQ(RunMacroScript("MsgBox \"first\"\r\nKesto.Status = \"after\""), 0) << GetMacroEngineErrorText();
  // inner starts at 0, the success value, so the check also fails if the box never opened. The
  // cast compares the signed result with the error code bit by bit.
  EXPECT_EQ(uint32_t(inner), kMacroErrExecuting);
  EXPECT_EQ(m_automation.status, std::vector<std::string>{"after"});
  EXPECT_FALSE(IsMacroRunning());
}

TEST_F(ScriptSiteTest, ExecuteMacroDuringARunPostsTheText) {
  std::vector<std::string> posted;
  // The callback stands in for posting: it records the text, and its true reaches the script as r
  // = 1.
  ScriptSiteMacroHost macros([&](const std::string& text) {
    posted.push_back(text);
    return true;
  });
  SetMacroHost(&macros);
  m_automation.status.clear();
  EXPECT_EQ(RunMacroScript("r = Kesto.ExecuteMacro(\"Kesto.Status = 1\")\r\nKesto.Status = CStr(r)"), 0)
      << GetMacroEngineErrorText();
  // The host is a local object, so the global pointer has to be cleared before the test returns.
  SetMacroHost(nullptr);
  EXPECT_EQ(posted, std::vector<std::string>{"Kesto.Status = 1"});
  // A single entry, written by the script's own CStr(r). Had the posted text run as well, there
  // would be a second.
  EXPECT_EQ(m_automation.status, std::vector<std::string>{"1"});
}

TEST_F(ScriptSiteTest, WithExecutionOffNothingRuns) {
  EXPECT_EQ(SetMacroExecutionEnabled(false), 0);
  m_automation.status.clear();
  EXPECT_EQ(uint32_t(RunMacroScript("Kesto.Status = \"x\"")), kMacroErrDisabled);
  EXPECT_TRUE(m_automation.status.empty());
  EXPECT_EQ(uint32_t(GetMacroEngineStatus()), kMacroErrDisabled);
  // Switched off and missing share this text; only the codes, kMacroErrDisabled and
  // kMacroErrNoEngine, tell them apart.
  EXPECT_EQ(GetMacroEngineErrorText(), "No Macro Engine");
  EXPECT_EQ(GetMacroErrorLine(), 0);
  EXPECT_FALSE(IsMacroExecutionEnabled());
}

TEST_F(ScriptSiteTest, WithoutAHostEverythingSaysNoEngine) {
  ShutdownMacroEngine();
  EXPECT_EQ(uint32_t(RunMacroScript("x = 1")), kMacroErrNoEngine);
  EXPECT_EQ(uint32_t(GetMacroEngineStatus()), kMacroErrNoEngine);
  EXPECT_EQ(GetMacroEngineErrorText(), "No Macro Engine");
  EXPECT_EQ(AbortMacro(), 0);  // nothing runs
}

TEST_F(ScriptSiteTest, AnErrorInACalledSubKeepsItsTextAndLine) {
  CScriptSite* site = GetScriptSite();
  ASSERT_EQ(site->AddCode("Sub Fails\r\n  Dim x\r\n  x = 1 / 0\r\nEnd Sub\r\n"), 0);
  const int32_t result = RunMacroScript("Fails");
  EXPECT_LT(result, 0);
  const std::string text = GetMacroEngineErrorText();
  const std::string tail = "\nat line: 3";
  // Guards the substr below: with a shorter text the unsigned subtraction would wrap and substr
  // would throw. It also demands some description before the line number.
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(GetMacroErrorLine(), 3);
  // A later success leaves the text for whoever reports the failure.
  EXPECT_EQ(RunMacroScript("x = 1"), 0);
  EXPECT_EQ(GetMacroEngineErrorText(), text);
}

TEST_F(ScriptSiteTest, AClass_TerminateThatFailsOnTheEnginesResetLeavesItsTextAndLine) {
  CScriptSite* site = GetScriptSite();
  ASSERT_EQ(site->AddCode("Class Leaves\r\n  Sub Class_Terminate\r\n    x = 1 / 0\r\n  End Sub\r\nEnd Class\r\n"
                          "Set kept = New Leaves\r\n"),
            0);
  // The macro library's reload: the engine is reset and given its constants again, which succeeds.
  ASSERT_EQ(site->LoadConstants(), 0);
  EXPECT_EQ(GetMacroEngineErrorText(), "Division by zero\nat line: 3");
  EXPECT_EQ(GetMacroErrorLine(), 3);
  EXPECT_EQ(RunMacroScript("Kesto.Status = \"after\""), 0);
}

TEST_F(ScriptSiteTest, AbortingEndsTheStatementWithMacrosExiting) {
  int polls = 0;
  // The script loops for ever, so the abort has to come from inside the run. The equality test
  // makes it fire once, on the 50th poll, even if more polls follow.
  m_host.onPoll = [&] {
    if (++polls == 50) {
      EXPECT_EQ(AbortMacro(), 0);
    }
  };
  EXPECT_EQ(uint32_t(RunMacroScript("Do : Loop")), kAutoErrAbort);
  // rfind with position 0 is a starts-with test; whatever follows the prefix is left open.
  EXPECT_EQ(GetMacroEngineErrorText().rfind("Macros Exiting", 0), 0u) << GetMacroEngineErrorText();
  EXPECT_GE(m_host.dialogCloses, 1);
  EXPECT_FALSE(IsMacroRunning());
  // The flag must be down again after the abort, or it could end the next macro too.
  EXPECT_FALSE(IsThreadAbortFlagSet());
  EXPECT_EQ(m_host.escapeRegistrations, 1);
  EXPECT_EQ(m_host.escapeReleases, 1);
  // The next macro runs.
  EXPECT_EQ(RunMacroScript("x = 1"), 0);
}

TEST_F(ScriptSiteTest, ANestedCodeRunKeepsTheEscapeKey) {
  // Starts at -1 so that a box handler that never ran cannot pass for zero releases.
  int releasesInside = -1;
  m_host.onBox = [&] {
    // Unlike a second RunMacroScript, AddCode is accepted during a run. It must leave the key to
    // the outer macro, which took it and gives it back when it ends.
    EXPECT_EQ(GetScriptSite()->AddCode("y = 2"), 0);
    releasesInside = m_host.escapeReleases;
    return 1;
  };
  ASSERT_EQ(RunMacroScript("MsgBox \"x\""), 0) << GetMacroEngineErrorText();
  EXPECT_EQ(releasesInside, 0);
  EXPECT_EQ(m_host.escapeRegistrations, 1);
  EXPECT_EQ(m_host.escapeReleases, 1);
}

TEST_F(ScriptSiteTest, AnEscapeKeyThatCannotBeTakenIsReportedAndTheMacroRuns) {
  m_host.escapeAvailable = false;
  m_automation.status.clear();
  EXPECT_EQ(RunMacroScript("Kesto.Status = \"ran\""), 0);
  EXPECT_EQ(m_automation.status, std::vector<std::string>{"ran"});
  EXPECT_TRUE(Contains(m_host.errors, "Unable to register macro Escape key"));
  // Nothing was taken, so nothing may be released.
  EXPECT_EQ(m_host.escapeReleases, 0);
}

TEST_F(ScriptSiteTest, RunningStopsTheShotBoxRecording) {
  testing::TestShotBox box;
  SetMacroShotBox(&box);
  ASSERT_EQ(RunMacroScript("x = 1"), 0);
  EXPECT_FALSE(box.recording);
  // The count shows that the run itself called stop, once, which the flag alone would not prove.
  EXPECT_EQ(box.stops, 1);
}

}  // namespace
}  // namespace kesto
