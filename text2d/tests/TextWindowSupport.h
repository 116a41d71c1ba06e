#pragma once
// A text window in white 30-pixel Arial without edges, holding one text, laid out and ready to draw or store.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "text2d/Window2D.h"

namespace kesto::testing {

inline std::unique_ptr<CWindow2D> MakeTextWindow(int kind, int width, int height, const std::u16string& text) {
  auto w = std::make_unique<CWindow2D>(kind);
  LOGFONTA font{};
  font.lfHeight = -30;
  font.lfWeight = 400;
  std::strcpy(font.lfFaceName, "Arial");
  w->Engine().m_DefaultFont = font;
  w->Engine().m_DefaultEff.m_NumEdges = 0;
  w->Engine().m_DefaultEff.m_FaceColor = 0xFFFFFF;
  EXPECT_TRUE(w->CreateEngineWindow(nullptr, width, height));
  w->Engine().DLObject().SetWideText(text.c_str());
  w->Engine().DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
  return w;
}

}  // namespace kesto::testing
