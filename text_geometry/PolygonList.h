#pragma once
// The per-triangle polygon records a mesh may carry for the list drawer.

struct rcPolygon;
using _plist = rcPolygon;

// Frees every polygon from the given one on, the head included.
void rcDestroyPolygonList(_plist* list);
