#pragma once
// The small modal dialogs of board playback, without Qt: the key-press pause of a playing animation,
// the choice of the channel that takes over the output in a swap, and the scene's preload time. The
// caller fills a model, runs it through its view (ui/SabrWaitDialogWidgets) and reads it afterwards.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kesto {

constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;

// "Animation Is Paused": its one button resumes (the default button, Enter); Esc cancels.
class CDialogWaitForKeyPause {
public:
  static constexpr int kDialogId = 508;
  static constexpr const char* kTitle = "Animation Is Paused";
  static constexpr const char* kButton = "Press Enter Key to Resume";

  void OnOK() { End(kDialogOk); }
  void OnCancel() { End(kDialogCancel); }
  // Enter resumes and Esc cancels; true when the key ended the dialog.
  bool OnKey(int key);
  bool IsEnded() const { return m_result != 0; }
  int GetResult() const { return m_result; }

private:
  void End(int result) {
    if (m_result == 0) m_result = result;
  }
  int m_result = 0;
};

// "Choose Destination": buttons "&1" to "&4" for the destination channels 1-4, enabled as available;
// the keys a to d press them. "&Cancel" leaves the choice at -1.
class CDlgSabrSwap {
public:
  static constexpr int kDialogId = 507;
  static constexpr const char* kTitle = "Choose Destination";
  static constexpr const char* kCancel = "&Cancel";
  static constexpr int kDestinations = 4;

  // Four flags, channel 1 first; none leaves all four on.
  void SetAvailable(const bool* flags);
  bool IsAvailable(int index) const { return index >= 0 && index < kDestinations && m_available[size_t(index)]; }
  // Button k (1-4); ignored when it is not enabled.
  void OnButton(int k);
  // a to d choose as the buttons do; true when the key was taken, false when it passes on.
  bool OnKey(char key);
  void OnCancel() { m_ended = true; }
  bool IsEnded() const { return m_ended; }
  // The chosen index (channel index + 1), -1 when none.
  int GetChosen() const { return m_chosen; }

  // The flags for a swap among the candidate channel numbers (those of 1-4).
  static std::array<bool, kDestinations> FlagsFor(const std::vector<int32_t>& candidates);

private:
  std::array<bool, kDestinations> m_available{true, true, true, true};
  int m_chosen = -1;
  bool m_ended = false;
};

// "Message Preload Time": the preload time in frames on a timecode control at the channel's rate.
class CDlgTarqPreload {
public:
  static constexpr int kDialogId = 513;
  static constexpr const char* kTitle = "Message Preload Time";
  // The time control's properties.
  static constexpr int kFramesProperty = 2;
  static constexpr int kRateProperty = 4;

  int32_t frames = 0;
  float frameRate = 0.0f;  // 0 without a channel

  // What the dialog hands its time control on opening: the rate only when it is known.
  struct ControlValues {
    bool setRate = false;
    float rate = 0.0f;
    int32_t frames = 0;
  };
  ControlValues OnInitDialog() const { return ControlValues{frameRate != 0.0f, frameRate, frames}; }
  // OK reads the control's frame count back.
  void OnOK(int32_t controlFrames) {
    frames = controlFrames;
    m_result = kDialogOk;
  }
  void OnCancel() { m_result = kDialogCancel; }
  int GetResult() const { return m_result; }

private:
  int m_result = 0;
};

}  // namespace kesto
