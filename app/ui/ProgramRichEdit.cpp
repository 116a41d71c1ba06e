/*
 * Maps each rich-edit message to an input kind, passes it to RichEditInputProc and returns the
 * verdict to the edit class. The state survives from one message to the next, so a key can be
 * judged by those before it.
 */
#include "app/ui/ProgramRichEdit.h"

#include "app/RichEditInputProc.h"
#include "text2d/ui/VelmarRichEdit.h"

namespace kesto {
namespace {

RichEditInput InputOf(RichEditMessage::Kind kind) {
  switch (kind) {
    case RichEditMessage::Create: return RichEditInput::Create;
    case RichEditMessage::FocusGained: return RichEditInput::FocusGained;
    case RichEditMessage::InputLanguageChange: return RichEditInput::InputLanguageChange;
    case RichEditMessage::KeyDown: return RichEditInput::KeyDown;
    case RichEditMessage::KeyUp: return RichEditInput::KeyUp;
    case RichEditMessage::SysKeyDown: return RichEditInput::SysKeyDown;
    case RichEditMessage::Char: return RichEditInput::Char;
  }
  return RichEditInput::Other;
}

}  // namespace

void InstallRichEditInput(bool on) {
  if (!on) {
    CVelmarRichEdit::SetInputHook(nullptr);
    return;
  }
  CVelmarInitRichEdit([](RichEditMessage& message) {
    // One state serves all messages of the class, and removing the hook does not reset it.
    static RichEditInputState state;
    // Qt gives every X11 layout's keys as Unicode text: the layout always has a character set.
    constexpr bool kLayoutHasCharset = true;
    RichEditInputResult result =
        RichEditInputProc(state, InputOf(message.kind), kLayoutHasCharset, message.keyText, message.character);
    // Without a replacement, the message keeps the insert text it came with.
    if (result.replace) message.insert = result.insert;
    return result.consumed;
  });
}

}  // namespace kesto
