/*
 * Remembers the text of a key press and offers it in place of a "?" character message while the
 * layout has no character set. Create, focus and language messages set that mode, KeyDown stores
 * the text and Char uses it up. The caller keeps the state between calls and acts on the returned
 * result.
 */
#include "app/RichEditInputProc.h"

#include <algorithm>

namespace kesto {

RichEditInputResult RichEditInputProc(RichEditInputState& state, RichEditInput message, bool layoutHasCharset,
                                      std::u16string_view translated, char16_t character) {
  RichEditInputResult result;
  switch (message) {
    case RichEditInput::Create:
    case RichEditInput::FocusGained:
    case RichEditInput::InputLanguageChange:
      state.keyTextLength = 0;
      state.withoutCharset = !layoutHasCharset;
      break;
    case RichEditInput::KeyDown:
      if (state.withoutCharset && !translated.empty()) {
        // At most 10 units are copied, so the terminator lands at index 10 at the latest, the
        // array's last element.
        const size_t n = std::min(translated.size(), RichEditInputState::kMaxKeyText);
        std::copy_n(translated.begin(), n, state.keyText);
        state.keyText[n] = u'\0';
        state.keyTextLength = int(n);
      }
      break;
    case RichEditInput::KeyUp:
    case RichEditInput::SysKeyDown:
      state.keyTextLength = 0;
      break;
    case RichEditInput::Char:
      // When the key's own text starts with "?", the character is genuine and passes through.
      if (state.withoutCharset && character == u'?' && state.keyText[0] != u'?') {
        if (state.keyTextLength > 0) {
          result.replace = true;
          result.insert.assign(state.keyText, size_t(state.keyTextLength));
        }
        // The text serves one Char message: a second "?" without a new KeyDown is consumed and
        // inserts nothing.
        state.keyTextLength = 0;
        result.consumed = true;
      }
      break;
    case RichEditInput::Other: break;
  }
  return result;
}

}  // namespace kesto
