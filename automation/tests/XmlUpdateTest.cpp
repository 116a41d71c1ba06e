// XMLUpdate on the application object over a canvas whose memory channel 1 shows the scene "XmlNews":
// the node step's name, frames and keys, scenes made on request, and each way an update stops, with
// the result fields scripts read afterwards. The builder's warning lines are read directly.

#include <gtest/gtest.h>
#include <Magick++.h>

#include <string>
#include <vector>

#include "automation/KestoObject.h"
#include "automation/tests/SceneCanvasFixture.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"
#include "playout/FrameBufferMemory.h"
#include "render_device/GL.h"
#include "render_device/QuonGL.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/TransformEvent.h"
#include "animation/EventPrimitive.h"
#include "animation/PlaybackEvents.h"
#include "outside/velmar2dcg/Effpar.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "text2d/Window2D.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/SceneObjects.h"
#include "media/MovieFile.h"
#include "media/MoviePrimitive.h"
#include "automation/MovieProxy.h"
#include "effects/ImageEffects.h"
#include "scripting/AutomationScripting.h"
#include "scripting/xml/XmlReader.h"
#include "scripting/xml/XmlUpdate.h"

namespace kesto::canvas_testing {
namespace {

class XmlUpdateOnCanvas : public SceneCanvasFixture {
protected:
  XmlUpdateOnCanvas() : SceneCanvasFixture("XmlNews") {}

  void SetUp() override {
    SceneCanvasFixture::SetUp();
    // This comes before the check for a failed base SetUp. GoogleTest calls TearDown even then, so
    // installing and removing stay paired.
    InstallAutomationScripting(true);  // the XML update, as the program installs it
    if (HasFatalFailure()) return;
    // The updates that name no transition work on the active one, so "Default" has to exist and be
    // active first.
    graph->GetTransformEvent("Default", true, false);
    graph->ActivateTransition("Default", false);
    // The box has a plain primitive without text, picture or movie, so it also serves as the node
    // of the wrong kind in the text window and image tests.
    box = new CNode(new CPrimitive(), graph, true);  // a group
    box->SetName("Box");
    graph->AddNode(box, nullptr, -1, false);
    // Frames such as 10 and 12, used for keys below, lie inside a span that ends at 59, while 500
    // lies outside.
    box->SetOutFrame(59, false, false);
    application = DispatchPtr::Attach(new CKestoObject());
    // The installed factory is a member of this fixture, so TearDown must take it out before the
    // fixture is destroyed.
    SetSceneObjectFactory(&factory);
    RegisterEventElement();
    Magick::InitializeMagick(nullptr);
  }

  void TearDown() override {
    SetSceneObjectFactory(nullptr);
    InstallAutomationScripting(false);
    SceneCanvasFixture::TearDown();
  }

  // A PNG of w x h in one colour, in the test's folder.
  std::string WritePng(const char* name, size_t w, size_t h) {
    // Three bytes for each pixel, all 200, make an even grey. The extension in the name selects
    // the file format.
    std::vector<uint8_t> rgb(w * h * 3, 200);
    Magick::Image picture(w, h, "RGB", Magick::CharPixel, rgb.data());
    const std::string path = (folder / name).string();
    picture.write(path);
    return path;
  }

  // An AVI of a few 16 x 8 frames in one colour, in the test's folder.
  std::string WriteAvi(const char* name) {
    MovieFileWriter writer;
    MovieSettings settings;
    settings.container = "avi";
    settings.encoder = "rawvideo";
    settings.width = 16;
    settings.height = 8;
    settings.timeScale = 25;
    settings.frameTicks = 1;
    settings.pixels = MoviePixels::Bgr24;
    const std::string path = (folder / name).string();
    // EXPECT is used in this helper because it returns a string. After a failure the path is still
    // returned, and the test that uses it goes on.
    EXPECT_TRUE(writer.Open(path, settings)) << writer.Error();
    const std::vector<uint8_t> pixels(16 * 8 * 3, 90);
    // One buffer of 16 x 8 x 3 = 384 bytes serves for all three frames, with 48 bytes to a row.
    for (int f = 0; f < 3; ++f) EXPECT_TRUE(writer.WriteFrame(pixels.data(), 16 * 3)) << writer.Error();
    EXPECT_TRUE(writer.Finish()) << writer.Error();
    return path;
  }

  // A text window node "Title" with free text and template field 2, named "Score".
  CWindow2D* AddTextWindow() {
    auto* window = new CWindow2D(CWindow2D::kText);
    auto* node = new CNode(window, graph, true);
    node->SetName("Title");
    graph->AddNode(node, nullptr, -1, false);
    node->SetOutFrame(59, false, false);
    CMyElementOL& regions = window->Engine().DLObject().Elements();
    // The new region's index leads straight to the region, which gets its name there. The 2 is the
    // field's own number, not its index; the free text is region 0.
    regions.GetTextRegionPtr(regions.AddRegion(RECT{0, 50, 200, 90}, 2))->m_Name = "Score";
    return window;
  }

  // The member's result, then XMLError and XMLErrorString.
  int32_t Update(int32_t kind, const std::string& document) {
    // The call itself is expected to give S_OK even when the update fails, because the update's
    // code travels in the result. XMLError and XMLErrorString are read after it and hold the
    // outcome of the latest update, so their order after XMLUpdate matters.
    Variant result;
    ExcepInfo error;
    EXPECT_EQ(InvokeByName(application.Get(), "XMLUpdate", DISPATCH_METHOD, {Variant(kind), Variant(document)}, &result,
                           &error),
              S_OK);
    Variant code, text;
    InvokeByName(application.Get(), "XMLError", DISPATCH_METHOD, {}, &code, &error);
    InvokeByName(application.Get(), "XMLErrorString", DISPATCH_METHOD, {}, &text, &error);
    status = code.I4();
    statusText = text.Str();
    return result.I4();
  }

  // A builder of the test's own, so its warning lines can be read.
  int32_t Build(const std::string& document) {
    // This takes the same document as kind 1 of the application's member but supplies the context
    // itself. The log lines are added to the fixture's list and not cleared here, so a test that
    // builds again after a warning has to clear the list before it counts.
    SceneBuilderContext context;
    context.document = document_();
    context.view = view.get();
    context.channels = view->GetFrameBufferMgr();
    context.addMovie = [this](const std::string& path) { return AddMovieToCanvas(path, view.get()); };
    context.log = [this](const std::string& line) { warnings.push_back(line); };
    XmlUpdateResult result;
    const HRESULT code = XMLUpdate(1, Variant(document), context, &result);
    status = result.status;
    statusText = result.text;
    return code;
  }
  // Needed because the parameter of Build is called document too and hides the member.
  CTimelineDoc* document_() { return document.get(); }

  CSceneObjectFactory factory;
  CNode* box = nullptr;
  DispatchPtr application;
  // The starting value differs from 0 and from the codes expected below, so a status that was
  // never filled in cannot pass for a result.
  int32_t status = -2;
  std::string statusText;
  std::vector<std::string> warnings;
};

// This longer text belongs to an update that ran to its end. One that stops at the kind or at
// reading leaves the shorter text without the words in brackets.
constexpr const char* kCompleted = "XML Update completed successfully (No node specified)";

TEST_F(XmlUpdateOnCanvas, NodeTakesItsNameFramesAndPositionKeys) {
  // The scene is found by name. No transition is given, so the active "Default" is used and is
  // still active afterwards.
  ASSERT_EQ(Update(1, "<framebuffer number='1'><scene name='XmlNews' number='7'><node name='Box' inpoint='2' outpoint='30'>"
                      "<keyframe frame='10' posXr='3.5'/></node></scene></framebuffer>"),
            0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(statusText, kCompleted);
  EXPECT_EQ(box->GetInFrame(), 2);
  EXPECT_EQ(box->GetOutFrame(), 30);
  EXPECT_EQ(graph->GetActiveTransitionName(), "Default");
  double value = 0;
  int32_t mode = 0;
  // Key tracks go by number: 0 for posXr, 1 for posYr and 2 for posZr.
  ASSERT_TRUE(box->GetKeyAt(0, 10, &value, &mode));
  EXPECT_DOUBLE_EQ(value, 3.5);
  EXPECT_FALSE(box->GetKeyAt(1, 10, &value, &mode)) << "only the axis given";

  // Keys of one frame merge, a later value for an axis wins; a key beyond the node's span is dropped.
  ASSERT_EQ(Update(1, "<node name='Box'><keyframe frame='12' posXr='1'/><keyframe frame='12' posYr='2' posXr='4'/>"
                      "<keyframe frame='500' posZr='9'/></node>"),
            0);
  ASSERT_TRUE(box->GetKeyAt(0, 12, &value, &mode));
  EXPECT_DOUBLE_EQ(value, 4.0);
  ASSERT_TRUE(box->GetKeyAt(1, 12, &value, &mode));
  EXPECT_DOUBLE_EQ(value, 2.0);
  EXPECT_FALSE(box->GetKeyAt(2, 500, &value, &mode));
}

// With a second channel, an update that names it makes it the current channel and its scene current,
// as an operator's edit there would; a document without levels goes to the channel now current.
TEST_F(XmlUpdateOnCanvas, AnUpdateOfAnotherChannelMakesItCurrent) {
  CFrameBufferMgr* channels = document->GetChannelManager();
  CFrameBufferMgr::ChannelPtr second = channels->CreateChannel(kBoardKindTarq, 0, nullptr, false);
  ASSERT_TRUE(second);
  auto* weather = dynamic_cast<CFrameBufferMemory*>(second.get());
  ASSERT_NE(weather, nullptr);
  ASSERT_TRUE(weather->SetVideoFormat(kProgressiveFormat));
  ASSERT_TRUE(weather->InitBoard(0, nullptr, false));
  const int32_t number = weather->GetChannelNumber();
  // The update chooses its channel by number, so the two must differ for the test to say anything.
  ASSERT_NE(number, memory->GetChannelNumber());
  // The first channel is made current again, so that the change seen after the update can only
  // come from the update.
  ASSERT_TRUE(channels->SelectChannel(memory, false));
  ASSERT_FALSE(weather->IsCurrentChannel());

  // Autocreate stands on the scene and on the transition, as neither exists in the new channel.
  // The text window inside is then made as well.
  ASSERT_EQ(Update(1, "<framebuffer number='" + std::to_string(number) +
                          "'><scene name='Map' autocreate='true'><transition name='Default' autocreate='true'>"
                          "<textwindow name='Temp' text='21'/></transition></scene></framebuffer>"),
            0)
      << statusText;
  EXPECT_TRUE(weather->IsCurrentChannel());
  CSceneElements* map = weather->FindSceneByName("Map");
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->GetSceneGraph(), nullptr);
  CNode* temp = map->GetSceneGraph()->FindNodeByName("Temp");
  ASSERT_NE(temp, nullptr);
  // The scene must not turn up in the first channel, which was current when the update began.
  EXPECT_EQ(memory->FindSceneByName("Map"), nullptr);
  EXPECT_EQ(box->GetName(), "Box") << "the first channel's scene is left alone";

  // Implied levels: the current channel (now the second) and its current scene.
  ASSERT_EQ(Update(1, "<node name='Temp' inpoint='5'/>"), 0);
  EXPECT_EQ(temp->GetInFrame(), 5);
}

TEST_F(XmlUpdateOnCanvas, SceneIsMadeOnlyWithAutocreate) {
  ASSERT_EQ(Update(1, "<framebuffer number='1'><scene name='Fresh' autocreate='true'/></framebuffer>"), 0);
  EXPECT_NE(memory->FindSceneByName("Fresh"), nullptr);
  // A scene number does not help: with no scene of that name and no autocreate the update stops
  // with 5 and makes nothing.
  EXPECT_EQ(Update(1, "<framebuffer number='1'><scene name='Absent' number='7'/></framebuffer>"), 5);
  EXPECT_EQ(memory->FindSceneByName("Absent"), nullptr);
}

TEST_F(XmlUpdateOnCanvas, EachFailureKeepsItsCodeAndLocation) {
  struct Case {
    const char* document;
    int32_t code;
    const char* text;
  } cases[] = {
      {"<framebuffer number='9'/>", 4, "Frame buffer specified (or implied) could not be resolved: FB(id=9) at line: 3"},
      {"<framebuffer number='-1'/>", 15, "Failed to create 2nd pass of XML Parse Tree: No frame buffer specified at line: 2"},
      {"<framebuffer number='1'><scene name='Absent' number='7'/></framebuffer>", 5,
       "Scene specified (or implied) could not be resolved: FB(id=1) -> Scene (name=Absent, id=7) at line: 4"},
      {"<framebuffer number='1'><scene name='XmlNews' number='7'><transition name='Missing'/></scene></framebuffer>", 6,
       "Transition specified (or implied) could not be resolved: FB(id=1) -> Scene (name=XmlNews, id=7) -> "
       "Transition (name=Missing) at line: 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    EXPECT_EQ(Update(1, c.document), c.code);
    // The code read through XMLError must equal the one returned by the member.
    EXPECT_EQ(status, c.code);
    EXPECT_EQ(statusText, c.text);
  }
}

// These updates stop before any level is looked at. The failure is only in the returned value,
// while XMLError says 0 and the text speaks of success, so a script has to check the return value
// as well.
TEST_F(XmlUpdateOnCanvas, BadKindAndUnreadableDocumentsLeaveTheSuccessFields) {
  EXPECT_EQ(Update(3, "<framebuffer number='9'/>"), E_NOTIMPL);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(statusText, "XML Update completed successfully");
  // The element is never closed, so the parser refuses the document and frame buffer 9 is not
  // looked up.
  EXPECT_EQ(Update(1, "<framebuffer number='9'>"), vlm::kXmlNotWellFormed);
  EXPECT_EQ(status, 0);
  // Kind 2 takes the place of a document instead of its text. An http address is refused by its
  // protocol.
  EXPECT_EQ(Update(2, "http://127.0.0.1:1/update.xml"), vlm::kXmlUnknownProtocol);
  EXPECT_EQ(status, 0);
}

TEST_F(XmlUpdateOnCanvas, MissingNodesWarnAndTheUpdateGoesOn) {
  // The unknown node comes first on purpose: the box after it must still get its in-frame. The
  // document has no transition element, which the path in the warning marks with "not from XML".
  ASSERT_EQ(Build("<framebuffer number='1'><scene name='XmlNews' number='7'><node name='Ghost'/><node name='Box' inpoint='4'/>"
                  "</scene></framebuffer>"),
            0);
  EXPECT_EQ(box->GetInFrame(), 4);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Encountered warning in node FB(id=1) -> Scene (name=XmlNews, id=7) -> Transition "
                         "(name=Default, not from XML) -> Node (name=Ghost): Primitive/Node type given is unknown");

  warnings.clear();
  // With autocreate the node cannot be made either, since a bare node element does not say what
  // kind to insert. The failed attempt adds a warning of its own before the usual one.
  ASSERT_EQ(Build("<framebuffer number='1'><scene name='XmlNews' number='7'><transition name='Default' autocreate='true'>"
                  "<node name='Ghost'/></transition></scene></framebuffer>"),
            0);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find(": Unknown Error"), std::string::npos);
  EXPECT_NE(warnings[1].find(": Primitive/Node type given is unknown"), std::string::npos);
}

TEST_F(XmlUpdateOnCanvas, TextWindowTakesTextColourAndATemplateFieldFoundByName) {
  CWindow2D* window = AddTextWindow();
  CMyElementOL& regions = window->Engine().DLObject().Elements();
  CLegacyRowBased* free = regions.GetTextRegionPtr(0);
  CLegacyRowBased* score = window->GetLegacyRowBased("Score");
  ASSERT_NE(free, nullptr);
  ASSERT_NE(score, nullptr);
  // The style is kept by pointer, so the test can later tell a changed style from a replaced one.
  const StylePtr shared = score->DefaultStyle();
  const COLORREF before = shared->m_Eff.m_FaceColor;
  // If the field already had the new colour, the checks below would pass without any update.
  ASSERT_NE(before, COLORREF(0x00FF8000));
  // Colours are read in decimal and in hexadecimal. A COLORREF has red in its lowest byte, so 255
  // is pure red and 0x00FF8000 is blue 255 with green 128. The field has number 2 while the
  // document says 5: the name finds it.
  ASSERT_EQ(Build("<framebuffer number='1'><scene name='XmlNews'><textwindow name='Title' text='Hello'>"
                  "<font color='255'/><template number='5' name='Score' text='12'><font color='0x00FF8000'/></template>"
                  "</textwindow></scene></framebuffer>"),
            0);
  EXPECT_EQ(window->WindowEffects().m_FaceColor, COLORREF(255));
  ASSERT_NE(free->GetParagraph(0), nullptr);
  ASSERT_FALSE(free->GetParagraph(0)->entries.empty());
  for (const CLegacyRowEntry& entry : free->GetParagraph(0)->entries)
    EXPECT_EQ(entry.m_Element->GetStyle()->m_Eff.m_FaceColor, COLORREF(255)) << "the text shows in the colour";
  EXPECT_EQ(score->GetText(), u"12");
  EXPECT_TRUE(warnings.empty());
  // The field's characters take the colour, without ramp or texture; the style it shared stays as it was.
  ASSERT_NE(score->DefaultStyle(), shared);
  EXPECT_EQ(score->DefaultStyle()->m_Eff.m_FaceColor, COLORREF(0x00FF8000));
  EXPECT_EQ(score->DefaultStyle()->m_Eff.m_HasRamp[0], 0);
  EXPECT_EQ(score->DefaultStyle()->m_Eff.m_HasTexture[0], 0);
  ASSERT_NE(score->GetParagraph(0), nullptr);
  // One entry for each character of "12".
  ASSERT_EQ(score->GetParagraph(0)->entries.size(), 2u);
  for (const CLegacyRowEntry& entry : score->GetParagraph(0)->entries)
    EXPECT_EQ(entry.m_Element->GetStyle()->m_Eff.m_FaceColor, COLORREF(0x00FF8000));
  EXPECT_EQ(shared->m_Eff.m_FaceColor, before);
  // The field's colour must not spread to the free text of the same window.
  EXPECT_NE(free->DefaultStyle()->m_Eff.m_FaceColor, COLORREF(0x00FF8000));

  // A field the window lacks stops the window's fields: the node is not renamed.
  ASSERT_EQ(Build("<framebuffer number='1'><scene name='XmlNews'><textwindow name='Title' text='Bye'>"
                  "<template name='Missing' text='1'/></textwindow></scene></framebuffer>"),
            0);
  // The list was empty before this build, so both warnings belong to it: one for the field, one
  // for the node that was given up because of it.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("Failed to create/resolve 2D Template"), std::string::npos);
  EXPECT_NE(warnings[1].find("Primitive/Node type given is unknown"), std::string::npos);
}

TEST_F(XmlUpdateOnCanvas, TemplateFieldsTheWindowLacksAreMadeOnRequest) {
  CWindow2D* window = AddTextWindow();
  // The count is taken before the update, because the window already has the "Score" field.
  const int32_t before = window->Engine().DLObject().TemplateCount();
  ASSERT_EQ(Build("<framebuffer number='1'><scene name='XmlNews'><transition name='Default' autocreate='true'>"
                  "<textwindow name='Title' text='Hello'><template name='Extra' text='New'/></textwindow>"
                  "</transition></scene></framebuffer>"),
            0);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(window->Engine().DLObject().TemplateCount(), before + 1);
  // A field made on request becomes the active one, which is how the test finds it without knowing
  // its number.
  CLegacyRowBased* made = window->Engine().DLObject().ActiveTemplate();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetText(), u"New");
  // The existing field stays empty: the new text went to the new field, not to the first one at
  // hand.
  EXPECT_EQ(window->GetLegacyRowBased("Score")->GetText(), u"");

  // The same through the application object, which finds the canvas view itself.
  ASSERT_EQ(Update(1, "<framebuffer number='1'><scene name='XmlNews'><transition name='Default' autocreate='true'>"
                      "<textwindow name='Title' text='Hello'><template name='Other' text='Two'/></textwindow>"
                      "</transition></scene></framebuffer>"),
            0);
  // Two more than at the start, as the field "Extra" from the first update is still there.
  EXPECT_EQ(window->Engine().DLObject().TemplateCount(), before + 2);
  ASSERT_NE(window->Engine().DLObject().ActiveTemplate(), nullptr);
  EXPECT_EQ(window->Engine().DLObject().ActiveTemplate()->GetText(), u"Two");
}

// Missing text nodes are inserted through the canvas as the kind the element names, then named and given
// their text, plain or RTF.
TEST_F(XmlUpdateOnCanvas, TextWindowsCrawlsAndRollsAreInsertedOnRequest) {
  // The element name decides the kind of window, and the capital in Crawl does no harm. The RTF
  // text is recognised by its content, and only the word "Cast" remains as text.
  ASSERT_EQ(Build("<framebuffer number='1'><scene name='XmlNews'><transition name='Default' autocreate='true'>"
                  "<textwindow name='Lower' text='Hi'/><Crawl name='Ticker' text='Breaking'/>"
                  "<roll name='Credits' text='{\\rtf1 {\\b Cast}}'/></transition></scene></framebuffer>"),
            0);
  // GoogleTest evaluates the streamed part only when the check fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  const struct {
    const char* name;
    int kind;
    const char16_t* text;
  } cases[] = {{"Lower", CWindow2D::kText, u"Hi"}, {"Ticker", CWindow2D::kCrawl, u"Breaking"},
               {"Credits", CWindow2D::kRoll, u"Cast"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CNode* node = graph->FindNodeByName(c.name);
    ASSERT_NE(node, nullptr);
    // The cast gives null for a primitive of another kind, which would mean that the wrong sort of
    // node was inserted.
    auto* window = dynamic_cast<CWindow2D*>(node->GetPrimitive());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetWindowKind(), c.kind);
    EXPECT_EQ(window->Engine().DLObject().Elements().GetTextRegionPtr(0)->GetText(), c.text);
  }
}

TEST_F(XmlUpdateOnCanvas, TextWindowOnANodeOfAnotherKindOnlyMovesTheNode) {
  // The first window element meets a group. Its text cannot be used, but its in-frame is still
  // applied and one warning is logged. The second names no node and may not create one, which
  // gives the two warnings after it.
  ASSERT_EQ(Build("<framebuffer number='1'><scene name='XmlNews'><textwindow name='Box' text='x' inpoint='3'/>"
                  "<textwindow name='Nowhere' text='y'/></scene></framebuffer>"),
            0);
  EXPECT_EQ(box->GetInFrame(), 3);
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_NE(warnings[0].find("Node exists in the scene, and the type specified"), std::string::npos);
  EXPECT_NE(warnings[1].find("Failed to create/resolve 2D Text window"), std::string::npos);
  EXPECT_NE(warnings[2].find("Primitive/Node type given is unknown"), std::string::npos);
}

TEST_F(XmlUpdateOnCanvas, ActivationEventsGoOnTheEventsNodeAtTheirFrame) {
  // The list in params is split at the comma, so "Out,Back" becomes two transitions, in that
  // order.
  ASSERT_EQ(Build("<framebuffer number='1'><scene name='XmlNews'><transition name='Default' autocreate='true'>"
                  "<event name='Cues' frame='12'><activation params='Out,Back'/></event></transition></scene>"
                  "</framebuffer>"),
            0);
  bool create = false;
  CNode* events = graph->GetEventsNode(&create, "Default");
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->GetName(), "Cues");
  // An event is found by its type and its frame together, so frame 12 is part of its identity.
  auto* activation = dynamic_cast<CPBEActivation*>(FindPlaybackEvent(*events->GetPrimitive(), kEventActivation, 12));
  ASSERT_NE(activation, nullptr);
  EXPECT_EQ(activation->Transitions(), (std::vector<std::string>{"Out", "Back"}));

  // Without autocreate only events already there change; replace starts their list again.
  ASSERT_EQ(Build("<framebuffer number='1'><scene name='XmlNews'><event name='Cues' frame='12'>"
                  "<activation params='In' replace='true'/></event><event name='Cues' frame='20'>"
                  "<activation params='Late'/></event></scene></framebuffer>"),
            0);
  // The pointer from before the second build is read again, so the event has to be changed in
  // place and not made anew.
  EXPECT_EQ(activation->Transitions(), (std::vector<std::string>{"In"}));
  EXPECT_EQ(FindPlaybackEvent(*events->GetPrimitive(), kEventActivation, 20), nullptr);
}

TEST_F(XmlUpdateOnCanvas, ImagesThatDoNotLoadOrMeetAnotherKindStopOnlyTheirNode) {
  auto* picture = new C2DObjectPrimitive();
  // 64 pixels for the 8 x 8 picture set below.
  const std::vector<uint32_t> pixels(64, 0xFFFF0000u);
  picture->SetImageFromServerPixels(pixels.data(), 8, 8);
  auto* zoom = new CZoomEffect();
  picture->AttachImageEffect(zoom);
  // The effect is active before the load, so a load that fails after switching it off would show
  // in the checks.
  zoom->SetActive(true);
  auto* node = new CNode(picture, graph, true);
  node->SetName("Pic");
  graph->AddNode(node, nullptr, -1, false);
  const std::string file = WritePng("wide.png", 20, 10);
  // A file that does not load stops this node only.
  ASSERT_EQ(Build("<framebuffer number='1'><scene name='XmlNews'><image name='Pic' samesize='true' filename='" +
                  (folder / "missing.png").string() + "'/><node name='Box' inpoint='6'/></scene></framebuffer>"),
            0);
  EXPECT_EQ(node->GetPrimitive(), picture);
  EXPECT_EQ(picture->GetEffect(), zoom) << "the effect is kept";
  EXPECT_EQ(zoom->GetElement(), picture);
  EXPECT_TRUE(zoom->IsActive());
  EXPECT_EQ(box->GetInFrame(), 6);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("Primitive/Node type given is unknown"), std::string::npos);

  // An image for a node that holds no picture: warning 27, the node is still moved.
  warnings.clear();
  // The file itself is good here, so the warning can only come from the kind of the node.
  ASSERT_EQ(Build("<framebuffer number='1'><scene name='XmlNews'><image name='Box' inpoint='8' filename='" + file +
                  "'/></scene></framebuffer>"),
            0);
  EXPECT_EQ(box->GetInFrame(), 8);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("the type specified (or implied) by XML is different"), std::string::npos);
}

// A picture node loaded from a file in place (same size) or into a new element (its own size): the
// node's image effect goes along and an active one is active again afterwards.
TEST_F(XmlUpdateOnCanvas, ImagesLoadInPlaceOrIntoANewElementAndKeepTheirEffect) {
  const std::string file = WritePng("wide.png", 20, 10);
  // All four pairings of same size and active are run, as the two choices must not affect each
  // other.
  struct Case {
    bool sameSize;
    bool active;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  int index = 0;
  for (const Case& c : cases) {
    const std::string name = "Pic" + std::to_string(index++);
    SCOPED_TRACE(std::string("samesize ") + (c.sameSize ? "true" : "false") + (c.active ? ", active" : ""));
    auto* picture = new C2DObjectPrimitive();
    // The old picture is 8 x 8 and the file 20 x 10, so each size read later shows where it came
    // from.
    const std::vector<uint32_t> pixels(64, 0xFF00FF00u);
    picture->SetImageFromServerPixels(pixels.data(), 8, 8);
    auto* zoom = new CZoomEffect();
    picture->AttachImageEffect(zoom);
    zoom->SetStartFrame(0);
    zoom->SetEndFrame(10);
    zoom->SetActive(c.active);
    auto* node = new CNode(picture, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    node->SetOutFrame(59, false, false);
    warnings.clear();

    ASSERT_EQ(Build(std::string("<framebuffer number='1'><scene name='XmlNews'><image name='" + name + "' samesize='") +
                    (c.sameSize ? "TRUE" : "false") + "' filename='" + file + "'/></scene></framebuffer>"),
              0);
    EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? "" : warnings[0]);
    auto* loaded = dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive());
    ASSERT_NE(loaded, nullptr);
    // Same size loads into the existing element, otherwise the node gets another one. The old
    // pointer is only compared from here on and not read, since its element may have been
    // replaced.
    EXPECT_EQ(loaded == picture, c.sameSize);
    EXPECT_EQ(loaded->GetEffect(), zoom);
    // The link is checked from both ends. An effect that still pointed to the old element would
    // work on the wrong picture.
    EXPECT_EQ(zoom->GetElement(), loaded);
    EXPECT_EQ(zoom->IsActive(), c.active);
    EXPECT_TRUE(loaded->HasImageData());
    EXPECT_EQ(loaded->imagePath, file);
    // The image takes the file's size in both modes; only the drawing size below differs.
    EXPECT_EQ(loaded->imageWidth, 20);
    EXPECT_EQ(loaded->imageHeight, 10);
    // Same size keeps the drawing size the element had; a new element takes the file's.
    EXPECT_EQ(loaded->sourceWidth, c.sameSize ? 8 : 20);
    EXPECT_EQ(loaded->sourceHeight, c.sameSize ? 8 : 10);
  }
}

// With autocreate an image that names no node is imported as a new picture node, which takes the
// record's name; without it the image is only a warning.
TEST_F(XmlUpdateOnCanvas, ImagesThatNameNoNodeAreImportedOnRequest) {
  const std::string file = WritePng("logo.png", 12, 6);
  // A name that matches no node is not enough to make one. The warning's path ends with the file
  // name, which tells an operator which picture is meant.
  ASSERT_EQ(Build("<framebuffer number='1'><scene name='XmlNews'><image name='Logo' filename='" + file +
                  "'/></scene></framebuffer>"),
            0);
  EXPECT_EQ(graph->FindNodeByName("Logo"), nullptr);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("Failed to create/resolve image in 2nd pass"), std::string::npos);
  EXPECT_NE(warnings[0].find(":: Image (filename=" + file + ")"), std::string::npos);

  warnings.clear();
  ASSERT_EQ(Build("<framebuffer number='1'><scene name='XmlNews'><transition name='Default' autocreate='true'>"
                  "<image name='Logo' inpoint='3' filename='" + file + "'/></transition></scene></framebuffer>"),
            0);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  CNode* node = graph->FindNodeByName("Logo");
  ASSERT_NE(node, nullptr);
  auto* picture = dynamic_cast<C2DObjectPrimitive*>(node->GetPrimitive());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->imagePath, file);
  EXPECT_TRUE(picture->HasImageData());
  // The import does not end the work on the node: the in-frame from the same element is applied
  // too.
  EXPECT_EQ(node->GetInFrame(), 3);
}

// A board context current on this thread (the emulated Quon board) is let go while a picture loads.
TEST_F(XmlUpdateOnCanvas, TheBoardContextIsLetGoAroundAnImageLoad) {
  auto* board = static_cast<CQuonGL*>(GL(kQuonDevice));
  // GL switches the calling thread to the device it is asked for, so the window device is asked
  // for again before anything else uses the thread.
  GL(kWindowDevice);  // asking for the board moved the thread there
  ASSERT_TRUE(board && board->Present()) << "the emulated board libraries were not loaded";
  int handle = 0;
  // The board list needs one entry, and the address of a local variable is enough for the emulated
  // board.
  void* boards[1] = {&handle};
  void* context = board->CreateContext(1, boards);
  ASSERT_NE(context, nullptr);
  auto* picture = new C2DObjectPrimitive();
  const std::vector<uint32_t> pixels(64, 0xFF0000FFu);
  picture->SetImageFromServerPixels(pixels.data(), 8, 8);
  auto* node = new CNode(picture, graph, true);
  node->SetName("Pic");
  graph->AddNode(node, nullptr, -1, false);
  const std::string file = WritePng("board.png", 16, 16);
  // Both ways of loading are tried: into the existing element and into a new one.
  for (const char* sameSize : {"true", "false"}) {
    SCOPED_TRACE(sameSize);
    // The load lets the context go and does not bring it back, so it has to be made current again
    // for each round.
    ASSERT_TRUE(board->MakeCurrent(context, nullptr));
    GL(kWindowDevice);
    // Changing the thread's device leaves the board's context current. That is the state the load
    // has to deal with, so it is confirmed first.
    ASSERT_EQ(board->GetCurrentContext(), context);
    ASSERT_EQ(Build(std::string("<framebuffer number='1'><scene name='XmlNews'><image name='Pic' samesize='") + sameSize +
                    "' filename='" + file + "'/></scene></framebuffer>"),
              0);
    EXPECT_TRUE(warnings.empty());
    // After the update no board context is current. Code that needs one has to make it current
    // again itself.
    EXPECT_EQ(board->GetCurrentContext(), nullptr);
  }
  board->DeleteContext(context);
  GL(kWindowDevice);
}

// A movie node changes only for another file name (compared with case); without same size its template
// size goes, so the new movie takes its own. With autocreate a missing movie node is made from the file.
TEST_F(XmlUpdateOnCanvas, MoviesChangeOnlyForAnotherFileAndAreMadeOnRequest) {
  const std::string first = WriteAvi("first.avi");
  const std::string second = WriteAvi("second.avi");
  auto* movie = new CMoviePrimitive();
  auto* node = new CNode(movie, graph, true);
  node->SetName("Clip");
  graph->AddNode(node, nullptr, -1, false);
  // The file name only tells the movie what to open. The load needs the view's drawing context, so
  // it is made current just for that call.
  ASSERT_TRUE(movie->SetMovieFile(first));
  view->MakeContextCurrent(true);
  ASSERT_TRUE(movie->LoadMovie(0));
  view->MakeContextCurrent(false);
  // 100 x 50 differs from the 16 x 8 of the files, so a kept size and a fresh one cannot be
  // confused.
  movie->SetTemplateSize(100, 50);
  // The lambda builds one movie element with the given attributes, always with autocreate, so a
  // node that is already there must be found and not made twice.
  auto update = [&](const std::string& attributes) {
    return Build("<framebuffer number='1'><scene name='XmlNews'><transition name='Default' autocreate='true'>"
                 "<movie name='Clip' " + attributes + "/></transition></scene></framebuffer>");
  };

  // Even with samesize false the size stays, because an unchanged file name ends the movie's step
  // before the size is touched.
  ASSERT_EQ(update("samesize='false' filename='" + first + "'"), 0);
  EXPECT_EQ(movie->GetTemplateSize(), (std::pair<int, int>{100, 50})) << "the same file is left as it is";
  ASSERT_EQ(update("samesize='false'"), 0);
  EXPECT_EQ(movie->GetMovieFile(), first) << "no file name, no change";
  // With samesize left out the movie behaves as if it were true: the file changes and the 100 x 50
  // stays.
  ASSERT_EQ(update("filename='" + second + "'"), 0);
  EXPECT_EQ(movie->GetMovieFile(), second);
  EXPECT_EQ(movie->GetTemplateSize(), (std::pair<int, int>{100, 50})) << "same size keeps it";
  // Another file together with samesize false drops the old size, and the new movie brings its own
  // 16 x 8.
  ASSERT_EQ(update("samesize='false' filename='" + first + "'"), 0);
  EXPECT_EQ(movie->GetMovieFile(), first);
  EXPECT_EQ(movie->GetTemplateSize(), (std::pair<int, int>{16, 8}));
  // The node keeps its primitive through all four updates. Unlike a picture, a movie is not put
  // into a new element when the size changes.
  EXPECT_EQ(node->GetPrimitive(), movie);
  EXPECT_TRUE(warnings.empty()) << warnings.front();

  // The scene has no node of this name, so it is made with the file already set.
  ASSERT_EQ(Build("<framebuffer number='1'><scene name='XmlNews'><transition name='Default' autocreate='true'>"
                  "<movie name='Opener' filename='" + second + "'/></transition></scene></framebuffer>"),
            0);
  CNode* made = graph->FindNodeByName("Opener");
  ASSERT_NE(made, nullptr);
  auto* opener = dynamic_cast<CMoviePrimitive*>(made->GetPrimitive());
  ASSERT_NE(opener, nullptr);
  EXPECT_EQ(opener->GetMovieFile(), second);

  // Without autocreate a missing movie node is only a warning.
  ASSERT_EQ(Build("<framebuffer number='1'><scene name='XmlNews'><movie name='Nowhere' filename='" + second +
                  "'/></scene></framebuffer>"),
            0);
  // One warning for the movie and one for its node, in that order. The list was still empty after
  // the earlier builds, so the count needs no clearing.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("Failed to create/resolve Movie"), std::string::npos);
  EXPECT_NE(warnings[1].find("Primitive/Node type given is unknown"), std::string::npos);
}

}  // namespace
}  // namespace kesto::canvas_testing
