#pragma once
// The receiver side of the RTF reader: text windows and 3D templates implement IRtfSink, and the reader
// turns an RTF text into calls on it.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Variant.h"
#include "platform/WinTypes.h"

namespace kesto {

// One text-animation event. trigger -1 means "now"; 0 to 11 are the on/off/mid/at triggers of lines,
// text, and messages in keyword order.
struct RtfEvent {
  int32_t trigger = 0;
  int32_t offset = 0;
  int32_t kind = 0;                          // 1 to 10
  Variant value;          // a 32-bit integer, or text for a transition name (kind 2)
  RtfEvent* next = nullptr;  // for the receiver's own chain; the reader leaves it null
  BYTE rightToLeft = 0;
};

// One inserted picture or movie, or the invert-alpha switch on its own.
struct RtfMedia {
  static constexpr int kNameSize = 256;
  char name[kNameSize] = {};  // at most 255 characters, always NUL-terminated
  BYTE invertAlpha = 0;
  int32_t kind = 0;           // 0 image, 1 flipbook, 2 movie
};

class IRtfSink {
public:
  virtual ~IRtfSink() = default;

  // Reads the text through a reader bound to this receiver; returns the reader's result code (0 to 7).
  virtual HRESULT ReadRtf(const char* text);

  virtual HRESULT SetJustification(int32_t justification) = 0;  // 0 none, 1 left, 2 centre, 3 right, 4 justify
  virtual HRESULT GetHotKeyFont(int32_t number, LOGFONTA& font) = 0;  // -1: the current font
  virtual HRESULT GetNamedFont(const char* name, LOGFONTA& font) = 0;
  virtual HRESULT SetFont(const LOGFONTA& font) = 0;
  virtual HRESULT GetColor(int32_t slot, int32_t index, COLORREF& colour) = 0;  // index -1: current
  virtual HRESULT SetColor(int32_t slot, COLORREF colour) = 0;
  virtual HRESULT AddText(const char16_t* text) = 0;
  // The receiver takes the record by moving it out of `event`; whatever is left there is freed by the reader.
  virtual HRESULT AddTimedEvent(std::unique_ptr<RtfEvent>& event) = 0;
  virtual HRESULT DoEvent(const RtfEvent& event) = 0;
  virtual HRESULT InsertMedia(const RtfMedia& media) = 0;
};

}  // namespace kesto
