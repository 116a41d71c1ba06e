#pragma once
// Geometry operations answer 0 or -1 when they refuse; the reason is logged and kept for the caller,
// per thread, so that a user-facing layer can show it.

#include <string>

void ReportGeometryError(const std::string& text);
const std::string& GetLastGeometryError();
void ClearGeometryError();
