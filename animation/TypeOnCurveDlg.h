#pragma once
// The spline editor ("Spline Editor"): the path drawn in the path editor control, the text, the fade
// lengths, whether the text runs along the path or stands at one frame, the order of the shapes and
// the baseline offset. It works on a description its caller owns (the spline window's working copy)
// and fills it from the control's shapes on OK. This is the dialog's model; the Qt view shows it.

#include <string>

#include "animation/PathData.h"
#include "animation/PathEditor.h"

namespace kesto {

class CTypeOnCurveDlg {
public:
  static constexpr int kTemplate = 421;
  static constexpr const char* kCaption = "Spline Editor";
  static constexpr const char* kNoPathText = "No path was entered!";
  static constexpr const char* kProfileSection = "Spline Editor";
  static constexpr const char* kFontNameValue = "Font Name";
  static constexpr const char* kFontHeightValue = "Font Height";
  static constexpr int kMaxTextLength = 1023;
  static constexpr int kFadeRange = 2000;
  static constexpr double kBaselineMin = -100.0, kBaselineMax = 100.0;
  static constexpr double kTimecodeRate = 29.97;
  enum Control {
    kText = 2754, kPathEditor = 2755, kFadeOutBar = 2778, kFadeInBar = 2779, kShowTextAt = 2780, kAnimate = 2758,
    kReverse = 2760, kTimecode = 1451, kBaseline = 2756
  };
  enum Result { kStayOpen = 0, kClosedOk = 1 };

  // Remembers the keyboard layout the thread has when the dialog is made.
  CTypeOnCurveDlg(CFxData* description, CPathEditor editor);

  // Puts the description's arcs and nodes into the control (other kinds are not shown), then activates
  // the remembered keyboard layout.
  void OnInitDialog();
  // End, Home and Delete ask for the current keyboard layout again (the rich-edit control may have
  // dropped it); true when the key did. The key goes on to the control either way.
  bool OnKeyDown(int virtualKey);
  // A request to change the dialog's input language: the requested layout is activated.
  void OnInputLanguageChangeRequest(unsigned layout);
  unsigned KeyboardLayout() const { return m_keyboardLayout; }
  // Option changed: the timecode control is enabled only while the text stands at one frame.
  void OnOptionChanged(int option);
  bool TimecodeEnabled() const { return m_option == 0; }
  // Takes the text as the rich-edit control gives it: at most 1,023 characters, code 5 becomes 13.
  void SetTextFromControl(const std::u16string& text);
  // Fills the description from the control's shapes; kStayOpen (after "No path was entered!") when the
  // control holds none. A call the control refuses raises its dispatch exception.
  Result OnOK();
  const std::string& LastMessage() const { return m_message; }

  // The rich-edit font remembered under "Spline Editor".
  static void SaveFont(const std::string& name, int height);
  static bool LoadFont(std::string* name, int* height);

  CFxData* Description() const { return m_description; }
  CPathEditor& Editor() { return m_editor; }
  // The view hands over its control once it has made it.
  void SetEditor(CPathEditor editor) { m_editor = std::move(editor); }

  std::u16string m_text = u"Testing Type on a Curve";
  int m_option = 0;
  int m_reverse = 0;
  int m_fadeOut = 2000;
  int m_fadeIn = 2000;
  float m_baselineOffset = 25.0f;
  int m_showAtFrame = 0;

private:
  unsigned m_keyboardLayout = 0;
  CFxData* m_description;
  CPathEditor m_editor;
  std::string m_message;
};

}  // namespace kesto
