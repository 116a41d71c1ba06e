// The particle settings dialog over a particle system on a headless context: keying only the first
// changed setting, Decay and Count never keyed, nothing before the first key, the Source field; its
// window under the offscreen platform; the program's own particle picture; the automatic light colour.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "GLResourceTestSupport.h"
#include "gl_resources/effects/ObjectEffects.h"
#include "gl_resources/effects/ParticlePicture.h"
#include "gl_resources/effects/ParticleSystem.h"
#include "gl_resources/effects/ParticleSystemConfigDlg.h"
#include "gl_resources/effects/ui/ObjectEffectDialogs.h"
#include "gl_resources/effects/ui/ParticleSystemConfigDlgWidget.h"
#include "platform/Prompt.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/Primitive.h"
#include "scene/SceneObjectFactory.h"
#include "scene/tests/SceneFakes.h"
#include "widgets/FillButton.h"

namespace {

using kesto::CNode;
using kesto::gl::CParticleSystem;
using Dlg = kesto::gl::CParticleSystemConfigDlg;

// Marks a field that a key leaves alone. A key made for one setting holds this value in its other
// numeric fields.
constexpr float kUnset = -999.0f;

// An element whose current frame is a plain member, so a test moves through time by assigning it.
// Its bounds are a flat box 0.2 wide and high around the origin.
class DialogEmitter : public kesto::CPrimitive {
public:
  DialogEmitter() {
    const float bounds[6] = {-0.1f, 0.1f, -0.1f, 0.1f, 0.0f, 0.0f};
    std::copy(bounds, bounds + 6, localBounds);
  }
  int32_t GetCurrentFrame() override { return frame; }
  int32_t GetCurrentField() override { return 0; }
  int32_t frame = 0;
};

// A light element that carries particles.
class ParticleLight : public DialogEmitter, public kesto::ILightElement {
public:
  // Index and kind are fixed answers. What matters to these tests is that the element implements
  // the light interface, since the dialog and the automatic colour both depend on that.
  int32_t GetLightIndex() const override { return 1; }
  int32_t GetLightKind() const override { return 2; }
  void SetLightOff(bool) override {}
  void SwitchOff() override {}
  bool IsValidLight() const override { return true; }
};

// One application for the whole test program (another test file may have made it already).
void ParticleDialogApp() {
  if (QApplication::instance()) return;
  // QApplication keeps referring to argc and argv for as long as it lives, so they must be static
  // and not locals of this function.
  static int argc = 1;
  static char name[] = "particle-dialog-test";
  static char* argv[] = {name, nullptr};
  // Qt picks its platform plugin while the application is constructed, so the variable has to be
  // set before that.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  new QApplication(argc, argv);
}

// Each test calls Make for an element, a node and a keyed particle system, then drives a dialog
// over it by setting emitter->frame, filling the fields, changing some and applying. The node
// holds the whole chain: releasing it ends the life of the system too, so dialogs must not be used
// after that.
class ParticleDialogTest : public kesto::testing::HostDeviceTest {
protected:
  void SetUp() override {
    HostDeviceTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
    // checked here to stop the rest.
    if (HasFatalFailure()) return;
    kesto::SetPrompt(&prompt);
    // The process id keeps test programs running at the same time out of each other's folder.
    folder = std::filesystem::temp_directory_path() / ("kesto-particle-dialog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // Released before the base class takes the device down. A test that releases the node itself
    // must set the pointer to null or fill it again through Make, or it would be released twice.
    if (node) CNode::Release(node);
    std::filesystem::remove_all(folder);
    kesto::SetPrompt(nullptr);
    HostDeviceTest::TearDown();
  }
  // A system of the preset on a node keyed over frames 0-99, its first key at `firstKey`.
  CParticleSystem* Make(DialogEmitter* element, int32_t preset, int32_t firstKey, kesto::INodeScene* scene = nullptr) {
    emitter = element;
    node = new CNode(element, scene, true);
    node->SetScene(scene);
    node->AddRef();
    // All three scales get a key at frame 0; the single extra key at 99 is enough to stretch the
    // node's range over frames 0 to 99.
    for (int32_t p : {kesto::XScale, kesto::YScale, kesto::ZScale}) node->SetKey(p, 0, 1.0, kesto::ModeLinear, true);
    node->SetKey(kesto::XScale, 99, 1.0, kesto::ModeLinear, true);
    auto config = std::make_unique<kesto::gl::ParticleConfig>(kesto::gl::ParticlePreset(preset));
    auto* particles = new CParticleSystem(element, std::move(config));
    // The element takes ownership here, so the pointer returned to the test is only borrowed.
    element->AddObjectEffect(std::unique_ptr<kesto::CObjectEffect>(particles));
    // The frame is set before keying because a key lands on the element's current frame.
    element->frame = firstKey;
    particles->KeySetting(CParticleSystem::All);
    return particles;
  }
  // A picture file of our own: the built-in sparkle written out as a TARGA file.
  std::string WritePicture(const std::string& name) {
    const std::vector<uint8_t>& bytes = kesto::gl::ParticleResourcePicture();
    const std::string path = (folder / name).string();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // by the time its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  kesto::ScriptedPrompt prompt;
  std::filesystem::path folder;
  DialogEmitter* emitter = nullptr;
  CNode* node = nullptr;
};

TEST_F(ParticleDialogTest, AChangedFieldIsKeyedAloneAndOnlyTheFirstOfTwoChanges) {
  CParticleSystem* particles = Make(new DialogEmitter, 0, 0);
  Dlg dialog(particles);
  emitter->frame = 20;
  // Fill loads the fields from the effect at frame 20. A change is measured against those values,
  // so it must run after each move to another frame.
  dialog.Fill();
  ASSERT_TRUE(dialog.ControlsEnabled());
  dialog.SetValue(Dlg::VelocityX, 1.5);
  EXPECT_TRUE(dialog.OnMessage(Dlg::Message::Other));
  // This is a copy of the records, so it has to be fetched again after each later change.
  auto records = particles->Records();
  ASSERT_EQ(records.count(20), 1u);
  const kesto::gl::ParticleKey& key = records.at(20);
  EXPECT_FLOAT_EQ(key.velocity[0], 1.5f);
  for (float unset : {key.size, key.colour[0], key.width, key.height, key.velocity[1], key.velocity[2], key.offset[0],
                      key.force[0]})
    EXPECT_EQ(unset, kUnset);

  // Width and size together at frame 30: size comes first in the order, width goes in unkeyed.
  emitter->frame = 30;
  dialog.Fill();
  dialog.SetValue(Dlg::Width, 2.0);
  dialog.SetValue(Dlg::Size, 0.2);
  // Both fields differ, but only the first in the dialog's order gets a key. Width still reaches
  // the live effect as 2.0, while its place in the key at frame 30 stays unset.
  EXPECT_EQ(dialog.FirstChangedSetting(), CParticleSystem::Size);
  EXPECT_EQ(dialog.Apply(), CParticleSystem::Size);
  records = particles->Records();
  ASSERT_EQ(records.count(30), 1u);
  EXPECT_FLOAT_EQ(records.at(30).size, 0.2f);
  EXPECT_EQ(records.at(30).width, kUnset);
  EXPECT_FLOAT_EQ(particles->m_fWidth, 2.0f);

  // The force field shows ten times the force; the colour compares as bytes.
  emitter->frame = 40;
  dialog.Fill();
  dialog.SetValue(Dlg::ForceY, 0.5);
  EXPECT_EQ(dialog.Apply(), CParticleSystem::ForceY);
  // The field's 0.5 is stored as 0.05, and filling again multiplies it back to 0.5, with a small
  // tolerance for float rounding.
  EXPECT_FLOAT_EQ(particles->Records().at(40).force[1], 0.05f);
  dialog.Fill();
  EXPECT_NEAR(dialog.Value(Dlg::ForceY), 0.5, 1e-6);
  dialog.SetColour(RGB(10, 20, 30));
  EXPECT_EQ(dialog.FirstChangedSetting(), CParticleSystem::Colour);
}

TEST_F(ParticleDialogTest, DecayAndCountAreNeverKeyedAndANewCountRestartsTheParticles) {
  CParticleSystem* particles = Make(new DialogEmitter, 3, 0);
  Dlg dialog(particles);
  emitter->frame = 15;
  dialog.Fill();
  EXPECT_DOUBLE_EQ(dialog.Value(Dlg::Count), 200);
  dialog.SetValue(Dlg::Decay, 2.0);
  dialog.SetValue(Dlg::Count, 321);
  // Zero means that no setting was keyed, not that nothing happened: both values are in the effect
  // afterwards.
  EXPECT_EQ(dialog.Apply(), 0);
  EXPECT_EQ(particles->Records().size(), 1u) << "only the key at frame 0";
  // The decay field is in hundredths, so 2.0 is stored as 0.02.
  EXPECT_FLOAT_EQ(particles->m_fDecay, 0.02f);
  EXPECT_EQ(particles->m_nCount, 321);
  // Three floats a particle, 963 for 321, which shows that the array was rebuilt for the new
  // count.
  EXPECT_EQ(particles->Positions().size(), 321u * 3);
  // The count field holds the dialog's range.
  dialog.SetValue(Dlg::Count, 90000);
  // The limit is applied on setting the field, so 90000 already reads back as 5000 without any
  // apply.
  EXPECT_DOUBLE_EQ(dialog.Value(Dlg::Count), 5000);
}

TEST_F(ParticleDialogTest, BeforeTheFirstKeyTheControlsAreOffAndMessagesChangeNothing) {
  CParticleSystem* particles = Make(new DialogEmitter, 0, 10);
  Dlg dialog(particles);
  emitter->frame = 5;
  dialog.Fill();
  EXPECT_FALSE(dialog.ControlsEnabled());
  // The size is remembered before the field is changed, to prove that neither the message nor a
  // direct Apply lets the 0.5 through at frame 5, before the key at 10.
  const float size = particles->m_fSize;
  dialog.SetValue(Dlg::Size, 0.5);
  EXPECT_FALSE(dialog.OnMessage(Dlg::Message::Other));
  EXPECT_EQ(dialog.Apply(), 0);
  EXPECT_FLOAT_EQ(particles->m_fSize, size);
  EXPECT_EQ(particles->Records().size(), 1u);
  // Focus loss and paint never apply, even when enabled.
  emitter->frame = 10;
  // Frame 10 holds the first key, so here it is the kind of message that is refused and not the
  // frame.
  EXPECT_FALSE(dialog.OnMessage(Dlg::Message::FocusLoss));
  EXPECT_FALSE(dialog.OnMessage(Dlg::Message::Paint));
  EXPECT_FLOAT_EQ(particles->m_fSize, size);
}

TEST_F(ParticleDialogTest, TheSourceFieldPicksThePresetsPictureOrAReadableFile) {
  struct Case {
    int32_t preset;
    const char* source;
  };
  // Four presets use the built-in picture and the other two an empty source. The field shows
  // "default" for both kinds, so the effect's own source string is what tells them apart.
  for (const Case c : {Case{4, "resource"}, Case{5, "resource"}, Case{8, "resource"}, Case{9, "resource"}, Case{0, ""},
                       Case{3, ""}}) {
    SCOPED_TRACE(c.preset);
    auto* element = new DialogEmitter;
    // Make overwrites the node pointer, so the system of the previous round is released first. Its
    // dialog is already gone, being local to the loop body.
    if (node) CNode::Release(node);
    CParticleSystem* particles = Make(element, c.preset, 0);
    Dlg dialog(particles);
    dialog.Fill();
    EXPECT_EQ(dialog.SourceText(), "default");
    dialog.SetSourceText("");
    EXPECT_TRUE(dialog.OnSourceFocusLost());
    EXPECT_EQ(particles->m_strSource, c.source);
    EXPECT_EQ(dialog.SourceText(), "default");
    EXPECT_NE(particles->Texture(), 0u);
  }

  CNode::Release(node);
  CParticleSystem* particles = Make(new DialogEmitter, 0, 0);
  Dlg dialog(particles);
  dialog.Fill();
  const std::string picture = WritePicture("sparkle.tga");
  EXPECT_TRUE(dialog.OnBrowsed(picture));
  EXPECT_EQ(particles->m_strSource, picture);
  EXPECT_EQ(dialog.SourceText(), picture);
  // The texture name is kept so that the failed load below can be shown to leave the same texture
  // in place.
  const unsigned texture = particles->Texture();
  ASSERT_NE(texture, 0u);

  // A path that cannot be opened keeps the texture and shows the source in use again.
  const std::string missing = (folder / "missing.png").string();
  dialog.SetSourceText(missing);
  EXPECT_FALSE(dialog.OnSourceFocusLost());
  // Exactly one message also means that the successful loads before it asked nothing.
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Texture " + missing + " not found!");
  EXPECT_EQ(particles->m_strSource, picture);
  EXPECT_EQ(particles->Texture(), texture);
  EXPECT_EQ(dialog.SourceText(), picture);
}

TEST_F(ParticleDialogTest, TheWindowEditsTheEffectAndShowsTheLightBoxOnlyOnLights) {
  // Qt needs the application to exist before the first widget is made.
  ParticleDialogApp();
  CParticleSystem* particles = Make(new DialogEmitter, 0, 0);
  emitter->frame = 12;
  std::unique_ptr<QWidget> made = kesto::gl::MakeObjectEffectDialog(particles, nullptr);
  auto* window = dynamic_cast<kesto::gl::CParticleSystemConfigDlgWidget*>(made.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->objectName(), QStringLiteral("595"));
  // The window is never shown, so isVisible() would be false for each child; isHidden() tells
  // whether this box was itself hidden.
  EXPECT_TRUE(window->CheckBox(Dlg::AutoLightColour)->isHidden());
  EXPECT_EQ(window->SourceEdit()->text(), QStringLiteral("default"));
  EXPECT_NEAR(window->Spin(Dlg::Size)->value(), 0.075, 1e-9);
  // Changing the spin box alone leads to the key at frame 12; the test never calls Apply.
  window->Spin(Dlg::VelocityY)->setValue(-3.0);
  ASSERT_EQ(particles->Records().count(12), 1u);
  EXPECT_FLOAT_EQ(particles->Records().at(12).velocity[1], -3.0f);
  window->CheckBox(Dlg::Enabled)->setChecked(false);
  EXPECT_EQ(particles->m_bEnabled, 0);
  // The enabled flag joins the velocity in the key that frame 12 already has.
  EXPECT_EQ(particles->Records().at(12).enabled, 0);
  // The "Color" fill button: its solid colour goes to the effect; outside solid mode black does.
  kesto::CFillButton* colour = window->ColourButton();
  ASSERT_NE(colour, nullptr);
  colour->State().ClickDisabled = true;  // the colour is set here, not through its dialog
  colour->SetColor(RGB(255, 0, 0));
  // The signal is sent by hand, since setting the colour in code is not a click.
  emit colour->clicked();
  EXPECT_FLOAT_EQ(particles->m_fColor[0], 1.0f);
  EXPECT_FLOAT_EQ(particles->m_fColor[1], 0.0f);
  // Type 3 is not the solid mode, so the same click now sends black and red drops from 1 to 0.
  colour->SetFillType(3);
  emit colour->clicked();
  EXPECT_FLOAT_EQ(particles->m_fColor[0], 0.0f);

  CNode::Release(node);
  node = nullptr;
  auto* light = new ParticleLight;
  CParticleSystem* lit = Make(light, 0, 0);
  kesto::gl::CParticleSystemConfigDlgWidget onLight(lit);
  EXPECT_FALSE(onLight.CheckBox(Dlg::AutoLightColour)->isHidden());
  onLight.CheckBox(Dlg::AutoLightColour)->setChecked(true);
  EXPECT_EQ(lit->m_bAutoLightColor, 1);
}

TEST_F(ParticleDialogTest, TheAutomaticLightColourBecomesTheLightsFrameValue) {
  kesto::testing::FakeScene scene;
  kesto::testing::FakeChannel channel;
  scene.channel = &channel;
  auto* light = new ParticleLight;
  CParticleSystem* particles = Make(light, 0, 0, &scene);
  particles->m_bAutoLightColor = 1;
  particles->m_fColor[0] = 1.0f;
  particles->m_fColor[1] = 0.5f;
  particles->m_fColor[2] = 0.2f;
  light->frame = 7;
  // Red sits in the lowest byte, then green, then blue. Green 0.5 times 255 is 127.5 and is cut to
  // 127, and blue 0.2 gives 51, so the sum is 3375103.
  const double packed = 255 + 256 * 127 + 65536 * 51;

  // Not in the off-screen pass.
  ThreadDeviceState& state = kesto::render::CurrentThreadState();
  // The device type is shared by the whole thread, so it is saved here and put back before the
  // next check.
  const auto was = state.type;
  state.type = kPBufferDevice;
  particles->m_pTarget = light;
  particles->BeginRender();
  state.type = was;
  EXPECT_NE(node->GetFrameValues(7, 0, false)[kesto::RGBADiffuse], packed);

  particles->BeginRender();
  EXPECT_EQ(node->GetFrameValues(7, 0, false)[kesto::RGBADiffuse], packed);
  // Frame 8 must keep its own value, which shows that the colour is not written as a key that
  // would carry on to later frames.
  EXPECT_NE(node->GetFrameValues(8, 0, false)[kesto::RGBADiffuse], packed) << "only the frame drawn";

  // Off, or on an element that is not a light, nothing is written.
  particles->m_fColor[0] = 0.0f;
  particles->m_bAutoLightColor = 0;
  particles->BeginRender();
  // Red is now 0, so a write would have changed the number; finding the old value proves that none
  // took place.
  EXPECT_EQ(node->GetFrameValues(7, 0, false)[kesto::RGBADiffuse], packed);
  // The node goes before the scene it points to.
  CNode::Release(node);
  // Null stops TearDown from releasing the node a second time.
  node = nullptr;
}

TEST(ParticlePicture, TheBuiltInPictureIsA32BitTargaWithItsShapeInTheAlpha) {
  const std::vector<uint8_t>& file = kesto::gl::ParticleResourcePicture();
  // A TARGA header takes 18 bytes, so this check has to pass before the fields below are read.
  ASSERT_GE(file.size(), 18u);
  // Type 2 is uncompressed true colour. Width and height are stored low byte first, so 506 is 250
  // + 256 and 480 is 224 + 256.
  EXPECT_EQ(file[2], 2);
  EXPECT_EQ(file[12] | (file[13] << 8), 506);
  EXPECT_EQ(file[14] | (file[15] << 8), 480);
  EXPECT_EQ(file[16], 32);
  EXPECT_EQ(file[17] & 0x0F, 8);
  int w = 0, h = 0;
  std::vector<uint8_t> pixels;
  ASSERT_TRUE(kesto::gl::ReadTarga32(file.data(), file.size(), &w, &h, &pixels));
  ASSERT_EQ(pixels.size(), size_t(w) * size_t(h) * 4);
  // Four bytes a pixel with alpha last, hence the offset of 3 after multiplying by 4.
  auto alpha = [&](int x, int y) { return pixels[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3]; };
  EXPECT_EQ(alpha(w / 2, h / 2), 255) << "the bright middle";
  EXPECT_EQ(alpha(2, 2), 0) << "clear corners";
  // Both points are 150 pixels right of the middle, but the second is 60 rows off the axis, so
  // only a ray can make the first brighter.
  EXPECT_GT(alpha(w / 2 + 150, h / 2), alpha(w / 2 + 150, h / 2 + 60)) << "a ray along the middle row";
  EXPECT_GT(alpha(w / 2, h / 2 - 150), alpha(w / 2 + 60, h / 2 - 150)) << "a ray along the middle column";

  // Cut short, of another depth, or compressed: refused.
  EXPECT_FALSE(kesto::gl::ReadTarga32(file.data(), file.size() - 1, &w, &h, &pixels));
  // Each variant starts from a fresh copy with one byte changed, so a refusal can only come from
  // that byte.
  std::vector<uint8_t> other = file;
  other[16] = 24;
  EXPECT_FALSE(kesto::gl::ReadTarga32(other.data(), other.size(), &w, &h, &pixels));
  other = file;
  other[2] = 10;
  EXPECT_FALSE(kesto::gl::ReadTarga32(other.data(), other.size(), &w, &h, &pixels));
}

TEST_F(ParticleDialogTest, TheResourceSourceUploadsTheSparkleNotTheSoftDot) {
  CParticleSystem* particles = Make(new DialogEmitter, 4, 0);
  ASSERT_EQ(particles->m_strSource, "resource");
  auto alphaRow = [&](unsigned texture) {
    std::vector<uint8_t> pixels(256 * 256 * 4);
    // glGetTexImage writes the whole of level 0, so this size is right only while the uploaded
    // picture is 256 by 256.
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
  };
  ASSERT_TRUE(particles->LoadTexture("resource"));
  // The pixels are copied out before the next load, because the effect holds one texture at a
  // time.
  const std::vector<uint8_t> sparkle = alphaRow(particles->Texture());
  ASSERT_TRUE(particles->LoadTexture(""));
  const std::vector<uint8_t> dot = alphaRow(particles->Texture());
  auto a = [](const std::vector<uint8_t>& p, int x, int y) { return int(p[(size_t(y) * 256 + size_t(x)) * 4 + 3]); };
  // At one distance from the middle the soft dot is the same all round; the sparkle is bright along its
  // ray and clear beside it.
  EXPECT_NEAR(a(dot, 208, 128), a(dot, 202, 159), 3);
  // Measured from (128, 128), the first point is 80 away along the middle row and the second, 74
  // across and 31 down, about 80.2. Distance therefore can't explain the difference, only the
  // direction.
  EXPECT_GT(a(sparkle, 208, 128), a(sparkle, 202, 159) + 20);
  EXPECT_GT(a(sparkle, 128, 128), 200);
}

}  // namespace
