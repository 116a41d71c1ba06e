#include "automation/MovieProxy.h"

#include <memory>

#include "canvas/MfcglView.h"
#include "elements/2DObjectPrimitive.h"
#include "media/MoviePrimitive.h"
#include "platform/Paths.h"
#include "scene/Node.h"

namespace kesto {

CPrimitive* AddMovieToCanvas(const std::string& path, CMfcglView* view) {
  if (view == nullptr) return nullptr;
  auto movie = std::make_unique<CMoviePrimitive>();
  movie->SetMovieFile(path);
  const bool wasCurrent = view->IsContextCurrent();
  if (!wasCurrent) view->MakeContextCurrent(true);
  CNode* node = nullptr;
  if (movie->LoadMovie(0)) {
    CMfcglView::NodePlacement placement;
    placement.element = movie.get();
    placement.name = "Movie-" + Paths::FileName(path);
    node = view->CreateNodeForPrimitive(placement);
    if (node != nullptr)
      if (C2DObjectPrimitive* image = movie->GetImageElement()) image->node = node;
  }
  if (!wasCurrent) view->MakeContextCurrent(false);
  return node != nullptr ? movie.release() : nullptr;
}

bool AddMovieFile(const std::string& path, CMfcglView* view) { return AddMovieToCanvas(path, view) != nullptr; }

}  // namespace kesto
