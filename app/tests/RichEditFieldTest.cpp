// The field edit control's operations: the 5/13 row-break mapping both ways, the length limit that
// refuses rather than cuts, selection, read-only, the modified flag, the change notice of the event
// mask, and the row sizing of ApplyEditFont.

#include <gtest/gtest.h>

#include <QFont>
#include <QWidget>

#include "app/tests/OffscreenApplication.h"
#include "platform/KeyboardLayout.h"
#include "text2d/ui/VelmarRichEdit.h"

namespace kesto {
namespace {

TEST(RichEditFieldTest, FieldTextMapsRowBreaksAndRefusesTooLongTexts) {
  testing::Application();
  CVelmarRichEdit edit;
  const std::u16string typed = u"one\rtwo";
  edit.SetFieldText(&typed);
  EXPECT_EQ(edit.toPlainText().toStdU16String(), u"one\x05two") << "13 shows as 5";
  std::u16string text;
  ASSERT_TRUE(edit.GetFieldText(&text));
  EXPECT_EQ(text, u"one\rtwo") << "and 5 comes back as 13";
  edit.SetFieldText(nullptr);
  ASSERT_TRUE(edit.GetFieldText(&text));
  EXPECT_EQ(text, u"");

  const std::u16string fits(size_t(CVelmarRichEdit::kFieldTextLimit), u'x');
  edit.SetFieldText(&fits);
  ASSERT_TRUE(edit.GetFieldText(&text));
  EXPECT_EQ(text.size(), fits.size());
  const std::u16string tooLong = fits + u"y";
  edit.SetFieldText(&tooLong);
  text = u"kept";
  EXPECT_FALSE(edit.GetFieldText(&text)) << "never cut without a word";
  EXPECT_EQ(text, u"kept");
}

TEST(RichEditFieldTest, SelectionReadOnlyModifyAndReplace) {
  testing::Application();
  CVelmarRichEdit edit;
  const std::u16string text = u"abcdef";
  edit.SetFieldText(&text);
  edit.SetSelection(0, -1);
  EXPECT_EQ(edit.textCursor().selectedText(), "abcdef");
  edit.SetSelection(1, 3);
  EXPECT_EQ(edit.textCursor().selectedText(), "bc");
  edit.SetModify(false);
  edit.ReplaceSelection("XY");
  EXPECT_EQ(edit.toPlainText(), "aXYdef");
  EXPECT_TRUE(edit.GetModify());
  edit.SetModify(false);
  EXPECT_FALSE(edit.GetModify());
  edit.SetReadOnly(true);
  EXPECT_TRUE(edit.isReadOnly());
  EXPECT_FALSE(edit.isEnabled());
  edit.SetReadOnly(false);
  EXPECT_TRUE(edit.isEnabled());
  edit.SetSelection(0, -1);
  edit.Cut();
  EXPECT_EQ(edit.toPlainText(), "");
  edit.Paste();
  EXPECT_EQ(edit.toPlainText(), "aXYdef");
  edit.Undo();
  EXPECT_EQ(edit.toPlainText(), "");
}

TEST(RichEditFieldTest, ChangeNoticesOnlyWithTheEventMask) {
  testing::Application();
  CVelmarRichEdit edit;
  int notices = 0;
  QObject::connect(&edit, &CVelmarRichEdit::fieldChanged, [&notices] { ++notices; });
  edit.insertPlainText("a");
  EXPECT_EQ(notices, 0);
  edit.SetEventMask(edit.GetEventMask() | CVelmarRichEdit::kNotifyChange);
  edit.insertPlainText("b");
  EXPECT_EQ(notices, 1);
}

TEST(RichEditFieldTest, ApplyEditFontSizesTheRow) {
  testing::Application();
  QWidget parent;
  CVelmarRichEdit edit(&parent);
  edit.resize(300, 200);
  QFont font;
  int rowHeight = 0;
  EditFontRequest first{&font, 1, 0x09, 24, &rowHeight};
  CVelmarRichEdit::ApplyEditFont(edit, first);
  EXPECT_EQ(edit.font().pixelSize(), 24);
  EXPECT_GT(rowHeight, 24);
  EXPECT_EQ(edit.height(), rowHeight) << "the first sizing fits the control to the row";
  EXPECT_EQ(edit.width(), 300);

  // Mode 0 shrinks until the sample fits the row it is given, never below 10.
  QFont shrunk;
  int tight = 1;
  EditFontRequest fit{&shrunk, 0, 0x09, 30, &tight};
  CVelmarRichEdit::ApplyEditFont(edit, fit);
  EXPECT_EQ(fit.height, 10);
  EXPECT_EQ(shrunk.pixelSize(), 10);
  EXPECT_EQ(edit.height(), rowHeight) << "only mode 1 resizes";
}

// A row for another script is measured with what the sample's keys type in that keyboard's layout: Arabic
// letters, which the Latin face lacks, stand taller in the face that has them.
TEST(RichEditFieldTest, ApplyEditFontMeasuresTheScriptOfTheKeyboard) {
  testing::Application();
  QWidget parent;
  parent.setFont(QFont("Liberation Sans"));
  CVelmarRichEdit edit(&parent);
  auto rowFor = [&](uint32_t language) {
    QFont font;
    int rowHeight = 0;
    EditFontRequest request{&font, 2, language, 40, &rowHeight};
    CVelmarRichEdit::ApplyEditFont(edit, request);
    return rowHeight;
  };
  CVelmarRichEdit::s_keyTranslation = [](char16_t c) -> char16_t {
    const int32_t typed = CharacterOnKey("ara", c);
    return typed > 0 && typed <= 0xFFFF ? char16_t(typed) : 0;
  };
  const int latin = rowFor(0x09);
  const int arabic = rowFor(0x01);
  CVelmarRichEdit::s_keyTranslation = nullptr;
  EXPECT_GT(arabic, latin) << "the Arabic row is measured with Latin letters";
  EXPECT_EQ(rowFor(0x01), latin) << "without a keyboard translation the sample stays Latin";
}

}  // namespace
}  // namespace kesto
