#pragma once
// Putting a movie on the canvas, as the scene object's import and the XML scene update do it.

#include <string>

namespace kesto {

class CMfcglView;
class CPrimitive;

// A new movie element over the file in a node "Movie-<file name>" of the active scene, at the view's
// default placement and selected; none (and the scene unchanged) when the file does not load.
CPrimitive* AddMovieToCanvas(const std::string& path, CMfcglView* view);
bool AddMovieFile(const std::string& path, CMfcglView* view);

}  // namespace kesto
