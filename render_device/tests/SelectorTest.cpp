/*
 * These tests pin down what GL(type) answers and how it depends on per-thread state. A
 * non-negative type selects a device or repeats the thread's last choice, while a negative one
 * goes back to the device of the type recorded in CurrentThreadState. Since that record belongs to
 * the thread, each scenario runs on a thread of its own and is joined before the next begins.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "render_device/ThreadDeviceState.h"

namespace {

using kesto::render::CurrentThreadState;
using kesto::render::InstalledDevices;

// Runs the steps on a fresh thread, whose record starts with its initial values.
void OnFreshThread(const std::function<void()>& steps) {
  // The steps hold references to the test's locals, so the join has to come before this function
  // returns.
  std::thread thread(steps);
  thread.join();
}

TEST(DeviceSelector, LibraryInstalledEveryDevice) {
  const auto& d = InstalledDevices();
  for (CGL* device : {d.board, d.window, d.dual, d.pbuffer, d.dvi}) EXPECT_NE(device, nullptr);
}

TEST(DeviceSelector, FreshThreadStartsOnTheWindowDevice) {
  const auto& d = InstalledDevices();
  OnFreshThread([&] {
    EXPECT_EQ(CurrentThreadState().type, kWindowDevice);
    EXPECT_EQ(GL(6), nullptr) << "no device selected yet";
    EXPECT_EQ(GL(-1), d.window);
    EXPECT_EQ(GL(6), d.window);
  });
  // The first thread has already made a selection, so another one is needed to see what 0 and -7
  // answer as early calls.
  OnFreshThread([&] {
    EXPECT_EQ(GL(0), d.window);
    EXPECT_EQ(GL(-7), d.window);
  });
}

struct Step {
  int type;
  const char* expected;  // which device the call answers
};

// An unknown name gives nullptr, so a misspelt script entry fails against a real device instead of
// matching it.
CGL* Named(const char* name) {
  const auto& d = InstalledDevices();
  const std::string n = name;
  if (n == "board") return d.board;
  if (n == "window") return d.window;
  if (n == "dual") return d.dual;
  if (n == "pbuffer") return d.pbuffer;
  if (n == "dvi") return d.dvi;
  return nullptr;
}

TEST(DeviceSelector, SelectionFollowsTheTables) {
  const std::vector<std::vector<Step>> scripts = {
      {{1, "board"}, {0, "board"}, {-1, "window"}, {0, "window"}},
      {{3, "dual"}, {-2, "dual"}, {6, "dual"}, {5, "dvi"}, {0, "dvi"}, {4, "pbuffer"}, {2, "window"}},
      {{1, "board"}, {0x7FFFFFFF, "board"}, {-1, "window"}},
  };
  for (const auto& script : scripts) {
    OnFreshThread([&] {
      for (const Step& step : script) EXPECT_EQ(GL(step.type), Named(step.expected)) << "GL(" << step.type << ")";
      EXPECT_EQ(CurrentThreadState().type, kWindowDevice) << "GL never writes the type";
    });
  }
}

TEST(DeviceSelector, RecordedTypeStaysOnItsThread) {
  const auto& d = InstalledDevices();
  OnFreshThread([&] {
    // What a successful pbuffer make-current records.
    CurrentThreadState().type = kPBufferDevice;
    EXPECT_EQ(GL(-1), d.pbuffer);
    EXPECT_EQ(GL(1), d.board);
    EXPECT_EQ(GL(-1), d.pbuffer) << "board work returns to the recorded type";
    // The inner thread runs while the outer record still says pbuffer, so a shared record would
    // show here.
    OnFreshThread([&] { EXPECT_EQ(GL(-1), d.window); });
    CurrentThreadState().type = kDVIDevice;
    EXPECT_EQ(GL(-1), d.dvi);
  });
}

TEST(DeviceSelector, BuildingADeviceRecordsTheWindowType) {
  OnFreshThread([] {
    CurrentThreadState().type = kPBufferDevice;
    CGL device;
    EXPECT_EQ(CurrentThreadState().type, kWindowDevice);
  });
}

}  // namespace
