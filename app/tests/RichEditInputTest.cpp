#include <gtest/gtest.h>

#include <QKeyEvent>

#include "app/RichEditInputProc.h"
#include "app/tests/OffscreenApplication.h"
#include "app/ui/ProgramRichEdit.h"
#include "text2d/ui/VelmarRichEdit.h"

namespace kesto {
namespace {

struct Step {
  RichEditInput message;
  std::u16string translated;
  char16_t character;
  bool consumed;
  std::u16string inserted;  // what replaces the selection; empty for nothing
};

struct RichEditCase {
  const char* name;
  bool layoutHasCharset;
  std::vector<Step> steps;
};

TEST(RichEditInputProcTest, RepairsOnlyLayoutsWithoutCharacterSet) {
  const RichEditCase cases[] = {
      // A layout with a character set: every message passes unchanged, even a "?" after a key.
      {"charset", true,
       {{RichEditInput::KeyDown, u"\u05D0", 0, false, u""}, {RichEditInput::Char, u"", u'?', false, u""},
        {RichEditInput::Char, u"", u'a', false, u""}}},
      // Without one: the key's own text replaces the "?" of the character message.
      {"repair", false,
       {{RichEditInput::KeyDown, u"\u10D0", 0, false, u""}, {RichEditInput::Char, u"", u'?', true, u"\u10D0"},
        {RichEditInput::KeyUp, u"", 0, false, u""}}},
      // A dead key yields nothing: the following "?" is consumed and nothing is inserted.
      {"dead key", false,
       {{RichEditInput::KeyDown, u"", 0, false, u""}, {RichEditInput::Char, u"", u'?', true, u""}}},
      // A real "?" passes through, its key text beginning with "?".
      {"question mark", false,
       {{RichEditInput::KeyDown, u"?", 0, false, u""}, {RichEditInput::Char, u"", u'?', false, u""}}},
      // A system key clears what was pending.
      {"system key", false,
       {{RichEditInput::KeyDown, u"\u10D1", 0, false, u""}, {RichEditInput::SysKeyDown, u"", 0, false, u""},
        {RichEditInput::Char, u"", u'?', true, u""}}},
  };
  for (const RichEditCase& c : cases) {
    RichEditInputState state;
    RichEditInputProc(state, RichEditInput::FocusGained, c.layoutHasCharset, u"", 0);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      const RichEditInputResult result = RichEditInputProc(state, step.message, c.layoutHasCharset, step.translated, step.character);
      EXPECT_EQ(result.consumed, step.consumed) << c.name << " step " << i;
      EXPECT_EQ(result.insert, step.inserted) << c.name << " step " << i;
    }
  }
  // At most ten units of a key are kept.
  RichEditInputState state;
  RichEditInputProc(state, RichEditInput::Create, false, u"", 0);
  RichEditInputProc(state, RichEditInput::KeyDown, false, u"abcdefghijklmn", 0);
  EXPECT_EQ(state.keyTextLength, 10);
  EXPECT_EQ(RichEditInputProc(state, RichEditInput::Char, false, u"", u'?').insert, u"abcdefghij");
}

TEST(RichEditInputProcTest, ShellHookLeavesTypingAloneOnLinux) {
  testing::Application();
  InstallRichEditInput(true);
  ASSERT_TRUE(static_cast<bool>(CVelmarRichEdit::InputHook()));
  CVelmarRichEdit edit;
  EXPECT_EQ(edit.objectName(), "VELMAR_RICHEDITW");
  for (const QString& text : {QString("?"), QString::fromUtf8("\xD7\x90"), QString("a")}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&edit, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&edit, &release);
  }
  EXPECT_EQ(edit.toPlainText(), QString::fromUtf8("?\xD7\x90" "a"));
  InstallRichEditInput(false);
  EXPECT_FALSE(static_cast<bool>(CVelmarRichEdit::InputHook()));
}

}  // namespace
}  // namespace kesto
