/*
 * Ends a one-pin wait on whichever comes first: the manager's listener message with the pin's
 * number, the board's own input message, or a cancel. Create adds both handlers before it
 * registers with the board library, so an input that arrives at once finds its handler. Every
 * ending goes through EndDialog.
 */
#include "control/DialogWaitForSabrGpio.h"

#include "control/GpiBoardLines.h"
#include "control/GpiMessages.h"
#include "control/GpiTarq.h"

namespace kesto {

CDialogWaitForSabrGpio::CDialogWaitForSabrGpio(const CGpiPin& pin, IGpiBoardSource* boards)
    : m_number(pin.number), m_boards(boards) {
  if (pin.device != nullptr && pin.device->GetKind() == kGpiKindBoard) {
    m_boardIndex = static_cast<const CGPITarq*>(pin.device)->GetBoardIndex();
  }
}

CDialogWaitForSabrGpio::~CDialogWaitForSabrGpio() {
  if (m_hub != nullptr && m_receiver != 0) m_hub->RemoveReceiver(m_receiver);
}

bool CDialogWaitForSabrGpio::Create(MessageHub& hub) {
  m_hub = &hub;
  m_receiver = hub.AddReceiver(kTitle);
  hub.SetHandler(m_receiver, gpimsg::kListenerInput, [this](Message& m) {
    if (int(m.lParam) != m_number) return LRESULT(0);
    EndDialog(IDOK_RESULT);
    return LRESULT(1);
  });
  // Keeps the handler within the input range: GPI 64 gives 1531 + 64 = 1595, the last input
  // message.
  if (m_number >= 1 && gpimsg::InputMessage(m_number) <= gpimsg::kInputLast) {
    hub.SetHandler(m_receiver, gpimsg::InputMessage(m_number), [this](Message&) {
      EndDialog(IDOK_RESULT);
      return LRESULT(1);
    });
  }
  // A board pin's input comes straight from the board library while the dialog is up.
  if (m_boardIndex >= 0 && m_boards != nullptr && m_boards->HasRegistrationEntry()) {
    m_boards->RegisterGPIOCallBack(m_boardIndex, m_receiver, gpimsg::InputMessage(m_number), m_number, 0);
  }
  return true;
}

void CDialogWaitForSabrGpio::EndDialog(int result) {
  int none = 0;
  // The exchange succeeds only while the result is still 0, so a late input cannot replace a
  // cancel or call m_onEnd twice.
  if (!m_result.compare_exchange_strong(none, result)) return;
  if (m_onEnd) m_onEnd(result);
}

}  // namespace kesto
