#pragma once
// What the browser's window tests share: one QApplication for the whole test program, and a scratch
// folder that holds the settings, the data-source list and blank browser databases, with a scripted
// prompt answering every question.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <cstring>
#include <filesystem>
#include <string>

#include "assets_db/BrowserDatabase.h"
#include "assets_db/DataSources.h"
#include "assets_db/tests/ScratchDatabase.h"
#include "browser/BrowserDoc.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto::testing {

inline QApplication& BrowserTestApp() {
  static int argc = 1;
  static char name[] = "kesto_browser_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class BrowserScratchTest : public ::testing::Test {
protected:
  void SetUp() override {
    BrowserTestApp();
    m_folder = MakeScratchFolder();
    UseOdbcIniIn(m_folder);
    Registry::SetFolder(m_folder / "settings");
    SetPrompt(&m_prompt);
  }
  void TearDown() override {
    SetPrompt(nullptr);
    Registry::SetFolder({});
    ::unsetenv("ODBCSYSINI");
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
  }
  // A blank browser database in the scratch folder, registered as the data source `name`.
  void AddBlankSource(const std::string& name) {
    const std::string file = (m_folder / (name + ".db")).string();
    std::string error;
    ASSERT_TRUE(CreateBlankDatabase(file, &error)) << error;
    ASSERT_TRUE(RegisterDataSource(name, file, &error)) << error;
  }
  // A font style in the source "Fonts", its GUID made of the one byte given.
  void AddFontStyle(const std::string& name, const std::string& hotKey, int guidByte) {
    CBrowserFontDatabase db;
    ASSERT_TRUE(db.OpenDSN("Fonts"));
    FontStyleRecord r;
    r.styleName = name;
    r.hotKey = hotKey;
    std::memset(r.effects.m_StyleGuid, guidByte, 16);
    db.InsertFontStyle(r);
  }

  std::filesystem::path m_folder;
  ScriptedPrompt m_prompt;
};

// A browser document whose fonts, messages and pictures are all in one blank source "Assets".
class BrowserDocScratchTest : public BrowserScratchTest {
protected:
  void SetUp() override {
    BrowserScratchTest::SetUp();
    AddBlankSource("Assets");
    BrowserDocHost host;
    host.fontPreference = [] { return std::string("Assets"); };
    host.messagePreference = [] { return std::string("Assets"); };
    m_doc = std::make_unique<CBrowserDoc>(std::move(host));
    ASSERT_TRUE(m_doc->OnNewDocument());
  }
  void TearDown() override {
    m_doc.reset();
    BrowserScratchTest::TearDown();
  }

  std::unique_ptr<CBrowserDoc> m_doc;
};

}  // namespace kesto::testing
