/*
 * Builds a complete properties view around a fresh scene document for each test and records what
 * leaves it. An edit travels from a page model through CStyleView into the scene, and tests read
 * the result back as node values, undo steps, view hints and echo flushes. SetUp fills the
 * process-wide hooks (object factory, proxy maker, prompt, page makers) before it makes the
 * document, and makes the document before the view. TearDown drops the view before the document
 * and clears those hooks last, so new setup code must keep to that order.
 */
#pragma once
// A properties view over a scene document whose scene the test builds: the pages of their own models,
// the page loader of the program, a host that says whether the mouse button is held, the scene's
// objects (camera, lights, events node) made by the elements, and a script-echo recorder standing
// for the scene's automation object.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "animation/EventPrimitive.h"
#include "document/TimelineDoc.h"
#include "document/UndoList.h"
#include "elements/SceneObjects.h"
#include "platform/Dispatch.h"
#include "platform/Prompt.h"
#include "properties/ObjectPages.h"
#include "properties/PropertyPageModels.h"
#include "properties/RenderPropPage.h"
#include "properties/StylePageLoader.h"
#include "properties/StyleView.h"
#include "properties/XYZParamPage.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"

namespace kesto::page_testing {

// Answers the view's questions from plain fields, so a test changes the mode or the mouse state by
// assignment. The scene pointer is not owned: the fixture sets it to its own document.
class PageHost : public IStyleViewHost {
public:
  CTimelineDoc* GetActiveSceneDoc() override { return scene; }
  bool IsPlayoutMode() const override { return playout; }
  bool IsLeftButtonDown() const override { return buttonDown; }
  void MoveTimeDisplay(int32_t frame) override { movedTo.push_back(frame); }
  void SendStyleToMainFrame(const LOGFONTA&, const EFFPAR&) override { ++stylesSent; }
  void ShowStyleFontInBrowser(const LOGFONTA& font, const EFFPAR&, bool byName) override {
    // Each entry pairs the face name with the flag that says whether the browser should look the
    // font up by name.
    browserFonts.emplace_back(font.lfFaceName, byName);
  }
  std::vector<std::pair<std::string, bool>> browserFonts;
  CTimelineDoc* scene = nullptr;
  bool playout = false;
  bool buttonDown = false;
  std::vector<int32_t> movedTo;
  int stylesSent = 0;
};

// The scene's automation object: counts the flushes of the key-frame recording (the script echo).
class EchoRecorder : public IDispatch, public ISceneAutomationObject {
public:
  // The recorder is a global with static lifetime, so the counts are constant and releasing it
  // destroys nothing.
  unsigned long AddRef() override { return 1; }
  unsigned long Release() override { return 1; }
  HRESULT GetIDsOfNames(std::string_view, DISPID&) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, WORD, std::span<const Variant>, Variant*, ExcepInfo*, uint32_t*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  void DetachFromScene(CSceneGraph*) override {}
  void FlushKeyFrameRecording() override { ++flushes; }
  int flushes = 0;
};
inline EchoRecorder g_echo;
// Every scene graph that asks gets the same recorder, so flushes from several graphs add up in one
// counter.
inline IDispatch* MakeEcho(CSceneGraph*, void*) { return &g_echo; }

class HintLog : public ITimelineView {
public:
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::Timeline; }
  void OnUpdate(ITimelineView*, uint32_t hint, void* object) override { hints.emplace_back(hint, object); }
  // Compares the whole value. A hint that carries a surface in its upper half must be asked for
  // with it, for example (2 << 16) + kHintSurface.
  bool Saw(uint32_t hint) const {
    for (const auto& entry : hints)
      if (entry.first == hint) return true;
    return false;
  }
  std::vector<std::pair<uint32_t, void*>> hints;
};

class CanvasLog : public ITimelineView, public ITimelineCanvas {
public:
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::Canvas; }
  void OnUpdate(ITimelineView*, uint32_t, void*) override {}
  void InvalidateView() override { ++invalidated; }
  int invalidated = 0;
};

// An element of a given type, kind and surface count that keeps its double attributes.
class TestElement : public CPrimitive {
public:
  // The type and kind are what the pages see of the element; the surface count comes back through
  // GetPartCount and defaults to 0, an element without surfaces.
  TestElement(int32_t type, int32_t mask, int32_t surfaces = 0) : m_surfaces(surfaces) {
    typeId = type;
    kind = mask;
  }
  using CPrimitive::GetDoubleValue;
  using CPrimitive::SetDoubleValue;
  int32_t GetPartCount() const override { return m_surfaces; }
  // The second argument is ignored, so a value set for one part is read back for every part.
  bool SetDoubleValue(int32_t id, int32_t, double value) override {
    doubles[id] = value;
    return true;
  }
  bool GetDoubleValue(int32_t id, int32_t, double* out) override {
    auto it = doubles.find(id);
    // An attribute that was not set reports failure and leaves the caller's variable alone, rather
    // than giving a made-up 0.
    if (it == doubles.end() || out == nullptr) return false;
    *out = it->second;
    return true;
  }
  std::map<int32_t, double> doubles;

private:
  int32_t m_surfaces;
};

class PageFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // The thread that runs the test is declared the UI thread before the document is made on it.
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    SetSceneObjectFactory(&factory);
    RegisterSceneObjectElements();
    RegisterEventElement();
    // The proxy maker goes in before the document, so that its scene graph can only meet the
    // recorder when it asks for an automation object.
    CSceneGraph::SetProxyMaker(&MakeEcho);
    // The recorder outlives each test; without this reset a test would count the flushes of the
    // one before.
    g_echo.flushes = 0;
    SetPrompt(&prompt);
    InstallPropertyPageModels();
    doc = std::make_unique<CTimelineDoc>();
    doc->AddView(&canvas);
    doc->AddView(&hints);
    // The host needs its scene before the view exists, because the view receives the host in its
    // constructor and may ask at once.
    host.scene = doc.get();
    view = std::make_unique<CStyleView>(styleDoc, &host);
    // The loader must be in place before the initial update, the first call that works on the
    // view.
    view->SetLoader(&loader);
    view->OnInitialUpdate(RECT{0, 0, 1600, 900}, nullptr);
  }
  void TearDown() override {
    // The view goes first: it was built on the style document, the host and the loader, and shows
    // a scene that doc still owns.
    view.reset();
    FreeSharedClockTimerDialog();
    styleDoc.SetStyleSource(nullptr);
    doc.reset();
    // Makers are kept outside the fixture. Emptying them for every page stops a derived test's own
    // page classes from turning up in the next test.
    for (const StylePageInfo& info : StylePageTable()) SetStylePageMaker(info.page, {});
    CSceneGraph::SetProxyMaker(nullptr);
    SetPrompt(nullptr);
    SetSceneObjectFactory(nullptr);
  }
  CSceneGraph& Scene() { return *doc->GetSceneGraph(); }
  // A node spanning frames 0 to 100 with its transform keyed at frame 0.
  CNode* Add(const std::string& name, CPrimitive* element, CNode* parent = nullptr) {
    auto* node = new CNode(element, &Scene(), true);
    node->SetName(name);
    node->GetAnimation()->SetDuration(100);
    Scene().AddNode(node, parent, -1, false);
    if (parent != nullptr) parent->AddChild(node);
    // Gives each parameter its own value so that a mix-up shows: parameter 0 gets 0.5, 1 gets 1.5
    // and 11 gets 11.5. Parameters 6 to 8 get 1.0 instead.
    for (int32_t p = 0; p < 12; ++p) node->SetKey(p, 0, p >= 6 && p <= 8 ? 1.0 : 0.5 + p, ModeDefault, true);
    return node;
  }
  // Selection and current node are separate states of the document, and the pages depend on both.
  // Tests that need the pages to reload send kHintSelectNode afterwards.
  void Select(CNode* node) {
    doc->SelectNode(node, true, false, false, nullptr);
    doc->SetCurrentNode(node, nullptr);
  }
  void SelectToo(CNode* node) { doc->AddToSelection(node, nullptr); }
  size_t UndoCount() { return doc->GetUndoList()->UndoableCount(); }
  static double Value(CNode* node, int32_t param, int32_t frame = 0) {
    double value = 0.0;
    // A failed read is recorded as a test failure, but the function still returns; a plain EXPECT
    // is needed because ASSERT works only in functions returning void.
    EXPECT_TRUE(node->GetParamValue(param, &value, frame, 0));
    return value;
  }
  CStylePropSheet& Sheet() { return *view->GetSheet(); }
  // The sheet knows its tabs by index only, so the page is first looked up in the view and then
  // located in the sheet.
  bool TabEnabled(StylePage page) { return Sheet().IsTabEnabled(Sheet().GetPageIndex(view->GetPage(page))); }
  template <typename Page>
  Page& PageOf(StylePage kind) {
    // The cast checks that the maker registered for this kind really produced the class the test
    // wants to inspect.
    auto* page = dynamic_cast<Page*>(view->GetPage(kind));
    EXPECT_NE(page, nullptr);
    return *page;
  }
  CXYZParamPage& Position() { return PageOf<CXYZParamPage>(StylePage::Position); }
  CLoopPropPage& Loop() { return PageOf<CLoopPropPage>(StylePage::Loop); }
  CLightsPropPage& Lights() { return PageOf<CLightsPropPage>(StylePage::Lights); }
  CCameraPropPage& Camera() { return PageOf<CCameraPropPage>(StylePage::Camera); }
  CBevelPropPage& Bevel() { return PageOf<CBevelPropPage>(StylePage::Bevel); }
  CRenderPropPage& Render() { return PageOf<CRenderPropPage>(StylePage::Render); }

  CSceneObjectFactory factory;
  ScriptedPrompt prompt;
  PageHost host;
  CanvasLog canvas;
  HintLog hints;
  CStyleDoc styleDoc;
  CStylePageLoader loader;
  // These two are pointers because they may only be built once SetUp has filled the hooks, and
  // must be gone before TearDown clears them.
  std::unique_ptr<CTimelineDoc> doc;
  std::unique_ptr<CStyleView> view;
};

}  // namespace kesto::page_testing
