/*
 * Builds the preview clone's window: a null presenter gives way to the default one, and the stored
 * placement and show state are read before the window is made.
 */
#include "app/ui/PreviewClone.h"

namespace kesto {

std::unique_ptr<PreviewClone> PreviewClone::Create(std::unique_ptr<IOutputPresenter> presenter) {
  auto clone = std::make_unique<PreviewClone>(presenter ? std::move(presenter) : MakeDefaultOutputPresenter());
  const RECT placement = CVirtualOutputWnd::LoadPlacement(clone->m_window.Presenter().Monitors(), &clone->m_showState);
  if (!clone->m_window.Create(placement)) return nullptr;
  return clone;
}

}  // namespace kesto
