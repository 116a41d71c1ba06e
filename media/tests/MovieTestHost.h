/*
 * Keeps a movie host registered for as long as the object lives and turns the calls it receives
 * into data a test can read. The test sets the public fields, runs its code, then counts log lines
 * or looks at the stored messages, warnings and step count.
 */
#pragma once
// A movie host whose answers the test sets: it records the log lines and boxes, and stands for a canvas
// view whose context is the one the test made current.

#include <mutex>
#include <string>
#include <vector>

#include "media/MovieHost.h"

namespace kesto::testing {

class TestMovieHost : public IMovieHost {
public:
  TestMovieHost() { SetMovieHost(this); }
  // Clears the host instead of putting an earlier one back, so the lifetimes of two such objects
  // must not overlap.
  ~TestMovieHost() override { SetMovieHost(nullptr); }
  bool IsLoggingOn() const override { return logging; }
  void WriteLog(const std::string& channel, const std::string& text) override {
    std::lock_guard lock(m_lock);
    lines.push_back(channel + ": " + text);
  }
  void RunTimed(const std::function<void()>& step) override {
    ++timedSteps;
    step();
  }
  bool HasCanvasView() const override { return canvas; }
  bool IsCanvasContextCurrent() const override { return canvas; }
  bool MakeCanvasContextCurrent() override { return canvas; }
  float GetFramesPerSecond() const override { return framesPerSecond; }
  void ShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
  bool ShowDontShowAgainWarning(const std::string& text, const std::string&) override {
    warnings.push_back(text);
    return tickDontShowAgain;
  }
  int Count(const std::string& line) {
    std::lock_guard lock(m_lock);
    int n = 0;
    for (const std::string& l : lines) n += l == line;
    return n;
  }
  // Matches at position 0 of the stored line, which begins with the channel and not with the text.
  int CountPrefix(const std::string& prefix) {
    std::lock_guard lock(m_lock);
    int n = 0;
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }

  bool logging = true;
  bool canvas = true;
  bool tickDontShowAgain = false;
  float framesPerSecond = 0.0f;
  int timedSteps = 0;
  std::vector<std::string> lines, messages, warnings;

private:
  // Guards lines alone; the other fields are used without it.
  std::mutex m_lock;
};

}  // namespace kesto::testing
