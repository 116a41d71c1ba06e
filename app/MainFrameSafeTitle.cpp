// The main frame's safe-title rectangle in the settings and in ".saf" files.

#include <cstdio>
#include <cstdlib>

#include "app/MainFrame.h"
#include "app/SafeTitleAdjust.h"
#include "platform/Profile.h"

namespace kesto {

namespace {

constexpr const char* kSafeTitleSection = "SafeTitle";
constexpr const char* kEdgeNames[4] = {"Left", "Top", "Width", "Height"};

std::string FractionText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", value);
  return buffer;
}

}  // namespace

// The edges are kept as fractions of the canvas so that a resolution changed between runs keeps the
// area where it was on the picture; an unset edge (negative) stays unset.
void CMainFrame::SerializeSafeTitle(bool load) {
  const double extent[4] = {double(m_canvasSize.cx), double(m_canvasSize.cy), double(m_canvasSize.cx),
                            double(m_canvasSize.cy)};
  for (int i = 0; i < 4; ++i) {
    if (!load) {
      const double value = m_safeTitle[i] >= 0.0 && extent[i] > 0.0 ? m_safeTitle[i] / extent[i] : -1.0;
      WriteProfileString(kSafeTitleSection, kEdgeNames[i], FractionText(value));
      continue;
    }
    const std::string text = GetProfileString(kSafeTitleSection, kEdgeNames[i], "");
    char* end = nullptr;
    const double fraction = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || *end != '\0') continue;
    m_safeTitle[i] = fraction >= 0.0 && extent[i] > 0.0 ? fraction * extent[i] : -1.0;
  }
  if (!load) return;
  for (int i = 0; i < 2; ++i) {
    const double width = m_safeTitle[2 + i], side = extent[2 + i];
    m_safeTitle[4 + i] = width >= 0.0 && side > 0.0 ? width * 100.0 / side : 0.0;
  }
}

bool CMainFrame::LoadSafeTitleFile(const std::string& path, std::string& error) {
  return CSafeTitleAdjust::LoadFile(this, path, error);
}

}  // namespace kesto
