/*
 * Gives each test a clean start although the copy code works with global dialogs, a global volume
 * and global flags. SetUp resets that state and plugs in the scripted prompt, Mount hands the
 * image to the code under test through an environment variable, and TearDown undoes both. The
 * doubles record what they are told and replay answers, so no user is needed.
 */
#pragma once
// A scratch folder per test, images written into it and mounted as drive letters, and scripted doubles
// of the status window and the replace question.

#include "disk_copy/Fenwa.h"
#include "disk_copy/tests/PhileImageWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace kesto::fenwa::testing {

// A missing file gives an empty vector, just like an empty file.
inline std::vector<uint8_t> ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below `folder`, relative to it.
inline std::vector<std::string> HostTree(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  // Folders are listed as well as files, for example SUB and SUB/B.TXT.
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
    files.push_back(std::filesystem::relative(item.path(), folder).string());
  // The iterator's order is unspecified; sorting lets tests compare whole lists.
  std::sort(files.begin(), files.end());
  return files;
}

class ScriptedStatusWindow : public CopyStatusWindow {
public:
  void ShowTexts(const std::string& source, const std::string& target) override {
    this->source = source;
    this->target = target;
  }
  // Stored as a percentage, so 3 of 5 becomes 60. The lower bound of 1 avoids a division by zero
  // when the maximum is 0.
  void ShowProgress(int maximum, int position) override { positions.push_back(position * 100 / std::max(maximum, 1)); }
  void ShowAnimation(bool playing) override { animating = playing; }
  void PumpMessages() override {
    // Counted first, so the callback sees 1 on the first pump.
    ++pumps;
    if (onPump) onPump(pumps);
  }
  std::string source, target;
  std::vector<int> positions;
  bool animating = false;
  int pumps = 0;
  std::function<void(int)> onPump;
};

class ScriptedReplacePrompt : public ReplacePrompt {
public:
  void Run(CConfirmReplaceDlg& dialog) override {
    asked.push_back(dialog.m_strReplaceFile);
    // With no answer left the reply is Cancel, so an unplanned question ends the copy instead of
    // waiting.
    const int answer = answers.empty() ? kReplaceCancel : answers.front();
    if (!answers.empty()) answers.pop_front();
    switch (answer) {
      case kReplaceYes: dialog.OnYes(); break;
      case kReplaceNo: dialog.OnNo(); break;
      case kReplaceYesToAll: dialog.OnYesToAll(); break;
      default: dialog.OnCancel(); break;
    }
  }
  std::deque<int> answers;
  std::vector<std::string> asked;
};

class FenwaTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it must be a writable array.
    char pattern[] = "/tmp/fenwa-test-XXXXXX";
    m_folder = ::mkdtemp(pattern);
    // Named but not created; tests that need the folder make it themselves.
    m_out = m_folder / "out";
    g_bInteractive = false;
    g_bCancel = false;
    g_bCopiedSomething = false;
    g_bCopyErrors = false;
    g_replaceDlg.SetPrompt(&m_prompt);
  }
  void TearDown() override {
    g_volume.CloseVolume();
    g_statusDlg.DestroyWindow();
    // The dialog is global and outlives m_prompt, so the pointer must go before the fixture does.
    g_replaceDlg.SetPrompt(nullptr);
    g_bInteractive = false;
    g_bCancel = false;
    ::unsetenv("KESTO_PHILE_DRIVES");
    std::error_code error;
    // The error_code form keeps a failed clean-up from throwing.
    std::filesystem::remove_all(m_folder, error);
  }

  // Writes the image and makes it drive A: (and any further drives given).
  std::filesystem::path Mount(const PhileImageWriter& writer, const std::string& name = "disk.img") {
    const auto path = m_folder / name;
    writer.WriteTo(path);
    MountPath(path);
    return path;
  }
  void MountPath(const std::filesystem::path& path, const std::string& extra = "") {
    // Entries are joined by semicolons, as in "A:=/tmp/x/disk.img;C:=/tmp/x".
    const std::string table = "A:=" + path.string() + (extra.empty() ? "" : ";" + extra);
    ::setenv("KESTO_PHILE_DRIVES", table.c_str(), 1);
  }

  std::filesystem::path m_folder;
  std::filesystem::path m_out;
  ScriptedReplacePrompt m_prompt;
};

}  // namespace kesto::fenwa::testing
