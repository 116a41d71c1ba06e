// The rules of the macro save dialog: the filter decides what can be set and the name's extension, and
// replacing a file is asked once, never for the default macro file or the file first offered.

#include "scripting/MacroFileDialogModel.h"

#include <gtest/gtest.h>

namespace kesto {
namespace {

TEST(MacroFileDialogModelTest, ThePlainFilterGreysTheMessageSettingsAndRewritesTheExtension) {
  MacroSaveRequest request;
  request.initialName = "/shows/news.kst";
  CMacroFileDialogModel model(request, {});
  ASSERT_EQ(model.Filters().size(), 2u);
  EXPECT_EQ(model.Filters()[1].second, "*.kmx");
  EXPECT_TRUE(model.AutoExecuteEnabled());
  EXPECT_EQ(model.DefaultExtension(), "kst");
  model.SelectFilter(1);
  EXPECT_FALSE(model.AutoExecuteEnabled());
  EXPECT_FALSE(model.ResetEnabled());
  EXPECT_EQ(model.FileName(), "/shows/news.kmx");
  model.SelectFilter(0);
  EXPECT_TRUE(model.ResetEnabled());
  EXPECT_EQ(model.FileName(), "/shows/news.kst");

  request.plain = true;
  EXPECT_EQ(CMacroFileDialogModel(request, {}).FilterIndex(), 1);
}

TEST(MacroFileDialogModelTest, ReplacingIsAskedOnlyForOtherExistingFiles) {
  MacroSaveRequest request;
  request.initialName = "/shows/offered.kst";
  const CMacroFileDialogModel model(request, {"/program/kesto.kmx"});
  EXPECT_EQ(model.OverwriteQuestion("/shows/other.kst", true),
            "/shows/other.kst already exists\nDo you want to replace it?");
  EXPECT_EQ(model.OverwriteQuestion("/shows/other.kst", false), "");
  EXPECT_EQ(model.OverwriteQuestion("/program/kesto.kmx", true), "");
  EXPECT_EQ(model.OverwriteQuestion("/shows/offered.kst", true), "");
  EXPECT_NE(CMacroFileDialogModel(request, {}, true).OverwriteQuestion("/shows/offered.kst", true), "");
}

}  // namespace
}  // namespace kesto
