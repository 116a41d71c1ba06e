#pragma once
// Application events, status texts and the frame, transition and database-link calls, delivered on
// the raising thread to the open scene document, every plug-in (list order) and, in server mode, the
// connected automation clients. The event numbers and status kinds are an outside interface:
// plug-ins and clients see exactly these numbers.

#include <cstdint>
#include <string>

#include "platform/Variant.h"
#include "platform/WinTypes.h"

namespace kesto {

class CSceneElements;

// Status kinds.
enum PluginStatusKind : int32_t {
  kStatusQuestion = 1,
  kStatusInformation = 2,
  kStatusWarning = 3,
  kStatusError = 4,
  kStatusZeltrin = 5,
  kStatusChannel = 6,
};

// Frame call kinds.
constexpr int32_t kFrameSet = 1;
constexpr int32_t kFrameRendered = 4;
constexpr int32_t kTransitionEnded = 2;

// The number only: document, plug-ins' KestoEvent, clients' "Event".
void FireKestoEvent(int32_t event, CSceneElements* record);
// With a value: document, plug-ins' KestoEventEx (KestoEvent when a plug-in lacks it), clients' "EventEx".
void FireKestoEventEx(int32_t event, const Variant* value, CSceneElements* record);
// Plug-ins until one replies non-zero (that reply is the answer; nobody later sees the text), then the
// clients' "Status"; 0.
int32_t FireKestoStatus(int32_t kind, const std::string& text);
// Every plug-in; 0 or the last negative answer that is not E_NOTIMPL.
HRESULT FireKestoFrame(int32_t channel, int32_t frame, int32_t kind);
HRESULT FireKestoTransition(int32_t channel, int32_t serial, const std::string& name, int32_t kind);
// 0 once a plug-in has taken the scene's database-link update over, else E_FAIL.
HRESULT OfferDBLinkToPlugins(int32_t channel, int32_t serial);

// The status kind of a message box of that type (its icon): 1 question, 3 warning, 4 error, else 2.
int32_t StatusKindOfBox(unsigned type);

}  // namespace kesto
