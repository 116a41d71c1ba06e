#pragma once
// The vertices of a glyph outline: every contour's ring, one after another.

#include "text_geometry/GrowableArray.h"
#include "text_geometry/Vertex.h"

class VertexArray : public GrowableArray<Vertex, 32> {};
