/*
 * Each report replaces the thread's previous text, so the getter returns the latest one until it
 * is cleared.
 */
#include "text_geometry/GeometryError.h"

#include <spdlog/spdlog.h>

namespace {
thread_local std::string t_lastError;
}

void ReportGeometryError(const std::string& text) {
  t_lastError = text;
  spdlog::error("Geometry: {}", text);
}

const std::string& GetLastGeometryError() { return t_lastError; }

void ClearGeometryError() { t_lastError.clear(); }
