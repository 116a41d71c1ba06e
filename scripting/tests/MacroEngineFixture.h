#pragma once
// The process-wide macro engine brought up for one test with a program of the test's own: a host that
// answers the boxes and the log as the test says, a status line caught from "Kesto.Status", and a
// recording shot box. Each test gets a fresh engine; the switches are put back afterwards.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "automation/AutomationHost.h"
#include "scripting/MacroRecording.h"
#include "scripting/ScriptSite.h"

namespace kesto::testing {

class TestMacroHost : public IMacroEngineHost {
public:
  bool HasMainWindow() const override { return true; }
  void ShowSplashStatus(const std::string& text) override { splash.push_back(text); }
  bool RegisterEscapeKey() override {
    ++escapeRegistrations;
    return escapeAvailable;
  }
  void UnregisterEscapeKey() override { ++escapeReleases; }
  void PollInput() override {
    if (onPoll) onPoll();
  }
  void CloseScriptDialogs() override { ++dialogCloses; }
  int ScriptMessageBox(const std::string& prompt, int, const std::string&) override {
    boxes.push_back(prompt);
    return onBox ? onBox() : 1;
  }
  bool IsLogging() const override { return logging; }
  bool WriteLog(const std::string& category, int level, const std::string& text) override {
    logged.push_back(category + "/" + std::to_string(level) + ": " + text);
    return logAccepts;
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void ShowSevereError(const std::string& text) override { errors.push_back(text); }

  bool escapeAvailable = true;
  int escapeRegistrations = 0;
  int escapeReleases = 0;
  int dialogCloses = 0;
  bool logging = false;
  bool logAccepts = true;
  std::function<void()> onPoll;
  std::function<int()> onBox;
  std::vector<std::string> splash, boxes, logged, errors;
};

class TestShotBox : public IMacroShotBox {
public:
  bool IsRecording() const override { return recording; }
  void StopRecording() override {
    recording = false;
    ++stops;
  }
  void AppendRecordedLine(const std::string& line) override { text += line; }
  bool recording = true;
  int stops = 0;
  std::string text;
};

class TestAutomationHost : public IAutomationHost {
public:
  void SetStatusText(const std::string& text) override { status.push_back(text); }
  std::optional<double> CanvasFrameRate() override { return rate; }
  std::optional<double> rate = 30.0;
  std::vector<std::string> status;
};

class MacroEngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetMacroEngineHost(&m_host);
    SetAutomationHost(&m_automation);
    StartMacroEngine();
    ASSERT_NE(GetScriptSite(), nullptr) << (m_host.errors.empty() ? "" : m_host.errors.front());
    // The start-up statement took and gave back the Escape key: count from here.
    m_host.escapeRegistrations = m_host.escapeReleases = 0;
  }
  void TearDown() override {
    ShutdownMacroEngine();
    SetMacroShotBox(nullptr);
    SetMacrosEnabled(true);
    SetMacroExecutionEnabled(true);
    SetAutomationHost(nullptr);
    SetMacroEngineHost(nullptr);
  }

  TestMacroHost m_host;
  TestAutomationHost m_automation;
};

}  // namespace kesto::testing
