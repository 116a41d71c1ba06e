// The "Record Only:" window over its model: preselection, option enables, plug-in slots, the record key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>

#include "document/RecordDialog.h"
#include "document/RecordHost.h"
#include "document/ui/RecordDialogView.h"

namespace kesto {
namespace {

// Built on first use and then shared by both tests, since a process may hold only one
// QApplication. argc and argv are static because Qt keeps referring to them for as long as the
// application lives.
QApplication& RecordApplication() {
  static int argc = 1;
  static char name[] = "record";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Stands in for a real plug-in with a fixed name and a fixed answer to HasOnRecord, the two things
// the slot test varies.
class SlotPlugin : public IRecordPlugin {
public:
  SlotPlugin(std::string name, bool has) : m_name(std::move(name)), m_has(has) {}
  std::string GetName() const override { return m_name; }
  bool HasOnRecord() const override { return m_has; }
  int32_t OnRecord(const std::string&) override { return 1; }

private:
  std::string m_name;
  bool m_has;
};

TEST(RecordDialogView, PreselectsTheLastKindAndEnablesOptionsOnlyForKind21) {
  RecordApplication();
  // The last kind outlives a single model, so it is reset here to keep an earlier dialog from
  // changing which button starts checked.
  CCtrlRecordDlg::ResetLastKind();
  {
    CCtrlRecordDlg model;
    model.SetKindEnabled(kRecordPlaylist, false);
    model.SetCaptionNumber(12);
    RecordDialogView view(model, {{"Intro", "Kesto.Take"}});
    EXPECT_EQ(view.windowTitle().toStdString(), "12 - Record Only:");
    EXPECT_TRUE(view.KindButton(kRecordAllText)->isChecked());
    EXPECT_FALSE(view.KindButton(kRecordPlaylist)->isEnabled());
    for (int32_t id : kRecordOptionControls) EXPECT_FALSE(view.Control(id)->isEnabled()) << id;
    // "Message, With Options" enables the options; "Specific Frame" checks "Preview Frame".
    view.KindButton(kRecordWithOptions)->click();
    for (int32_t id : kRecordOptionControls) EXPECT_TRUE(view.Control(id)->isEnabled()) << id;
    static_cast<QRadioButton*>(view.Control(4203))->click();
    EXPECT_TRUE(static_cast<QCheckBox*>(view.Control(4201))->isChecked());
    EXPECT_EQ(model.GetKind(), kRecordWithOptions);
    view.KindButton(kRecordSceneEffects)->click();
    EXPECT_FALSE(view.Control(4201)->isEnabled());
    EXPECT_EQ(model.GetKind(), kRecordSceneEffects);
    // The keypad minus key acts as OK.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Minus, Qt::KeypadModifier);
    // sendEvent delivers the key before it returns, so the dialog's result can be read on the next
    // line without running an event loop.
    QApplication::sendEvent(&view, &key);
    EXPECT_EQ(view.result(), QDialog::Accepted);
  }
  // This model was never given a kind. The checked scene effects button must therefore come from
  // the kind kept when the first dialog was accepted.
  CCtrlRecordDlg next;
  RecordDialogView view(next, {});
  EXPECT_TRUE(view.KindButton(kRecordSceneEffects)->isChecked());
}

TEST(RecordDialogView, PluginSlotsShowNamesAndNeedOnRecord) {
  RecordApplication();
  // The plug-ins are declared before the model and the view, so they are destroyed after both; the
  // model is handed their addresses.
  SlotPlugin with("With", true), without("Without", false);
  CCtrlRecordDlg model;
  ASSERT_TRUE(model.AddPlugin(&with));
  ASSERT_TRUE(model.AddPlugin(&without));
  RecordDialogView view(model, {});
  EXPECT_EQ(view.PluginLabel(0)->text().toStdString(), "With");
  EXPECT_TRUE(view.KindButton(kRecordPlugin1)->isEnabled());
  // Slot 1 holds a plug-in that answers false to HasOnRecord, so its button and label are both
  // off. Slot 2 holds no plug-in and is off too.
  EXPECT_FALSE(view.KindButton(kRecordPlugin1 + 1)->isEnabled());
  EXPECT_FALSE(view.PluginLabel(1)->isEnabled());
  EXPECT_FALSE(view.KindButton(kRecordPlugin1 + 2)->isEnabled());
}

}  // namespace
}  // namespace kesto
