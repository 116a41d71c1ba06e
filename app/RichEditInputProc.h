#pragma once
// The window procedure of the rich-edit class "VELMAR_RICHEDITW" as a function over its state: with a
// keyboard layout whose code page has no character set the character message carries "?" for the typed
// character, so the key's own Unicode text is kept at key-down and inserted in its place. Qt hands over
// Unicode text for every X11 layout, so on Linux the layout always has a character set and the repair
// never changes a character.

#include <string>
#include <string_view>

namespace kesto {

enum class RichEditInput { Create, FocusGained, InputLanguageChange, KeyDown, KeyUp, SysKeyDown, Char, Other };

// The process-wide state of the procedure (one for every window of the class).
struct RichEditInputState {
  static constexpr size_t kMaxKeyText = 10;
  bool withoutCharset = false;        // the current layout's code page maps to no character set
  char16_t keyText[kMaxKeyText + 1]{};  // the last key press's characters, terminated
  int keyTextLength = 0;              // 0 when none is pending
};

struct RichEditInputResult {
  bool consumed = false;  // the message goes no further
  bool replace = false;   // the control's selection is replaced with `insert`
  std::u16string insert;
};

// `layoutHasCharset` is read on Create, FocusGained and InputLanguageChange; `translated` is the key's
// Unicode text on KeyDown (at most 10 units are kept); `character` the Char message's character.
RichEditInputResult RichEditInputProc(RichEditInputState& state, RichEditInput message, bool layoutHasCharset,
                                      std::u16string_view translated, char16_t character);

}  // namespace kesto
