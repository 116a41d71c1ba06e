/*
 * Checks that clipboard formats registered by name get stable numbers, that an in-memory clipboard
 * holds several formats side by side until emptied, and that the process-wide clipboard can be
 * replaced by a caller's own and put back.
 */
#include "platform/Clipboard.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

TEST(Clipboard, FormatsAreNumberedByName) {
  UINT message = RegisterClipboardFormat("KestoMessage");
  UINT bitmap = RegisterClipboardFormat("KestoBitmap");
  EXPECT_GE(message, 0xC000u);
  EXPECT_LE(message, 0xFFFFu);
  EXPECT_NE(message, bitmap);
  EXPECT_EQ(message, RegisterClipboardFormat("KestoMessage"));
  EXPECT_EQ(message, RegisterClipboardFormat("kestomessage")) << "names compare without case";
  EXPECT_EQ("KestoMessage", GetClipboardFormatName(message));
  // CF_TEXT is a predefined format below the registered range, so it has no registered name to
  // return.
  EXPECT_EQ("", GetClipboardFormatName(CF_TEXT));
  EXPECT_EQ(0u, RegisterClipboardFormat(""));
}

TEST(Clipboard, MemoryClipboardKeepsEachFormatOfOneCopy) {
  MemoryClipboard clipboard;
  UINT font = RegisterClipboardFormat("KestoFont");
  UINT tavisk = RegisterClipboardFormat("KestoTavisk");
  EXPECT_FALSE(clipboard.GetText());
  ASSERT_TRUE(clipboard.SetData(font, {1, 0, 255}));
  ASSERT_TRUE(clipboard.SetText("Arial Bold"));
  EXPECT_TRUE(clipboard.IsFormatAvailable(font));
  EXPECT_FALSE(clipboard.IsFormatAvailable(tavisk));
  EXPECT_EQ((std::vector<uint8_t>{1, 0, 255}), clipboard.GetData(font).value());
  EXPECT_EQ("Arial Bold", clipboard.GetText().value());
  EXPECT_FALSE(clipboard.SetData(0, {1}));

  clipboard.SetData(CF_TEXT, {'a', 'b', 0, 'x'});  // a Windows-style buffer with its terminator
  // Reading text stops at the first zero byte, so the four bytes give "ab" and the 'x' after the
  // terminator is dropped.
  EXPECT_EQ("ab", clipboard.GetText().value());
  clipboard.Empty();
  EXPECT_FALSE(clipboard.IsFormatAvailable(font));
  EXPECT_FALSE(clipboard.GetData(CF_TEXT));
}

TEST(Clipboard, TheProcessWideClipboardCanBeSwapped) {
  // Null selects the built-in clipboard, so the test starts from a known state whatever ran before
  // it.
  SetClipboard(nullptr);
  GetClipboard().SetText("built in");
  MemoryClipboard mine;
  SetClipboard(&mine);
  EXPECT_FALSE(GetClipboard().GetText());
  GetClipboard().SetText("mine");
  // The swap is by pointer, so the built-in clipboard has to be back in place before mine goes out
  // of scope.
  SetClipboard(nullptr);
  EXPECT_EQ("built in", GetClipboard().GetText().value());
  EXPECT_EQ("mine", mine.GetText().value());
}

}  // namespace
}  // namespace kesto
