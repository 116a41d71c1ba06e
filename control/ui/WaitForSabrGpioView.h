#pragma once
// The view of "Waiting for GPIO": a modal dialog with the waiting text and a Cancel button that
// closes when its model ends.

class QWidget;

namespace kesto {

class CDialogWaitForSabrGpio;

// Shows the dialog modally until the model ends or the operator cancels; the model's result.
int RunWaitForSabrGpioDialog(CDialogWaitForSabrGpio& model, QWidget* parent);

}  // namespace kesto
