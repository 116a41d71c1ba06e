// An operator's own macro run through the program's script host: a loop over split text, string and
// date functions, a message box answered by the host, and an error trapped and reported.

#include <gtest/gtest.h>

#include <string>

#include "scripting/ScriptSite.h"
#include "scripting/tests/MacroEngineFixture.h"

namespace kesto {
namespace {

class OperatorMacroTest : public testing::MacroEngineTest {};

TEST_F(OperatorMacroTest, LoopsTextDatesBoxesAndErrorsRunInTheProgram) {
  CScriptSite* site = GetScriptSite();
  ASSERT_NE(site, nullptr);
  m_host.onBox = [] { return 6; };  // vbYes
  const std::string macro =
      "Sub Lineup\r\n"
      "  Dim names, i, out, due\r\n"
      "  names = Split(\"ann,bob,cy\", \",\")\r\n"
      "  For i = LBound(names) To UBound(names)\r\n"
      "    out = out & UCase(Left(names(i), 1)) & Mid(names(i), 2)\r\n"
      "    If i < UBound(names) Then out = out & \" / \"\r\n"
      "  Next\r\n"
      "  due = DateAdd(\"m\", 1, DateSerial(2024, 1, 31))\r\n"
      "  If MsgBox(\"Show \" & out & \"?\", vbYesNo + vbQuestion, \"Lineup\") = vbYes Then\r\n"
      "    Kesto.Status out & \" on \" & FormatDateTime(due, vbShortDate) & \", \" & WeekdayName(Weekday(due))\r\n"
      "  End If\r\n"
      "  On Error Resume Next\r\n"
      "  Err.Raise vbObjectError + 1, \"Lineup\", \"No channel\"\r\n"
      "  If Err.Number <> 0 Then Kesto.Status \"Failed: \" & Err.Description\r\n"
      "End Sub\r\n";
  ASSERT_EQ(site->AddCode(macro), 0) << GetMacroEngineErrorText();
  ASSERT_EQ(RunMacroScript("Lineup"), 0) << GetMacroEngineErrorText();
  ASSERT_EQ(m_host.boxes.size(), 1u);
  EXPECT_EQ(m_host.boxes[0], "Show Ann / Bob / Cy?");
  ASSERT_GE(m_automation.status.size(), 2u);
  EXPECT_EQ(m_automation.status[m_automation.status.size() - 2], "Ann / Bob / Cy on 2024-02-29, Thursday");
  EXPECT_EQ(m_automation.status.back(), "Failed: No channel");
}

}  // namespace
}  // namespace kesto
