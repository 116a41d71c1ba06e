// The surface page: what it shows and enables for each kind of element, the edits it reports and how
// the properties view applies them, the texture sources, the update and embed flags and the model
// commands, on real model, image and character-shaped elements.
#include "properties/tests/PageFixture.h"

#include <array>
#include <functional>
#include <optional>
#include <cmath>

#include "document/SceneListDlg.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "media/MoviePrimitive.h"
#include "media/ui/MovieDialog.h"
#include "platform/Archive.h"
#include "properties/ColorDlg.h"
#include "properties/ColorReturns.h"
#include "properties/SurfaceDeconstruct.h"
#include "properties/SurfacePageData.h"
#include "properties/ui/SurfacePageHost.h"

namespace kesto::page_testing {
namespace {

// The program side of the page, scripted.
class ScriptedSurfaceHost : public ISurfacePageHost {
public:
  // Counted so that a test can show that the page asks once and then reuses the answer.
  int32_t MaxTextureUnits() override {
    ++unitQueries;
    return units;
  }
  double MaxLodBias() override {
    ++lodQueries;
    return 4.0;
  }
  void RedrawCanvas() override { ++redraws; }
  int32_t CanvasFrame() override { return frame; }
  // An empty answer means the user cancelled. The file offered as the current one is recorded in
  // either case.
  bool ChooseImageFile(const std::string& current, std::string* chosen) override {
    offered = current;
    if (imageAnswer.empty()) return false;
    *chosen = imageAnswer;
    return true;
  }
  // What the dialog was opened with is copied first, because an accepted dialog overwrites the
  // same fields. An empty answer cancels and leaves the dialog untouched.
  bool RunMovieDialog(CMovieDialog& dialog) override {
    movieShown = dialog.MoviePath;
    shownPlayToEnd = dialog.PlayToEnd;
    if (movieAnswer.empty()) return false;
    dialog.MoviePath = movieAnswer;
    dialog.PlayToEnd = playToEnd;
    return true;
  }
  // Takes the first choice. An empty list counts as cancelled, so nothing is chosen from it.
  bool RunSceneList(CSceneListDlg& dialog) override {
    listed = dialog.choices;
    if (dialog.choices.empty()) return false;
    dialog.chosen = dialog.choices.front();
    return true;
  }
  // The movie element's link fields are the program's own code.
  bool TransferMovieDBLink(CPrimitive* movie, SurfaceDBLink& link, bool store) override {
    // Goes to the program's real host, so the link tests read and write the movie element's actual
    // fields.
    return ProgramSurfacePageHost().TransferMovieDBLink(movie, link, store);
  }
  bool TransferMovieUpdateSwitches(CPrimitive* movie, bool& zlt, bool& external, bool store) override {
    return ProgramSurfacePageHost().TransferMovieUpdateSwitches(movie, zlt, external, store);
  }
  // Records the link it was opened with even when cancelled, which lets a test read back what the
  // page would show.
  bool RunDBLinkDialog(SurfaceDBLink& shown) override {
    linkShown = shown;
    if (!linkAnswer) return false;
    shown = *linkAnswer;
    return true;
  }
  void OpenColourDialog(CSurfacePropPage&, int32_t target) override { colourTargets.push_back(target); }
  std::unique_ptr<IModelMovie> CreateMovie(CPrimitive*, const MovieTextureSettings& settings) override;

  int32_t units = 4;
  int32_t frame = 0;
  int unitQueries = 0, lodQueries = 0, redraws = 0;
  std::string imageAnswer, offered;
  std::string movieAnswer, movieShown;
  bool playToEnd = false, shownPlayToEnd = false;
  std::vector<std::string> listed;
  SurfaceDBLink linkShown;
  std::optional<SurfaceDBLink> linkAnswer;
  std::vector<int32_t> colourTargets;
};

// Keeps the settings it was created with and returns them on request. That is how the page can
// open the movie dialog a second time with the earlier choices.
class RecordedMovie : public IModelMovie {
public:
  explicit RecordedMovie(MovieTextureSettings s) : settings(std::move(s)) {}
  void Serialize(Archive&) override {}
  bool Open() override { return true; }
  void AdvanceFrame() override {}
  bool GetSettings(ModelMovieSettings* out) const override {
    *out = settings;
    return true;
  }
  MovieTextureSettings settings;
};

// Defined after RecordedMovie because make_unique needs the complete type.
std::unique_ptr<IModelMovie> ScriptedSurfaceHost::CreateMovie(CPrimitive*, const MovieTextureSettings& settings) {
  return std::make_unique<RecordedMovie>(settings);
}


// A square of two triangles, each its own group with its own surface unit; the first unit has two
// texture layers.
ModelPtr TwoGroupModel() {
  // The name ends up as the model's file name, but the geometry below is built in memory.
  ModelPtr m = NewModel("box.obj");
  m->numvertices = 4;
  // Four vertices take fifteen numbers because the indices start at 1: the first three zeros are
  // slot 0, which no triangle uses.
  m->vertices = {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  m->numtriangles = 2;
  m->triangles.resize(2);
  m->triangles[0].vindices[0] = 1, m->triangles[0].vindices[1] = 2, m->triangles[0].vindices[2] = 3;
  // Shares the edge from vertex 1 to vertex 3 with the first triangle, so together they cover the
  // unit square.
  m->triangles[1].vindices[0] = 1, m->triangles[1].vindices[1] = 3, m->triangles[1].vindices[2] = 4;
  const char* names[] = {"front", "back"};
  for (int g = 0; g < 2; ++g) {
    auto layer = std::make_unique<SurfaceLayer>();
    layer->name = std::string(names[g]) + "Mat";
    m->materials.push_back(std::move(layer));
    auto group = std::make_unique<ModelGroup>();
    group->name = names[g];
    // Group and material use the same index, so surface g of a test is always "front" for 0 and
    // "back" for 1.
    group->material = g;
    group->numtriangles = 1;
    group->triangles = {g};
    m->groups.push_back(std::move(group));
  }
  // The folder is there on purpose: the unit list must show only "wood.png" while the button keeps
  // the full path.
  m->materials[0]->textureFile = "C:\\maps\\wood.png";
  m->materials[0]->textureKind = 1;
  // The layers of a material form a chain in which next owns the following layer and prev only
  // points back.
  auto second = std::make_unique<SurfaceLayer>();
  second->prev = m->materials[0].get();
  m->materials[0]->next = std::move(second);
  // Must agree with the chains built above: two layers on the first material, one on the second.
  m->layerCounts = {2, 1};
  return m;
}

// Adds the scripted host to the common page fixture and makes sure that the surface page has its
// window before a test touches it.
class SurfacePropPageTest : public PageFixture {
protected:
  void SetUp() override {
    PageFixture::SetUp();
    // Set before the window is created, so that whatever the page asks while it is being built
    // already reaches the scripted host.
    SetSurfacePageHost(&surfaceHost);
    Page().CreateWindow();
  }
  void TearDown() override {
    // The page code holds a plain pointer to a member of this fixture, so it is cleared before the
    // fixture goes.
    SetSurfacePageHost(nullptr);
    PageFixture::TearDown();
  }
  CSurfacePropPage& Page() { return PageOf<CSurfacePropPage>(StylePage::Surface); }
  // Selecting alone is not enough: the page loads its controls when the hint arrives, so the views
  // are told as well.
  void Show(CNode* node) {
    Select(node);
    doc->NotifyViews(nullptr, kHintSelectNode, node);
  }
  C3DObjectPrimitive* NewModelElement() {
    auto* model = new CWavefrontPrimitive();
    model->TakeModel(TwoGroupModel());
    return model;
  }
  std::vector<std::string> Asked() {
    std::vector<std::string> texts;
    for (const auto& q : prompt.Asked()) texts.push_back(q.text);
    return texts;
  }
  ScriptedSurfaceHost surfaceHost;
};

// ---- loading per role ----

TEST_F(SurfacePropPageTest, EachKindOfElementShowsAndEnablesWhatItHas) {
  struct Case {
    const char* what;
    std::function<CPrimitive*()> make;
    SurfaceRole role;
    bool specular, diffuse;
    const char* diffuseLabel;
    bool unitList, sourceList, textureButton, detail, smoothing, deconstruct, alphaSpin;
    size_t surfaces;
  };
  // The surfaces column counts list entries, so the model of two groups has three: "All" and one
  // per group. Only the model has smoothing and deconstruct; flat elements have no specular colour
  // and call the diffuse one "Color : ".
  const Case cases[] = {
      {"a 3D model of two groups", [this] { return NewModelElement(); }, SurfaceRole::Model3D, true, true, "Diffuse : ",
       true, true, true, true, true, true, true, 3},
      {"a 3D character", [] { return new TestElement(TypeCharacter3D, Kind2DCharacter, 3); }, SurfaceRole::Character,
       true, true, "Diffuse : ", true, true, true, false, false, false, true, 0},
      {"a 2D image", [] { return new C2DObjectPrimitive(); }, SurfaceRole::Image2D, false, true, "Color : ", false,
       false, true, true, false, false, true, 1},
      {"a text window", [] { return new TestElement(TypeWindow2D, KindTextWindow, 1); }, SurfaceRole::TextWindow,
       false, true, "Color : ", false, false, false, false, false, false, true, 1},
  };
  for (const Case& c : cases) {
    // Each element joins the same scene, so every case also checks that the page drops the state
    // left by the element before it.
    CNode* node = Add(c.what, c.make());
    Show(node);
    CSurfacePropPage& page = Page();
    EXPECT_EQ(page.Role(), c.role) << c.what;
    EXPECT_EQ(page.IsVisible(kSurfSpecularButton), c.specular) << c.what;
    EXPECT_EQ(page.IsVisible(kSurfDiffuseButton), c.diffuse) << c.what;
    EXPECT_EQ(page.diffuseLabel, c.diffuseLabel) << c.what;
    EXPECT_EQ(page.IsEnabled(kSurfUnitList), c.unitList) << c.what;
    EXPECT_EQ(page.IsEnabled(kSurfSourceList), c.sourceList) << c.what;
    EXPECT_EQ(page.IsEnabled(kSurfTextureButton), c.textureButton) << c.what;
    EXPECT_EQ(page.IsEnabled(kSurfXOffsetSpin), c.detail) << c.what;
    EXPECT_EQ(page.IsEnabled(kSurfSmoothingSpin), c.smoothing) << c.what;
    EXPECT_EQ(page.IsEnabled(kSurfDeconstruct), c.deconstruct) << c.what;
    EXPECT_EQ(page.IsEnabled(kSurfAlphaSpin), c.alphaSpin) << c.what << ": the material alpha stays usable";
    EXPECT_EQ(page.surfaceEntries.size(), c.surfaces) << c.what;
    EXPECT_EQ(page.sourceEntries.size(), 4u) << c.what << ": \"Color/Ramp\" is never offered once shown";
  }
}

TEST_F(SurfacePropPageTest, AModelShowsItsSurfacesLayersAndTriangleCount) {
  CNode* node = Add("box", NewModelElement());
  Show(node);
  CSurfacePropPage& page = Page();
  ASSERT_EQ(page.surfaceEntries.size(), 3u);
  EXPECT_EQ(page.surfaceEntries[0], "All");
  EXPECT_EQ(page.surfaceEntries[1], "front : frontMat");
  EXPECT_EQ(page.triangleLabel, "2");
  EXPECT_EQ(page.sizeLabel, CSurfacePropPage::FormatSize(node->GetPrimitive()->GetMemorySize()));
  // Entry 1 of the list is the first group, since entry 0 stands for all surfaces.
  page.OnSurfaceList(1);
  EXPECT_EQ(page.currentSurface, 1);
  // Two layers on four units: entries 0 to 2, the file without its folder first.
  ASSERT_EQ(page.unitEntries.size(), 3u);
  EXPECT_EQ(page.unitEntries[0], "wood.png");
  EXPECT_EQ(page.unitEntries[1], "Texture 2");
  EXPECT_EQ(page.textureButton.file, "C:\\maps\\wood.png");
  EXPECT_EQ(surfaceHost.unitQueries, 1) << "the unit count is read once";
  page.OnSurfaceList(2);
  EXPECT_EQ(surfaceHost.unitQueries, 1);
  // Starts at a value no group has, so a group reported later must really have been written.
  int32_t group = 9;
  EXPECT_FALSE(CSurfacePropPage::HighlightedSurface(node->GetPrimitive(), &group));
  page.OnCheck(kSurfHighlightSelection, true);
  ASSERT_TRUE(CSurfacePropPage::HighlightedSurface(node->GetPrimitive(), &group)) << "the canvas hears the highlight";
  // Surface 2 is still selected, and the group is one less than the surface because of the "All"
  // entry.
  EXPECT_EQ(group, 1);
  EXPECT_EQ(surfaceHost.lodQueries, 1);
  EXPECT_DOUBLE_EQ(page.BlurMaximum(), 250.0);
}

TEST_F(SurfacePropPageTest, ATextureUnitOutsideTheListIsClamped) {
  // Two units cut the list short: two layers would give three entries, but only 0 and 1 remain.
  surfaceHost.units = 2;
  CNode* node = Add("box", NewModelElement());
  Show(node);
  CSurfacePropPage& page = Page();
  page.OnSurfaceList(1);
  ASSERT_EQ(page.unitEntries.size(), 2u);
  page.OnUnitList(2);
  EXPECT_EQ(page.textureUnit, 1) << "unit 2 of two units selects the last entry";
  EXPECT_EQ(page.unitSelection, 1);
  // Writes the field directly, past the list handler, to show that loading the controls brings the
  // value back into range by itself.
  page.textureUnit = -3;
  page.UpdateData(false);
  EXPECT_EQ(page.textureUnit, 0);
  // A surface beyond the element's is surface 0.
  page.currentSurface = 9;
  page.UpdateData(false);
  EXPECT_EQ(page.currentSurface, 0);
}

TEST_F(SurfacePropPageTest, AGroupThatIsNot3DHidesTheColourAndDisablesTheTexture) {
  // The group's own kind says 3D object, yet it has no colour or texture to offer, so the kind
  // mask alone cannot decide what is shown.
  CNode* group = Add("group", new TestElement(TypeGroup, Kind3DObject, 1));
  Add("child", new TestElement(TypeWindow2D, KindTextWindow, 1), group);
  Show(group);
  CSurfacePropPage& page = Page();
  EXPECT_FALSE(page.IsVisible(kSurfDiffuseButton));
  for (int32_t id : {kSurfSourceList, kSurfTextureButton, kSurfModeList, kSurfXScaleSpin, kSurfWrap})
    EXPECT_FALSE(page.IsEnabled(id)) << id;
}

// ---- change codes ----

TEST_F(SurfacePropPageTest, EveryControlReachesTheElementAsOneUndoStep) {
  auto* model = NewModelElement();
  CNode* node = Add("box", model);
  Show(node);
  CSurfacePropPage& page = Page();
  page.OnSurfaceList(1);
  struct Case {
    const char* what;
    std::function<void()> edit;
    int32_t attribute;
    double expected;
    bool undo;
  };
  // The alpha controls show opacity while the element stores transparency: 40.7 loses its fraction
  // to 40 and is stored as 100 - 40 = 60, and a texture alpha of 30 becomes 70. Rotation drops its
  // fraction as well, 37.8 to 37, while offset and scale keep theirs. The reset returns the stored
  // texture transparency to 0.
  const Case cases[] = {
      {"material alpha 40", [&] { page.OnAlphaSpin(40.7); }, 5, 60.0, true},
      {"shininess slider", [&] { page.OnShininessSlider(77); }, 4, 77.0, true},
      {"X offset", [&] { page.OnSpin(kSurfXOffsetSpin, 0.5); }, 18, 0.5, true},
      {"Y scale", [&] { page.OnSpin(kSurfYScaleSpin, 2.5); }, 17, 2.5, true},
      {"rotation 37.8", [&] { page.OnSpin(kSurfRotateSpin, 37.8); }, 20, 37.0, true},
      {"texture alpha 30", [&] { page.OnSpin(kSurfTexAlphaSpin, 30.0); }, 6, 70.0, true},
      {"texture alpha reset", [&] { page.OnReset(kSurfTexAlphaReset); }, 6, 0.0, true},
  };
  for (const Case& c : cases) {
    // Taken anew for each row, so that every edit has to add exactly one step of its own.
    const size_t undos = UndoCount();
    c.edit();
    // No expected value is negative, so a read that wrote nothing would show.
    double value = -1.0;
    ASSERT_TRUE(model->GetDoubleValue(c.attribute, 1, &value, 0)) << c.what;
    EXPECT_NEAR(value, c.expected, 1e-5) << c.what;
    EXPECT_EQ(UndoCount(), undos + (c.undo ? 1u : 0u)) << c.what;
  }
  page.OnModeList(2);
  int32_t mode = -1;
  ASSERT_TRUE(model->GetIntValue(9, 1, &mode, 0));
  EXPECT_EQ(mode, 2);
  EXPECT_TRUE(page.IsEnabled(kSurfTexAlphaSpin)) << "\"Fade\" enables the texture alpha at once";
  // Leaving "Fade" locks the texture alpha again at once, without a new selection.
  page.OnModeList(0);
  EXPECT_FALSE(page.IsEnabled(kSurfTexAlphaSpin));
  page.OnMappingList(1);
  int32_t wrap = 0;
  ASSERT_TRUE(model->GetIntValue(41, 1, &wrap, 0));
  EXPECT_EQ(wrap, GL_MIRRORED_REPEAT);
  // Undo takes the mapping back, then the mode; the material alpha comes back last of all.
  ASSERT_TRUE(doc->GetUndoList()->Undo());
  ASSERT_TRUE(model->GetIntValue(41, 1, &wrap, 0));
  EXPECT_EQ(wrap, GL_REPEAT);
  while (doc->GetUndoList()->CanUndo()) doc->GetUndoList()->Undo();
  double transparency = 0.0;
  // With all steps undone the surface is opaque again, as the fresh model was.
  ASSERT_TRUE(model->GetDoubleValue(5, 1, &transparency, 0));
  EXPECT_NEAR(transparency, 0.0, 1e-5);
}

// The colour dialog's returns as the program's main window forwards them to the surface preview.
class PreviewReturnHost : public IColorReturnHost {
public:
  explicit PreviewReturnHost(CColorDlg& dialog) : m_dialog(dialog) {}
  // No colour target of its own is reported, so a returned colour can only go to the surface page
  // through SurfacePageColour and SetSurfaceColour.
  int ColourTarget() const override { return -1; }
  void NotifyStyleViews(uint32_t, const void*) override {}
  // The kind is worked out from the dialog's present target and mode on each call, so changing
  // either one while the dialog is open takes effect at once.
  int SurfacePageColour() const override { return SurfaceColourPreviewKind(m_dialog.pPreviewTarget, m_dialog.bSolidMode); }
  void SetSurfaceColour(int, COLORREF colour, bool force) override {
    PreviewSurfaceColour(m_dialog.pPreviewTarget, colour, force);
  }
  void SetCanvasBackground(COLORREF) override {}
  bool CanvasChecker() const override { return false; }
  void SetCanvasChecker(bool) override {}
  void HidePaletteDialog() override {}

private:
  CColorDlg& m_dialog;
};

TEST_F(SurfacePropPageTest, TheColourDialogPreviewsTheSurfaceColourAndOkIsOneUndoStepFromTheOldColour) {
  auto* model = NewModelElement();
  CNode* node = Add("box", model);
  Show(node);
  CSurfacePropPage& page = Page();
  page.OnSurfaceList(1);
  // Attribute 10 is the diffuse colour. It is read before anything is previewed and is the value
  // that Cancel, the end of the preview and undo must each restore.
  double before = -1.0;
  ASSERT_TRUE(model->GetDoubleValue(10, 1, &before, 0));
  // The element returns the colour as a double, so it is turned back into an integer before it is
  // compared with an RGB value.
  auto diffuse = [&] {
    double value = -1.0;
    EXPECT_TRUE(model->GetDoubleValue(10, 1, &value, 0));
    return uint32_t(value);
  };
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
  CColorDlg dialog;
  PreviewReturnHost host(dialog);
  ColorReturns returns(dialog, host);
  // Repeats the steps of opening the dialog on a colour button. The dialog gets its colour and
  // target before the preview begins, so the element still has its old colour when the preview
  // starts.
  auto open = [&](int32_t button) {
    page.OnColourButton(button);
    dialog.bSolidMode = true;
    dialog.SetColor(page.Current()->diffuse, true);
    dialog.pPreviewTarget = page.element;
    BeginSurfaceColourPreview(page);
  };

  // Each change shows on the element; a forced preview and a ramp edit leave it; Cancel takes it back.
  open(kSurfDiffuseButton);
  EXPECT_EQ(host.SurfacePageColour(), 1);
  const size_t undos = UndoCount();
  dialog.SetColor(red, false);
  returns.PreviewColor(false);
  EXPECT_EQ(diffuse(), red);
  dialog.SetColor(blue, false);
  // The forced preview is ignored, so the element keeps the red of the last ordinary one although
  // the dialog already holds blue.
  returns.PreviewColor(true);
  EXPECT_EQ(diffuse(), red);
  // A ramp being edited is no solid colour, so the kind drops to 0 and there is nothing to preview
  // until the mode is switched back.
  dialog.bSolidMode = false;
  EXPECT_EQ(host.SurfacePageColour(), 0);
  dialog.bSolidMode = true;
  returns.OnCancel();
  EXPECT_EQ(diffuse(), uint32_t(before));
  // Previews write to the element but leave no undo step, and Cancel adds none either.
  EXPECT_EQ(UndoCount(), undos);

  // OK: the element gets its old colour back first, then the edit sets the new one as one undo step.
  open(kSurfDiffuseButton);
  dialog.SetColor(blue, false);
  returns.PreviewColor(false);
  EXPECT_EQ(diffuse(), blue);
  // Puts the old colour back before the edit is made. Without this the undo step would record the
  // previewed blue as the earlier value, and undo would change nothing.
  EndSurfaceColourPreview();
  EXPECT_EQ(diffuse(), uint32_t(before));
  // Record 1 belongs to the surface selected above, and 10 is the attribute number used in the
  // reads. This is the one step that undo takes back.
  page.records[1].diffuse = blue;
  page.Edit(10);
  EXPECT_EQ(diffuse(), blue);
  EXPECT_EQ(UndoCount(), undos + 1);
  ASSERT_TRUE(doc->GetUndoList()->Undo());
  EXPECT_EQ(diffuse(), uint32_t(before));
  // Another element as the dialog's target is not previewed.
  open(kSurfSpecularButton);
  // 2 is the specular colour, 1 was the diffuse one. Without a target element the kind is 0.
  EXPECT_EQ(host.SurfacePageColour(), 2);
  dialog.pPreviewTarget = nullptr;
  EXPECT_EQ(host.SurfacePageColour(), 0);
  EndSurfaceColourPreview();
}

TEST_F(SurfacePropPageTest, AnImagesXOffsetIsStoredWithTheOppositeSign) {
  auto* image = new C2DObjectPrimitive();
  CNode* node = Add("picture", image);
  Show(node);
  CSurfacePropPage& page = Page();
  std::vector<LPARAM> codes;
  // The sink receives the change codes the page reports, so the test can look at the code and the
  // record behind it.
  page.SetEditSink([&](LPARAM code) { codes.push_back(code); });
  page.OnSpin(kSurfXOffsetSpin, 0.5);
  ASSERT_EQ(codes.size(), 1u);
  // The high word is the attribute, 18 for the X offset; the low word is 0 here.
  EXPECT_EQ(codes[0], LPARAM((18u << 16) | 0u));
  // The sign is turned when the record is filled and turned back for display: 0.5 typed is -0.5
  // stored and 0.5 shown.
  EXPECT_DOUBLE_EQ(page.records[0].xOffset, -0.5);
  EXPECT_DOUBLE_EQ(page.ShownXOffset(), 0.5);
}

// An image that keeps its packed filters itself (the program keeps them in the element's properties).
class FilteredImage : public C2DObjectPrimitive {
public:
  int32_t GetTextureFilter() override { return packed; }
  void SetTextureFilter(int32_t value) override { packed = value; }
  int32_t packed = 0;
};

TEST_F(SurfacePropPageTest, AFilterChoiceIsWrittenIntoTheElementsPackedFilters) {
  auto* image = new FilteredImage;
  CNode* node = Add("picture", image);
  Show(node);
  CSurfacePropPage& page = Page();
  EXPECT_FALSE(page.IsEnabled(kSurfBlurSpin)) << "blur needs a mipmap filter";
  // All three choices share one packed integer. Each must replace only its own part, or the checks
  // below would find an earlier choice lost.
  page.OnFilterList(kSurfMinifyList, GL_LINEAR_MIPMAP_LINEAR);
  page.OnFilterList(kSurfAnisotropyList, 8);
  page.OnFilterList(kSurfMagnifyList, GL_NEAREST);
  CTexFilter filter(uint32_t(image->packed));
  EXPECT_EQ(filter.GetMinFilter(0), GLenum(GL_LINEAR_MIPMAP_LINEAR));
  EXPECT_EQ(filter.GetMagFilter(0), GLenum(GL_NEAREST));
  EXPECT_FLOAT_EQ(filter.GetAnisotropy(0), 8.0f);
  EXPECT_GT(surfaceHost.redraws, 0);
  // Loads the page again from the element, which shows that the packed value can be read back into
  // the lists and is not only remembered by the page.
  Show(node);
  EXPECT_EQ(page.minFilter, GLenum(GL_LINEAR_MIPMAP_LINEAR)) << "the lists show the element's filters again";
  EXPECT_EQ(page.anisotropy, 8);
  EXPECT_TRUE(page.IsEnabled(kSurfBlurSpin)) << "an image with a mipmap filter may blur";
}

TEST_F(SurfacePropPageTest, TheSizeLabelCountsInBytesKilobytesAndMegabytes) {
  EXPECT_EQ(CSurfacePropPage::FormatSize(824), "824.00 Bytes");
  // Units are steps of 1000, not 1024: 3256 / 1000 = 3.256, shown as 3.26.
  EXPECT_EQ(CSurfacePropPage::FormatSize(3256), "3.26 KB");
  EXPECT_EQ(CSurfacePropPage::FormatSize(2500000), "2.50 MB");
  // Exactly 1000 still counts as bytes; kilobytes begin above it.
  EXPECT_EQ(CSurfacePropPage::FormatSize(1000), "1000.00 Bytes");
}

// ---- sources ----

TEST_F(SurfacePropPageTest, AnImageChosenOnSurfaceZeroBecomesTheTextureOfEverySurface) {
  auto* model = NewModelElement();
  CNode* node = Add("box", model);
  Show(node);
  CSurfacePropPage& page = Page();
  // Surface 0 means all, so a single choice has to reach the first layer of both groups.
  page.OnSurfaceList(0);
  surfaceHost.imageAnswer = "/tmp/kesto-surface/grid.png";
  page.OnTextureButtonClicked();  // "None" shown: the button opens the image chooser
  for (int32_t g = 0; g < 2; ++g) {
    SurfaceLayer* layer = model->GetLayer(g, 0);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->textureFile, surfaceHost.imageAnswer) << g;
  }
  EXPECT_EQ(page.sourceChoice, 1);
  // Clearing removes the source of the surface's unit.
  page.OnSurfaceList(2);
  page.OnSourceList(0);
  SurfaceLayer* back = model->GetLayer(1, 0);
  // A removed source may leave no layer, a layer without a file or a layer of kind 0; any of the
  // three counts as cleared.
  EXPECT_TRUE(back == nullptr || back->textureFile.empty() || back->textureKind == 0);
}

TEST_F(SurfacePropPageTest, AnImageForA2DImageReplacesItsPictureWithoutAChangeCode) {
  auto* image = new C2DObjectPrimitive();
  CNode* node = Add("picture", image);
  Show(node);
  CSurfacePropPage& page = Page();
  std::vector<LPARAM> codes;
  page.SetEditSink([&](LPARAM code) { codes.push_back(code); });
  // The file does not exist, so this also shows that a picture which cannot be read reports no
  // change.
  page.TextureButtonTakesFile("/nonexistent/never.png");
  EXPECT_TRUE(codes.empty());
}

TEST_F(SurfacePropPageTest, AMovieBecomesTheUnitsMovieAndIsShownAgainWhenReedited) {
  auto* model = NewModelElement();
  CNode* node = Add("box", model);
  Show(node);
  CSurfacePropPage& page = Page();
  page.OnSurfaceList(2);
  surfaceHost.movieAnswer = "/tmp/kesto-surface/clip.mov";
  surfaceHost.playToEnd = true;
  // Source entry 2 is the movie. Choosing it runs the dialog, which accepts the scripted file at
  // once.
  page.OnSourceList(2);
  // The movie object belongs to the model as a whole, while kind and file name are kept in the
  // layer of the chosen surface.
  ASSERT_NE(model->movie, nullptr);
  SurfaceLayer* layer = model->GetLayer(1, 0);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->textureKind, 2);
  EXPECT_EQ(layer->textureFile, surfaceHost.movieAnswer);
  surfaceHost.movieAnswer.clear();  // cancel the second time
  // Called directly, since the movie is already the source. The dialog must open on the movie's
  // own settings even though it is then cancelled.
  page.ChooseMovieTexture();
  EXPECT_EQ(surfaceHost.movieShown, "/tmp/kesto-surface/clip.mov");
  EXPECT_TRUE(surfaceHost.shownPlayToEnd) << "re-editing shows the movie's own \"Play to End\"";
  // Clearing goes by the source the page shows, so the movie has to be the current choice for its
  // object to be released.
  page.sourceChoice = 2;
  page.ClearTexture();
  EXPECT_EQ(model->movie, nullptr) << "clearing a movie source ends its movie manager";
}

// A movie read back with the message was made by the element's reader, not by the page: it still hands
// its settings to the movie dialog.
TEST_F(SurfacePropPageTest, AMovieReadWithTheMessageShowsItsSettingsWhenReedited) {
  // A different class from the one the scripted host creates, so the page can learn the file and
  // the "Play to End" setting only through GetSettings.
  struct ReadBackMovie : IModelMovie {
    void Serialize(Archive&) override {}
    bool Open() override { return true; }
    void AdvanceFrame() override {}
    bool GetSettings(ModelMovieSettings* out) const override {
      out->file = "/tmp/kesto-surface/reopened.mov";
      out->playToEnd = true;
      out->loop = false;
      return true;
    }
  };
  auto* model = NewModelElement();
  model->movie = std::make_unique<ReadBackMovie>();
  Show(Add("box", model));
  Page().OnSurfaceList(1);
  surfaceHost.movieAnswer.clear();  // cancel
  Page().ChooseMovieTexture();
  EXPECT_EQ(surfaceHost.movieShown, "/tmp/kesto-surface/reopened.mov");
  EXPECT_TRUE(surfaceHost.shownPlayToEnd);
  EXPECT_NE(model->movie, nullptr) << "a cancelled dialog keeps the movie";
}

TEST_F(SurfacePropPageTest, TwoDTextNeedsATextWindowInTheScene) {
  CNode* node = Add("box", NewModelElement());
  Show(node);
  // The scene holds only the model, so the list would be empty; the page says so and does not open
  // it.
  Page().OnSourceList(3);
  const auto asked = Asked();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), kNoObjectSourcesText);
  Add("caption", new TestElement(TypeWindow2D, KindTextWindow, 1));
  // Shows the model again after the text window was added, so that the page works on the box and
  // not on the new element.
  Show(node);
  Page().OnSurfaceList(1);
  Page().OnSourceList(3);
  // Only the text window is offered, not the model itself. The scripted host picks it, and its
  // name becomes the source name of the record for surface 1.
  ASSERT_EQ(surfaceHost.listed.size(), 1u);
  EXPECT_EQ(surfaceHost.listed[0], "caption");
  EXPECT_EQ(Page().records[1].sourceKind, 3);
  EXPECT_EQ(Page().records[1].sourceName, "caption");
}

TEST_F(SurfacePropPageTest, ARampIsNamedAfterTheNodeAndUnitAndCarriesItsAnchors) {
  CNode* node = Add("box", NewModelElement());
  Show(node);
  CSurfacePropPage& page = Page();
  page.OnSurfaceList(0);
  AnchorInformation ramp{};
  // All anchors get the same colour and are enabled, so the whole set can be compared at the end.
  for (Anchor& a : ramp.m_Anchors) a.m_Color = 0x00FF00, a.m_Enabled = 1;
  std::vector<LPARAM> codes;
  std::vector<SurfaceSettings> sent;
  // The records are copied while the code is being handled, which is when the view would read
  // them.
  page.SetEditSink([&](LPARAM code) {
    codes.push_back(code);
    sent = page.records;
  });
  // Action 4 only opens the colour dialog, on target 3. The ramp itself arrives later through
  // TextureButtonTakesRamp, as it would when the dialog returns.
  page.RunSourceAction(4);
  ASSERT_EQ(surfaceHost.colourTargets.size(), 1u);
  EXPECT_EQ(surfaceHost.colourTargets[0], 3);
  page.TextureButtonTakesRamp(ramp, dcPlain);
  ASSERT_EQ(codes.size(), 1u);
  // Attribute 13 is the source, sent once for surface 0 and not once per group.
  EXPECT_EQ(codes[0], LPARAM(13u << 16));
  ASSERT_EQ(sent.size(), 3u);
  for (const SurfaceSettings& r : sent) {
    EXPECT_EQ(r.sourceKind, 4);
    // The name is the node's name, "Ramp" and the unit counted from 1, so unit 0 gives "box Ramp
    // 1". All three records, "All" and both groups, carry it.
    EXPECT_EQ(r.sourceName, "box Ramp 1");
    EXPECT_TRUE(r.anchors == ramp);
  }
  // There is no action 7, so the page answers with a message and sends no code.
  page.RunSourceAction(7);
  EXPECT_EQ(Asked().back(), kInvalidSelectionText);
}

TEST_F(SurfacePropPageTest, LiveVideoIsNamedAfterTheInputAndShowsNoSourceEntry) {
  CNode* node = Add("box", NewModelElement());
  Show(node);
  CSurfacePropPage& page = Page();
  page.OnSurfaceList(1);
  std::vector<SurfaceSettings> sent;
  page.SetEditSink([&](LPARAM code) {
    // Keeps the records only for the source attribute, 13 in the high word, so other codes sent
    // along the way do not overwrite them.
    if ((code >> 16) == 13) sent = page.records;
  });
  page.TextureButtonTakesLiveVideo();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].sourceKind, 5);
  EXPECT_EQ(sent[1].sourceName, kLiveVideoSourceName);
}

// ---- database link, update and embed flags ----

TEST_F(SurfacePropPageTest, TheDatabaseLinkGoesToTheLayerOfTheSurfaceAndUnit) {
  auto* model = NewModelElement();
  CNode* node = Add("box", model);
  Show(node);
  CSurfacePropPage& page = Page();
  // Surface 2 and the first unit lead to layer 0 of group 1; the checks below look at group 0 too,
  // to see that nothing spilled over.
  page.OnSurfaceList(2);
  surfaceHost.linkAnswer = SurfaceDBLink{"assets", "stills", "path", 7, 1};
  page.OnDBLink();
  const SurfaceLayer* layer = model->GetLayer(1, 0);
  EXPECT_EQ(layer->auxTexts[0], "assets");
  EXPECT_EQ(layer->auxTexts[1], "stills");
  EXPECT_EQ(layer->auxTexts[2], "path");
  EXPECT_EQ(layer->auxInts[0], 7);
  EXPECT_EQ(model->GetLayer(0, 0)->auxTexts[0], "") << "the other surface keeps its link";
  // Without an answer the dialog counts as cancelled, but it still records what it was opened
  // with, and that must now be the stored link.
  surfaceHost.linkAnswer.reset();
  page.OnDBLink();
  EXPECT_EQ(surfaceHost.linkShown, (SurfaceDBLink{"assets", "stills", "path", 7, 1})) << "the dialog shows the link";
}

TEST_F(SurfacePropPageTest, AMoviesLinkIsTheMovieElementsOwnNotItsPictures) {
  auto* movie = new CMoviePrimitive();
  // The movie plays into a picture element that has link fields of its own, which is what makes a
  // mix-up possible. The owner pointer leads from the picture back to the movie.
  movie->ImageElement = std::make_unique<C2DObjectPrimitive>();
  movie->ImageElement->owner = movie;
  movie->LinkSource = "clips";
  movie->LinkRecord = 3;
  Show(Add("reel", movie));
  // The page holds the movie element or the picture it plays into; either way the link is the movie's.
  ASSERT_TRUE(Page().element == movie || Page().element == movie->ImageElement.get());
  surfaceHost.linkAnswer = SurfaceDBLink{"assets", "movies", "file", 9, 1};
  Page().OnDBLink();
  EXPECT_EQ(surfaceHost.linkShown.dataSource, "clips") << "the dialog opens on the movie's link";
  EXPECT_EQ(surfaceHost.linkShown.record, 3);
  EXPECT_EQ(movie->LinkSource, "assets");
  EXPECT_EQ(movie->LinkTable, "movies");
  EXPECT_EQ(movie->LinkField, "file");
  EXPECT_EQ(movie->LinkRecord, 9);
  EXPECT_EQ(movie->LinkSettings, 1);
  EXPECT_EQ(movie->ImageElement->dbDataSource, "") << "the picture's own fields stay untouched";
  // 1 is the record number a new picture starts with, so it shows that the link's 9 did not land
  // here.
  EXPECT_EQ(movie->ImageElement->dbRecordNumber, 1);
}

TEST_F(SurfacePropPageTest, TheUpdateFlagsStayConsistentInTheBoxesTheLayerAndTheElement) {
  auto* model = NewModelElement();
  CNode* node = Add("box", model);
  Show(node);
  CSurfacePropPage& page = Page();
  page.OnSurfaceList(2);
  page.OnCheck(kSurfExternalUpdate, true);
  EXPECT_TRUE(page.zltUpdate) << "external update implies Zlt update";
  // 0x180 covers two bits of the layer's marker, one for each flag, so this demands both. The
  // element's two fields repeat them as a summary.
  EXPECT_EQ(model->GetLayer(1, 0)->marker & 0x180u, 0x180u);
  EXPECT_EQ(model->externalUpdate, 1);
  EXPECT_EQ(model->remoteUpdate, 1);
  // The rule works backwards as well: external update cannot stay on without Zlt update, so
  // clearing the latter clears both bits and both summary fields.
  page.OnCheck(kSurfZltUpdate, false);
  EXPECT_FALSE(page.externalUpdate);
  EXPECT_EQ(model->GetLayer(1, 0)->marker & 0x180u, 0u);
  EXPECT_EQ(model->externalUpdate, 0);
  EXPECT_EQ(model->remoteUpdate, 0);
  // An image keeps the flags itself.
  auto* image = new C2DObjectPrimitive();
  Show(Add("picture", image));
  Page().OnCheck(kSurfExternalUpdate, true);
  EXPECT_EQ(image->externalUpdate, 1);
  EXPECT_EQ(image->remoteUpdate, 1);
}

TEST_F(SurfacePropPageTest, TheUpdateFlagsOfAModelSurviveASaveAndAReadOfItsRecord) {
  auto* model = NewModelElement();
  Show(Add("box", model));
  CSurfacePropPage& page = Page();
  page.OnSurfaceList(2);
  page.OnCheck(kSurfExternalUpdate, true);
  MemoryStream stream;
  {
    Archive ar(stream, Archive::store);
    model->Serialize(ar);
    ar.Flush();
  }
  auto* read = new CWavefrontPrimitive();
  {
    MemoryStream back(stream.Bytes());
    Archive ar(back, Archive::load);
    read->Serialize(ar);
  }
  EXPECT_EQ(read->GetLayer(1, 0)->marker & 0x180u, 0x180u);
  EXPECT_EQ(read->GetLayer(0, 0)->marker & 0x180u, 0u) << "the other surface stays unmarked";
  EXPECT_EQ(read->externalUpdate, 1) << "the summary flags come back from the layers";
  EXPECT_EQ(read->remoteUpdate, 1);
  // The read model goes through the page like any other element. Surface 2 must show both boxes
  // checked and surface 1 neither, so the flags are kept per surface and not per model.
  Show(Add("again", read));
  Page().OnSurfaceList(2);
  EXPECT_TRUE(Page().zltUpdate);
  EXPECT_TRUE(Page().externalUpdate);
  Page().OnSurfaceList(1);
  EXPECT_FALSE(Page().zltUpdate);
  EXPECT_FALSE(Page().externalUpdate);
}

// A movie's own switches come back with its record and show in the boxes again.
TEST_F(SurfacePropPageTest, TheUpdateFlagsOfAMovieSurviveItsRecord) {
  // Writes one element and reads the record into another of the same class. The flush comes before
  // the bytes are taken, or the end of the record could be missing.
  auto roundTrip = [](CPrimitive& from, CPrimitive& to) {
    MemoryStream stream;
    {
      Archive ar(stream, Archive::store);
      from.Serialize(ar);
      ar.Flush();
    }
    MemoryStream back(stream.Bytes());
    Archive ar(back, Archive::load);
    to.Serialize(ar);
  };
  auto* movie = new CMoviePrimitive();
  movie->ImageElement = std::make_unique<C2DObjectPrimitive>();
  movie->ImageElement->owner = movie;
  Show(Add("reel", movie));
  EXPECT_FALSE(Page().zltUpdate);
  // Zlt update alone leaves external update off; the link between the two boxes works only from
  // external to Zlt when switching on.
  Page().OnCheck(kSurfZltUpdate, true);
  EXPECT_EQ(movie->ZeltrinUpdate, 1) << "the boxes are the movie element's own switches";
  EXPECT_EQ(movie->ExternalUpdate, 0);
  Page().OnCheck(kSurfExternalUpdate, true);
  EXPECT_EQ(movie->ExternalUpdate, 1);
  auto* readMovie = new CMoviePrimitive();
  roundTrip(*movie, *readMovie);
  EXPECT_EQ(readMovie->ZeltrinUpdate, 1);
  EXPECT_EQ(readMovie->ExternalUpdate, 1);
  Show(Add("reel again", readMovie));
  EXPECT_TRUE(Page().zltUpdate);
  EXPECT_TRUE(Page().externalUpdate);
  // Done on the element that was read back, which shows that the boxes are tied to it and not to
  // the first movie.
  Page().OnCheck(kSurfZltUpdate, false);
  EXPECT_EQ(readMovie->ZeltrinUpdate, 0);
  EXPECT_EQ(readMovie->ExternalUpdate, 0) << "clearing Zlt update clears external update";
}

TEST_F(SurfacePropPageTest, TheEmbedFlagsReachTheElementAndSurviveItsRecord) {
  auto* model = NewModelElement();
  CNode* node = Add("box", model);
  Show(node);
  // Each flag is set to the opposite of the other, so swapped flags would be noticed.
  Page().OnCheck(kSurfEmbedTextures, true);
  Page().OnCheck(kSurfEmbedGeometry, false);
  EXPECT_EQ(model->embedTextures, 1);
  EXPECT_EQ(model->embedGeometry, 0);
  auto* image = new C2DObjectPrimitive();
  Show(Add("picture", image));
  Page().OnCheck(kSurfEmbedTextures, false);
  EXPECT_EQ(image->embedImageData, 0);
  // The model's record keeps the texture flag (its geometry flag stays on while the model has no file).
  MemoryStream stream;
  {
    Archive ar(stream, Archive::store);
    model->Serialize(ar);
    ar.Flush();
  }
  CWavefrontPrimitive read;
  MemoryStream back(stream.Bytes());
  Archive ar(back, Archive::load);
  read.Serialize(ar);
  EXPECT_EQ(read.embedTextures, 1);
  // Both groups came back, so the geometry was in the record although its flag had been cleared
  // above.
  EXPECT_EQ(read.GetPartCount(), 2);
}

// ---- model commands ----

TEST_F(SurfacePropPageTest, StripifyWithoutAVertexBufferRefuses) {
  // The test model never got a vertex buffer, so the command stops with a message that names the
  // node.
  CNode* node = Add("box", NewModelElement());
  Show(node);
  Page().OnStripify();
  ASSERT_FALSE(Asked().empty());
  EXPECT_EQ(Asked().back(), "Vertex Buffer Object for box not found! \nA VBO is needed to process triangle strips");
  // An image has no triangles to work on: both commands refuse with the same text, whatever
  // buttons the page shows.
  Show(Add("picture", new C2DObjectPrimitive()));
  Page().OnSmoothingUpdate();
  EXPECT_EQ(Asked().back(), kOnly3DObjectsText);
  Page().OnDeconstruct();
  EXPECT_EQ(Asked().back(), kOnly3DObjectsText);
}

TEST_F(SurfacePropPageTest, DeconstructSplitsTheModelIntoItsGroupsAndOneUndoBringsItBack) {
  auto* model = NewModelElement();
  CNode* node = Add("box", model);
  // The two keys give the Z position and centre different values, so the split has to treat each
  // of them correctly.
  node->SetKey(ZPosition, 0, 3.0, ModeDefault, true);
  node->SetKey(ZCenter, 0, 1.5, ModeDefault, true);
  Show(node);
  const size_t undos = UndoCount();
  Page().OnDeconstruct();
  EXPECT_EQ(UndoCount(), undos + 1);
  EXPECT_FALSE(Scene().ContainsNode(node)) << "the model node leaves the scene";
  // The command does not return the new group, so it is searched for by the model's name and its
  // two children, one for each group of the model.
  CNode* group = nullptr;
  for (CNode* n = Scene().GetNextNode(nullptr); n != nullptr; n = Scene().GetNextNode(n))
    if (n->GetName() == "box" && n->GetChildCount() == 2) group = n;
  ASSERT_NE(group, nullptr);
  std::vector<std::string> names;
  for (CNode* child = group->GetNextChild(nullptr); child != nullptr; child = group->GetNextChild(child)) {
    names.push_back(child->GetName());
    auto* part = dynamic_cast<C3DObjectPrimitive*>(child->GetPrimitive());
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetType(), TypeWavefront);
    EXPECT_EQ(part->GetPartCount(), 1);
    EXPECT_EQ(part->GetModel()->numtriangles, 1);
  }
  // The children keep the order of the model's groups and take their names.
  EXPECT_EQ(names, (std::vector<std::string>{"front", "back"}));
  // The position grows by 2 and the centre shrinks by 2: 3 + 1.5 and 5 - 0.5 are both 4.5, so
  // their sum does not change.
  EXPECT_DOUBLE_EQ(Value(group, ZPosition), 5.0);
  EXPECT_DOUBLE_EQ(Value(group, ZCenter), -0.5);
  ASSERT_TRUE(doc->GetUndoList()->Undo());
  EXPECT_TRUE(Scene().ContainsNode(node)) << "one undo brings the whole model back";
  EXPECT_FALSE(Scene().ContainsNode(group));
  // Undo brings back the same node with the same primitive, not a copy, so pointers held from
  // before are valid again.
  EXPECT_EQ(node->GetPrimitive(), model);
  // Redo uses the group node made the first time, so the undo step has to keep whichever side is
  // out of the scene alive.
  ASSERT_TRUE(doc->GetUndoList()->Redo());
  EXPECT_FALSE(Scene().ContainsNode(node));
  EXPECT_TRUE(Scene().ContainsNode(group));
}

}  // namespace
}  // namespace kesto::page_testing
