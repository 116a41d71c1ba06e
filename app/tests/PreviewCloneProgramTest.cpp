// The preview clone in the running program: "Clone Canvas Window" on the preference sheet opens the
// clone at once and unticking it closes it again; the canvas draws into the open clone.

#include <QCheckBox>
#include <QDialog>

#include "app/tests/RunningProgram.h"
#include "app/ui/PreviewClone.h"
#include "canvas/MfcglView.h"

namespace kesto::testing {
namespace {

class PreviewCloneProgramTest : public RunningProgramTest {
protected:
  // Runs the Preferences command, setting the clone box and confirming the sheet.
  void SetClonePreference(bool on) {
    bool found = false;
    WhenModalOpens("PreferencesDlg", [on, &found](QDialog* dialog) {
      auto* box = dialog->findChild<QCheckBox*>("CLONE PREVIEW");
      found = box != nullptr;
      if (box != nullptr) box->setChecked(on);
      dialog->accept();
    });
    m_shell->GetMainWindow()->Commands().Execute(32897);
    ASSERT_TRUE(found) << "the sheet has no clone box";
  }
};

TEST_F(PreviewCloneProgramTest, ThePreferenceOpensAndClosesTheCloneOfARunningCanvas) {
  StartProgram("k58-clone");
  ASSERT_EQ(m_session->Clone(), nullptr) << "the clone is off by default";
  SetClonePreference(true);
  ASSERT_NE(m_session->Clone(), nullptr);
  EXPECT_EQ(m_session->Canvas()->GetPreviewClone(), m_session->Clone());
  EXPECT_TRUE(m_session->Clone()->Window().Presenter().IsShown());
  EXPECT_EQ(m_frame->GetPreferences()->GetInt("CLONE PREVIEW"), 1);

  // Ticked again: the open clone stays the same window.
  PreviewClone* open = m_session->Clone();
  SetClonePreference(true);
  EXPECT_EQ(m_session->Clone(), open);

  SetClonePreference(false);
  EXPECT_EQ(m_session->Clone(), nullptr);
  EXPECT_EQ(m_session->Canvas()->GetPreviewClone(), nullptr);
}

}  // namespace
}  // namespace kesto::testing
