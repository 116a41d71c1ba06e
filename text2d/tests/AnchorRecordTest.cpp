// The 2D engine's colour-ramp anchors are the records the material layers of 3D meshes keep: both
// headers go together in one file, and a ramp copied into a layer comes back byte for byte.

#include <gtest/gtest.h>

#include <type_traits>

#include "outside/velmar2dcg/Effpar.h"
#include "text_geometry/MaterialProperties.h"

namespace kesto {
namespace {

static_assert(std::is_same_v<decltype(MaterialProperties::anchors), AnchorInformation>);
static_assert(sizeof(MaterialProperties::anchors) == 12 * sizeof(Anchor));

TEST(AnchorRecord, ARampOfAStyleGoesIntoAMaterialLayerWhole) {
  EFFPAR style;
  style.m_FaceRamp.m_Anchors[0].m_Color = 0x0000FF;
  style.m_FaceRamp.m_Anchors[6].m_Alpha = 17;
  style.m_FaceRamp.m_Anchors[11].m_Position = 0.25f;
  style.m_FaceRamp.m_Anchors[11].m_Enabled = 1;
  MaterialProperties layer;
  layer.anchors = style.m_FaceRamp;
  EXPECT_TRUE(layer.anchors == style.m_FaceRamp);
  EXPECT_EQ(MaterialProperties{}.anchors, AnchorInformation{});
}

}  // namespace
}  // namespace kesto
