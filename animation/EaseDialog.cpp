/*
 * Forwards each ease request to one shared callback, built on first use so that start-up code can
 * install it early.
 */
#include "animation/EaseDialog.h"

#include <utility>

namespace kesto {

namespace {
EaseDialogAsker& Asker() {
  static EaseDialogAsker asker;
  return asker;
}
}  // namespace

void SetEaseDialogAsker(EaseDialogAsker asker) { Asker() = std::move(asker); }

bool AskEaseDialog(EaseChoice& choice, float rate) {
  EaseDialogAsker& asker = Asker();
  return asker ? asker(choice, rate) : false;
}

}  // namespace kesto
