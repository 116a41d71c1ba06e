// Edit > "Disable DBLink Fields" and "Disable Interface Fields", answered Yes: every element of the canvas
// scene that keeps a database link (text-window fields, pictures, movies, 3D templates, the layers of 3D
// models and the style layers of 3D characters) no longer fetches, and every element that takes Zeltrin
// or outside updates (a movie and its picture among them) takes none; the template bar's check boxes follow.

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

#include "app/tests/OnAirProgram.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "elements/CharacterPrimitive.h"
#include "elements/WavefrontModel.h"
#include "media/MoviePrimitive.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "platform/WinTypes.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

constexpr UINT kDisableInterfaceFields = 33253;
constexpr UINT kDisableDBLinkFields = 33514;
// An enabled link with a numeric display and two decimals: only the Enabled byte may go.
constexpr int32_t kLink = 0x01020001;
constexpr int32_t kLinkOff = 0x01020000;

class DisableFieldsProgramTest : public testing::OnAirProgramTest {
protected:
  void SetUp() override {
    StartProgram("kesto-disable-fields");
    m_graph = Channel()->GetSceneGraph();
    ASSERT_NE(m_graph, nullptr);

    FocusCanvas();
    m_window = AddWhiteText(CWindow2D::kText, u"", 600, 200, "Fields");
    ASSERT_NE(m_window, nullptr);
    ASSERT_TRUE(m_session->Canvas()->MakeCurrent());
    m_window->Engine().DLObject().AddTemplate(RECT{0, 0, 200, 40}, 1);
    m_session->Canvas()->ReleaseCurrent(false);
    m_field = m_window->Engine().DLObject().Elements().GetTextRegionPtr(1);
    ASSERT_NE(m_field, nullptr);
    m_field->m_DBLink.settings = kLink;
    m_field->m_Settings.m_bAllowRemote = m_field->m_Settings.m_bAllowExternal = true;

    m_image = Add(new C2DObjectPrimitive());
    m_image->dbSettings = kLink;
    m_image->remoteUpdate = m_image->externalUpdate = 1;
    m_movie = Add(new CMoviePrimitive());
    m_movie->LinkSettings = kLink;
    m_movie->ImageElement = std::make_unique<C2DObjectPrimitive>();  // the picture an opened movie shows in
    m_movie->SetUpdateSwitches(1, 1);
    m_movie->ImageElement->remoteUpdate = m_movie->ImageElement->externalUpdate = 1;
    m_template = Add(new C3DTemplate());
    m_template->linkSettings = kLink;
    m_model = Add(new C3DObjectPrimitive());
    ModelPtr surfaces(new WavefrontModel);
    surfaces->materials.push_back(std::make_unique<SurfaceLayer>());
    surfaces->materials[0]->next = std::make_unique<SurfaceLayer>();
    for (SurfaceLayer* l = surfaces->materials[0].get(); l; l = l->next.get()) l->auxInts[1] = kLink;
    m_model->TakeModel(std::move(surfaces));
    m_character = Add(new CCharacterPrimitive());
    m_character->links[nullptr].settings = kLink;
  }

  template <class Element>
  Element* Add(Element* element) {
    auto* node = new CNode(element, m_graph, true);
    m_graph->AddNode(node, nullptr, -1, true);
    return element;
  }

  // The Edit menu's command answered Yes; true once the question was asked.
  bool RunAnsweringYes(UINT id) {
    const size_t asked = m_prompt.Asked().size();
    m_prompt.Answer(IDYES);
    QAction* action = MenuCommand(id);
    if (action == nullptr || !action->isEnabled()) return false;
    action->trigger();
    testing::WaitUntil([&] {
      QApplication::processEvents();
      return m_prompt.Asked().size() > asked;
    });
    QApplication::processEvents();
    return m_prompt.Asked().size() > asked;
  }

  CSceneGraph* m_graph = nullptr;
  CWindow2D* m_window = nullptr;
  CLegacyRowBased* m_field = nullptr;
  C2DObjectPrimitive* m_image = nullptr;
  CMoviePrimitive* m_movie = nullptr;
  C3DTemplate* m_template = nullptr;
  C3DObjectPrimitive* m_model = nullptr;
  CCharacterPrimitive* m_character = nullptr;
};

TEST_F(DisableFieldsProgramTest, DisableDBLinkFieldsUnlinksEveryKindOfElement) {
  ASSERT_TRUE(RunAnsweringYes(kDisableDBLinkFields));
  EXPECT_EQ(m_prompt.Asked().back().text, CMfcglView::kDisableDBLinkFieldsQuestion);
  EXPECT_EQ(m_field->m_DBLink.settings, kLinkOff) << "text-window field";
  EXPECT_EQ(m_image->dbSettings, kLinkOff) << "picture";
  EXPECT_EQ(m_movie->LinkSettings, kLinkOff) << "movie";
  EXPECT_EQ(m_template->linkSettings, kLinkOff) << "3D template";
  for (SurfaceLayer* l = m_model->GetModel()->materials[0].get(); l; l = l->next.get())
    EXPECT_EQ(l->auxInts[1], kLinkOff) << "3D model layer";
  EXPECT_EQ(m_character->links[nullptr].settings, kLinkOff) << "3D character style layer";
  // The Zeltrin switches are another command's.
  EXPECT_TRUE(m_field->m_Settings.m_bAllowRemote);
  EXPECT_EQ(m_movie->ZeltrinUpdate, 1);
}

TEST_F(DisableFieldsProgramTest, DisableInterfaceFieldsTurnsOffAMoviesOwnUpdatesAndItsPictures) {
  ASSERT_TRUE(RunAnsweringYes(kDisableInterfaceFields));
  EXPECT_EQ(m_prompt.Asked().back().text, CMfcglView::kDisableInterfaceFieldsQuestion);
  EXPECT_FALSE(m_field->m_Settings.m_bAllowRemote);
  EXPECT_FALSE(m_field->m_Settings.m_bAllowExternal);
  EXPECT_EQ(m_image->remoteUpdate, 0);
  EXPECT_EQ(m_image->externalUpdate, 0);
  EXPECT_EQ(m_movie->ZeltrinUpdate, 0) << "the movie's own Zeltrin switch";
  EXPECT_EQ(m_movie->ExternalUpdate, 0) << "the movie's own outside-update switch";
  const C2DObjectPrimitive* picture = m_movie->GetImageElement();
  EXPECT_EQ(picture->remoteUpdate, 0) << "the movie's picture";
  EXPECT_EQ(picture->externalUpdate, 0);
  EXPECT_FALSE(picture->flagB || picture->flagD) << "the movie's picture keeps the movie's switches";
  EXPECT_EQ(m_image->dbSettings, kLink) << "the links are another command's";
}

}  // namespace
}  // namespace kesto
