// The surface page on screen (offscreen Qt) with the program's host: the GL limits read on a real
// context, the controls following the page's enable rules, and a spin edit reaching the element.
#include "properties/tests/PageFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>

#include "elements/3DObjectPrimitive.h"
#include "platform/testing/EglContext.h"
#include "properties/SurfacePageData.h"
#include "properties/ui/SurfacePageHost.h"
#include "properties/ui/SurfacePropWidget.h"
#include "widgets/SpinEdit.h"

namespace kesto::page_testing {
namespace {

// The fixture installs the program's host before each test and clears it afterwards, since that
// pointer is state shared by the whole process. A test builds a model by hand, selects its node
// and announces the selection to the views, then reads the widget's controls. An edit travels the
// other way, from a control through the page into the model. The QApplication must exist before a
// widget is created, so SetUp makes it first.
QApplication& App() {
  static int argc = 1;
  static char name[] = "surface";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// Vertex indices start at 1: the array holds four triples for three vertices, and the first triple
// is an unused slot. Every group shares triangle 0 and has its own material, so OneGroupModel(2)
// gives g0 with mat0 and g1 with mat1.
ModelPtr OneGroupModel(int groups) {
  ModelPtr m = NewModel("cube.obj");
  m->numvertices = 3;
  m->vertices = {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0};
  m->numtriangles = 1;
  m->triangles.resize(1);
  m->triangles[0].vindices[0] = 1, m->triangles[0].vindices[1] = 2, m->triangles[0].vindices[2] = 3;
  for (int g = 0; g < groups; ++g) {
    auto layer = std::make_unique<SurfaceLayer>();
    layer->name = "mat" + std::to_string(g);
    m->materials.push_back(std::move(layer));
    auto group = std::make_unique<ModelGroup>();
    group->name = "g" + std::to_string(g);
    group->material = g;
    group->numtriangles = 1;
    group->triangles = {0};
    m->groups.push_back(std::move(group));
  }
  m->layerCounts.assign(size_t(groups), 1);
  return m;
}

class SurfacePropWidgetTest : public PageFixture {
protected:
  void SetUp() override {
    App();
    PageFixture::SetUp();
    SetSurfacePageHost(&ProgramSurfacePageHost());
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp, so the host is detached before the base fixture
    // goes.
    SetSurfacePageHost(nullptr);
    PageFixture::TearDown();
  }
  CSurfacePropPage& Page() { return PageOf<CSurfacePropPage>(StylePage::Surface); }
};

TEST_F(SurfacePropWidgetTest, TheProgramHostReadsTheTextureLimitsOfTheContext) {
  kesto::testing::EglContext context(64, 64);
  if (!context.Ok()) GTEST_SKIP() << "no EGL context";
  ASSERT_TRUE(context.MakeCurrent());
  SurfacePageProgramHost& host = ProgramSurfacePageHost();
  const int32_t units = host.MaxTextureUnits();
  EXPECT_GE(units, 2) << "a compatibility context has several texture units";
  EXPECT_EQ(host.MaxTextureUnits(), units) << "read once per context";
  EXPECT_GT(host.MaxLodBias(), 0.0);
  Page().CreateWindow();
  // A bias limit of 15 would give (15 + 1) * 50 = 800.
  EXPECT_DOUBLE_EQ(Page().BlurMaximum(), (host.MaxLodBias() + 1.0) * 50.0);
}

TEST_F(SurfacePropWidgetTest, TheControlsFollowThePageAndReachTheElement) {
  auto* model = new CWavefrontPrimitive();
  model->TakeModel(OneGroupModel(2));
  CNode* node = Add("cube", model);
  CSurfacePropPage& page = Page();
  page.CreateWindow();
  SurfacePropWidget widget(page);
  Select(node);
  doc->NotifyViews(nullptr, kHintSelectNode, node);
  auto* surfaces = qobject_cast<QComboBox*>(widget.Control(kSurfSurfaceList));
  ASSERT_NE(surfaces, nullptr);
  // Two groups give three entries, one more than the model has groups.
  EXPECT_EQ(surfaces->count(), 3);
  EXPECT_TRUE(widget.Control(kSurfDeconstruct)->isEnabled());
  EXPECT_TRUE(widget.Control(kSurfSmoothingSpin)->isEnabled());
  // Setting the current index from code does not emit activated, so the signal is emitted directly
  // to stand for a user's choice.
  surfaces->activated(1);
  EXPECT_EQ(page.currentSurface, 1);
  auto* scale = qobject_cast<CSpinEdit*>(widget.Control(kSurfXScaleSpin));
  ASSERT_NE(scale, nullptr);
  scale->SetValue(2.5);
  double value = 0.0;
  // The value is read from the model and not from the spin, so it passes only if the edit got
  // through.
  ASSERT_TRUE(model->GetDoubleValue(16, 1, &value, 0));
  EXPECT_DOUBLE_EQ(value, 2.5);
  // A text window disables the texture controls.
  CNode* text = Add("title", new TestElement(TypeWindow2D, KindTextWindow, 1));
  Select(text);
  doc->NotifyViews(nullptr, kHintSelectNode, text);
  EXPECT_FALSE(widget.Control(kSurfSourceList)->isEnabled());
  EXPECT_FALSE(widget.Control(kSurfXScaleSpin)->isEnabled());
  // Alpha stays enabled, which shows that the page is not simply switched off as a whole.
  EXPECT_TRUE(widget.Control(kSurfAlphaSpin)->isEnabled());
}

}  // namespace
}  // namespace kesto::page_testing
