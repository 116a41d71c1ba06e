#pragma once
// The "Ease Options" dialog: an ease type (-1 "No Ease", or 3-6, the four ease modes of a key) and an
// ease time in frames, shown as a time code at the application's rate. The model only edits its
// members; callers open it through RunEaseDialog, which the program points at its Qt dialog. The
// pause and image-effect dialogs below the document reach it through AskEaseDialog.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "animation/EaseDialog.h"

namespace kesto {

class CEaseDlg {
public:
  static constexpr int32_t kDialogId = 386;
  static constexpr const char* kCaption = "Ease Options";
  static constexpr int32_t kNoEase = EaseChoice::kNoEase;
  // The longest ease the dialog accepts, in frames (one hour at 60 frames a second).
  static constexpr int32_t kMaxEaseFrames = EaseChoice::kMaxEaseFrames;

  struct Choice {
    int32_t type;
    const char* text;
  };
  // The choices in the order the dialog lists them.
  static const std::vector<Choice>& Choices();

  CEaseDlg(int32_t type = kNoEase, int32_t frames = 0, float rate = 30.0f);

  int32_t GetType() const { return m_type; }
  // A type outside -1 and 3-6 is taken as "No Ease".
  void SetType(int32_t type);
  int32_t GetFrames() const { return m_frames; }
  // Clamped into 0 .. kMaxEaseFrames.
  void SetFrames(int32_t frames);
  float GetRate() const { return m_rate; }
  // The ease time as the dialog shows it.
  std::string TimeText() const;
  // Whether the ease-time field takes input ("No Ease" still carries a time: callers apply it).
  bool IsTimeEnabled() const { return true; }

private:
  int32_t m_type;
  int32_t m_frames;
  float m_rate;
};

// Opens the ease dialog modally; true on OK. Without a runner installed the dialog counts as
// cancelled.
using EaseDialogRunner = std::function<bool(CEaseDlg&)>;
void SetEaseDialogRunner(EaseDialogRunner runner);
bool RunEaseDialog(CEaseDlg& dialog);

// Makes AskEaseDialog open this dialog through RunEaseDialog (on) or leaves it cancelled (off).
void InstallEaseDialogAsker(bool on);

}  // namespace kesto
