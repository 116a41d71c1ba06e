// The canvas view's side of a channel switch that the channel manager hands to the program: the raster of
// the scene the canvas now edits, and the board channel the canvas was last switched to.
#include "app/ui/ProgramHosts.h"
#include "canvas/MfcglView.h"

namespace kesto {

void ProgramChannelManagerHost::SetLastOutputChannel(int32_t channel) {
  if (CMfcglView* view = GetActiveCanvasView()) view->SetLastChannel(channel);
}

void ProgramChannelManagerHost::AdoptRaster(const SceneRaster& raster) {
  if (CMfcglView* view = GetActiveCanvasView()) view->MatchCanvasRaster(raster);
}

}  // namespace kesto
