/*
 * Simulates and draws a particle emitter attached to a scene element. Each render pass restarts
 * the particles if needed, applies the key records for the current frame, advances the simulation
 * and draws textured quads from client arrays. Positions are held in eye space, so the update and
 * the drawing must agree on that. One lock guards the particle arrays and the settings that keys
 * overwrite, another guards the key records. Presets supply starting settings, and the archive
 * code stores settings and keys and then rebuilds the arrays and texture.
 */
#include "gl_resources/effects/ParticleSystem.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <Magick++.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gl_resources/contexts/GLExtensions.h"
#include "gl_resources/effects/ParticlePicture.h"
#include "gl_resources/textures/PoolServices.h"
#include "gl_resources/textures/ImageFiles.h"
#include "gl_resources/textures/ResampleImage.h"
#include "platform/Archive.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/AnimParam.h"
#include "scene/DrawingServices.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "scene/SceneObjectFactory.h"
#include "scene/SceneServices.h"

namespace kesto::gl {

namespace {

// Marks a channel that a key record leaves alone. The exact comparison works because -999 is
// representable as a float and is only copied, not computed.
constexpr float kUnset = -999.0f;
bool IsSet(float v) { return v != kUnset; }

bool Selecting() {
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  return mode == GL_SELECT;
}

// The 256 x 256 soft white dot: alpha falls off with the distance from the middle.
std::vector<uint8_t> SoftDot() {
  std::vector<uint8_t> pixels(size_t(CParticleSystem::kTextureSide) * CParticleSystem::kTextureSide * 4);
  for (int r = 0; r < CParticleSystem::kTextureSide; ++r)
    for (int c = 0; c < CParticleSystem::kTextureSide; ++c) {
      // The distance is cut to a whole number, then costs 2.2 alpha per pixel: 50 pixels out gives
      // 255 - 110 = 145, and from 116 pixels on the result is 0. The picture's edges lie further
      // out than that, so the quad's outline does not show.
      const int d = int(std::hypot(double(r - 128), double(c - 128)));
      uint8_t* p = &pixels[(size_t(r) * CParticleSystem::kTextureSide + size_t(c)) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = uint8_t(int(std::max(0.0, 255.0 - 2.2 * d)));
    }
  return pixels;
}

// An image file through the pool's naming rules, as 256 x 256 BGRA; empty when it cannot be read.
std::vector<uint8_t> FilePixels(const std::string& name) {
  const std::string path = SafeImagePath(name);
  if (path.empty() || !InstallImagePolicy()) return {};
  try {
    Magick::Image image;
    image.read(path);
    const int w = int(image.columns()), h = int(image.rows());
    // Caps the picture at 67,108,864 pixels, for example 8192 x 8192, which bounds the buffer
    // below at 256 MiB. The product is taken in 64 bits so that large sides cannot overflow an
    // int.
    if (w <= 0 || h <= 0 || int64_t(w) * h > (1 << 26)) return {};
    std::vector<uint8_t> source(size_t(w) * size_t(h) * 4);
    // One byte per channel in B, G, R, A order, which is why LoadTexture uploads file pictures as
    // GL_BGRA.
    image.write(0, 0, size_t(w), size_t(h), "BGRA", Magick::CharPixel, source.data());
    if (w == CParticleSystem::kTextureSide && h == CParticleSystem::kTextureSide) return source;
    std::vector<uint8_t> sized(size_t(CParticleSystem::kTextureSide) * CParticleSystem::kTextureSide * 4);
    if (ResampleImage(sized.data(), CParticleSystem::kTextureSide, CParticleSystem::kTextureSide, source.data(), w, h, 4) != 0)
      return {};
    return sized;
  } catch (const std::exception&) {
    // Magick++ reports unreadable files by exceptions derived from std::exception; they become an
    // empty result, which LoadTexture turns into false.
    return {};
  }
}

// The built-in sparkle through its TARGA reader, as 256 x 256 BGRA; empty when it cannot be read.
std::vector<uint8_t> ResourcePixels() {
  const std::vector<uint8_t>& file = ParticleResourcePicture();
  int w = 0, h = 0;
  std::vector<uint8_t> source;
  if (!ReadTarga32(file.data(), file.size(), &w, &h, &source)) return {};
  if (w == CParticleSystem::kTextureSide && h == CParticleSystem::kTextureSide) return source;
  // The built-in picture is 506 x 480, so it takes this path and is squeezed to the square
  // texture.
  std::vector<uint8_t> sized(size_t(CParticleSystem::kTextureSide) * CParticleSystem::kTextureSide * 4);
  if (ResampleImage(sized.data(), CParticleSystem::kTextureSide, CParticleSystem::kTextureSide, source.data(), w, h, 4) != 0)
    return {};
  return sized;
}

void Transform(const double m[16], const double p[3], double out[3]) {
  // The matrix is column-major, as OpenGL returns it: row 0 uses m[0], m[4] and m[8], plus the
  // translation in m[12]. The fourth row is ignored, so there is no perspective divide.
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

}  // namespace

ParticleConfig ParticlePreset(int32_t preset) {
  // Each case changes only what differs from the ParticleConfig defaults, so altering a default
  // alters the presets that do not set that field.
  ParticleConfig c;
  c.preset = preset;
  auto velocity = [&](float x, float y, float z) { c.velocity[0] = x, c.velocity[1] = y, c.velocity[2] = z; };
  auto colour = [&](float r, float g, float b) { c.colour[0] = r, c.colour[1] = g, c.colour[2] = b; };
  switch (preset) {
    case 0: c.size = 0.075f; velocity(0.26f, 2.72f, 0); c.bothSigns[1] = 0; break;
    case 2: c.size = 0.05f; c.decay = 0.41f; c.count = 50; velocity(0.42f, -0.86f, 0); c.bothSigns[1] = 0; colour(0.702f, 0.886f, 0.949f); break;
    case 3: c.size = 0.052f; c.count = 200; colour(0.381f, 0.381f, 0.381f); velocity(0.26f, 2.72f, 0); c.bothSigns[1] = 0; break;
    case 4: c.source = "resource"; c.size = 0.09f; c.decay = 0.003f; c.count = 200; velocity(0, -2.32f, 0); c.bothSigns[1] = 0; colour(1, 1, 1); break;
    case 5: c.source = "resource"; c.size = 0.072f; c.decay = 1.0f; velocity(0, 0, 0); colour(0.678f, 0.357f, 1.0f); break;
    case 7: c.size = 0.012f; c.count = 1000; c.width = 4.0f; c.height = 4.0f; velocity(0.14f, -2.92f, 0.02f); c.bothSigns[1] = 0; c.drawTarget = 0; colour(1, 1, 1); break;
    case 8: c.source = "resource"; c.size = 0.09f; c.decay = 0.003f; c.count = 500; velocity(0, -2.32f, 0); c.bothSigns[1] = 0; colour(1.0f, 1.0f, 0.5f); break;
    case 9: c.source = "resource"; c.size = 0.09f; c.decay = 0.003f; c.count = 500; velocity(5, 5, 5); break;
    // Numbers 1 and 6 are stored as preset 0 but keep the default settings, while other numbers
    // without a case, such as 10, keep their number.
    default: c.preset = preset == 1 || preset == 6 ? 0 : preset; break;
  }
  return c;
}

const char* ParticlePresetName(int32_t preset) {
  switch (preset) {
    case 0: return "Fire";
    case 2: return "Frost";
    case 3: return "Smoke";
    case 4: return "Glitter";
    case 5: return "Magic Trail";
    case 7: return "Snow";
    case 8: return "Pixie Dust";
    case 9: return "Burst";
    default: return "None";
  }
}

CParticleSystem::CParticleSystem(CPrimitive* owner, std::unique_ptr<ParticleConfig> config) {
  // Without a config the members keep their in-class defaults. The count is clamped because it
  // sizes every array.
  if (config) {
    m_fSize = config->size;
    std::copy(config->colour, config->colour + 3, m_fColor);
    m_fDecay = config->decay;
    m_fWidth = config->width;
    m_fHeight = config->height;
    std::copy(config->velocity, config->velocity + 3, m_fVelocity);
    m_nPreset = config->preset;
    m_strSource = config->source;
    m_nCount = std::clamp(config->count, 0, kMaxCount);
    std::copy(config->bothSigns, config->bothSigns + 3, m_bBothSigns);
    m_bDrawTarget = config->drawTarget;
    m_bEnabled = config->enabled != 0;
    std::copy(config->force, config->force + 3, m_fForce);
  }
  m_pOwner = m_pTarget = owner;
  m_nKind = kKind;
  // -1 means no key has been set yet, and RenderPass draws nothing until one is.
  m_nFirstKeyFrame = -1;
  ResetParticles(false);
  m_lastFrame = -1;
}

CParticleSystem::~CParticleSystem() {
  // Deleting the texture needs a current context; RemoveObjectEffect borrows one before it
  // destroys an effect.
  if (m_texture && glIsTexture(m_texture)) glDeleteTextures(1, &m_texture);
  if (m_pOwner) {
    if (CNode* node = m_pOwner->GetNode())
      for (const auto& [frame, key] : Records()) node->DeleteKey(AoE, frame);
    // The editor may draw the owner's selection again.
    m_pOwner->showsSelectionBox = true;
  }
  SetRecords({});
  m_pOwner = nullptr;
}

bool CParticleSystem::LoadTexture(const std::string& source) {
  // The dialog reloads from the user-interface thread: the canvas context is borrowed when the thread
  // has none.
  BorrowedContext context;
  if (!context.Device() || !context.Device()->GetCurrentContext()) return false;
  if (m_texture && glIsTexture(m_texture)) glDeleteTextures(1, &m_texture);
  // The old texture is gone before the new one is read, so a failure leaves 0 here and RenderPass
  // draws the quads without a texture.
  m_texture = 0;
  std::vector<uint8_t> pixels;
  GLenum format = GL_RGBA;
  if (source.empty()) {
    pixels = SoftDot();
  } else if (source == kResourceSource) {
    pixels = ResourcePixels();
    format = GL_BGRA;
  } else {
    pixels = FilePixels(source);
    format = GL_BGRA;
  }
  if (pixels.empty()) return false;
  // Rows are 256 x 4 = 1024 bytes, a multiple of 4, so no padding is expected between them.
  // Setting it here overrides whatever alignment other code left behind.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glGenTextures(1, &m_texture);
  if (!m_texture) return false;
  glBindTexture(GL_TEXTURE_2D, m_texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSide, kTextureSide, 0, format, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

bool CParticleSystem::ResetParticles(bool particlesOnly) {
  // With no particles nothing is rebuilt: the arrays, the texture and the pending reset flag all
  // stay as they were.
  if (m_nCount < 1) return false;
  bool ok = true;
  const size_t n = size_t(std::min(m_nCount, kMaxCount));
  std::vector<Particle> particles(n);
  // Every particle is a quad of four corners, with 3 position, 2 texture and 4 colour floats per
  // corner. 50 particles therefore need 600, 400 and 800 floats, and the factors 12, 8 and 16
  // recur wherever these arrays are indexed.
  std::vector<float> corners(n * 12), texCoords(n * 8), colours(n * 16);
  const float s = m_fSize;
  const float square[12] = {-s, s, 0, -s, -s, 0, s, -s, 0, s, s, 0};
  const float st[8] = {0, 1, 0, 0, 1, 0, 1, 1};
  for (size_t i = 0; i < n; ++i) {
    std::copy(square, square + 12, &corners[i * 12]);
    std::copy(st, st + 8, &texCoords[i * 8]);
    static constexpr float kStart[4] = {1.0f, 0.5f, 0.2f, 1.0f};
    for (int c = 0; c < 4; ++c) std::copy_n(kStart, 4, &colours[i * 16 + size_t(c) * 4]);
  }
  if (!particlesOnly) {
    // Loading runs before the array lock is taken, so a slow file does not hold up a draw. A
    // failed load only changes the return value; the new arrays are installed all the same.
    ok = LoadTexture(m_strSource);
    m_strName = ParticlePresetName(m_nPreset);
  }
  {
    // Whole arrays are swapped, never resized under a draw.
    std::lock_guard lock(m_arrayLock);
    // The old arrays end up in the locals and are freed when the function returns, after the lock
    // is released.
    m_particles.swap(particles);
    m_corners.swap(corners);
    m_texCoords.swap(texCoords);
    m_colours.swap(colours);
  }
  m_needsReset = false;
  return ok;
}

std::vector<float> CParticleSystem::Positions() const {
  // The positions are copied under the lock, so the caller gets a consistent snapshot.
  std::lock_guard lock(m_arrayLock);
  std::vector<float> out;
  for (const Particle& p : m_particles) out.insert(out.end(), p.position, p.position + 3);
  return out;
}

void CParticleSystem::ApplyKeyFrames() {
  if (!m_pOwner) return;
  const auto keys = Records();
  if (keys.empty()) return;
  const int32_t a = m_pOwner->GetCurrentFrame();
  const int32_t inFrame = EffectTrackOrigin(m_pOwner);
  // The order here must match the order in `field` below, since one index selects both: 10 is the
  // width in each list.
  float* targets[15] = {&m_fSize, &m_fColor[0], &m_fColor[1], &m_fColor[2], &m_fVelocity[0], &m_fVelocity[1],
                        &m_fVelocity[2], &m_fOffset[0], &m_fOffset[1], &m_fOffset[2], &m_fWidth, &m_fHeight,
                        &m_fForce[0], &m_fForce[1], &m_fForce[2]};
  auto field = [](const ParticleKey& k, int i) -> float {
    const float values[15] = {k.size, k.colour[0], k.colour[1], k.colour[2], k.velocity[0], k.velocity[1],
                              k.velocity[2], k.offset[0], k.offset[1], k.offset[2], k.width, k.height,
                              k.force[0], k.force[1], k.force[2]};
    return values[i];
  };
  double values[15];
  bool set[15];
  for (int i = 0; i < 15; ++i) {
    // -999 exactly is unset here (other values below -999 are settings of their own).
    auto get = [&](const ParticleKey& k) { const float f = field(k, i); return IsSet(f) ? double(f) : -1e30; };
    // Each channel is evaluated on its own, so a record that sets only the size does not disturb
    // the colour. -1e30 tells the evaluator that the record has no value for this channel, and a
    // channel without a result leaves its member unchanged.
    set[i] = EvaluateKeyChannel(keys, a, inFrame, get, &values[i]);
  }
  // The emitter switch and the segment start hold from the last record at or before the frame.
  auto at = keys.upper_bound(a);
  // With records at 0, 20 and 50, frame 30 finds 50 and steps back to 20. Before the first record
  // there is nothing to step back to, so the first one is used.
  const ParticleKey& held = at == keys.begin() ? keys.begin()->second : std::prev(at)->second;
  std::lock_guard lock(m_arrayLock);
  for (int i = 0; i < 15; ++i)
    if (set[i]) *targets[i] = float(values[i]);
  m_bEnabled = held.enabled != 0;
  m_segmentStart = held.frame;
}

void CParticleSystem::BeginRender() {
  // Applies only when the particle colour drives a light: the owner must be a light element with a
  // frame buffer, and passes on a pixel-buffer device are skipped.
  if (!m_bAutoLightColor || render::CurrentThreadState().type == kPBufferDevice) return;
  CPrimitive* owner = m_pOwner;
  CPrimitive* target = m_pTarget ? m_pTarget : owner;
  if (!owner || !dynamic_cast<ILightElement*>(owner) || !owner->GetFrameBuffer()) return;
  CNode* node = owner->GetNode();
  if (!node || !target) return;
  uint32_t packed = 0;
  {
    std::lock_guard lock(m_arrayLock);
    auto channel = [](float v) { return uint32_t(std::clamp(int(v * 255.0f), 0, 255)); };
    // Red goes in the low byte, then green, then blue. A colour of (1, 0.5, 0) gives 255 + 256 *
    // 127 = 32767, because 127.5 is cut to 127.
    packed = channel(m_fColor[0]) + 256u * channel(m_fColor[1]) + 65536u * channel(m_fColor[2]);
  }
  // The light's marker and pages show the particle colour too.
  node->SetFrameValue(target->GetCurrentFrame(), target->GetCurrentField(), RGBADiffuse, double(packed));
}

void CParticleSystem::KeySetting(int setting) {
  CNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
  if (!node) return;
  const int32_t f = m_pOwner->GetCurrentFrame();
  ParticleKey key;
  // A new record carries the emitter switch even when another setting is keyed, since
  // ApplyKeyFrames reads the switch from whichever record holds.
  key.enabled = m_bEnabled;
  {
    std::lock_guard lock(m_recordLock);
    m_nFirstKeyFrame = m_nFirstKeyFrame < 0 ? f : std::min(m_nFirstKeyFrame, f);
    auto it = m_records.find(f);
    // Starting from the record already at this frame keeps its other channels when just one
    // setting is keyed.
    if (it != m_records.end()) key = it->second;
  }
  const bool all = setting == All;
  if (all || setting == Size) key.size = m_fSize;
  if (all || setting == Colour) std::copy(m_fColor, m_fColor + 3, key.colour);
  if (all || setting == Width) key.width = m_fWidth;
  if (all || setting == Height) key.height = m_fHeight;
  for (int i = 0; i < 3; ++i) {
    // Adding i relies on the X, Y and Z settings having consecutive values.
    if (all || setting == VelocityX + i) key.velocity[i] = m_fVelocity[i];
    if (all || setting == OffsetX + i) key.offset[i] = m_fOffset[i];
    if (all || setting == ForceX + i) key.force[i] = m_fForce[i];
  }
  if (all || setting == Enabled) key.enabled = m_bEnabled;
  // Called after the record lock's scope has closed, so the lock is not held during the call.
  SetKeyAtCurrentFrame(key);
  if (f != 0) node->ClearStatic();
}

void CParticleSystem::UpdateParticles() {
  CPrimitive* target = m_pTarget;
  if (!target) return;
  CNode* node = target->GetNode();
  const bool fromOwner = target == m_pOwner;
  CNode* ownerNode = m_pOwner ? m_pOwner->GetNode() : nullptr;
  // When the target is not the owner, life and motion steps are divided by the owner's child
  // count: with four children, four calls add up to one full step.
  const int h = fromOwner ? 1 : std::max(1, ownerNode ? ownerNode->GetChildCount() : 1);
  if (node && node->GetChildCount() > 0) return;
  // The emitter: the channel's view and the target's transformation for its frame.
  double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Without a render channel the view stays the identity.
  if (auto* channel = dynamic_cast<IRenderChannel*>(target->GetFrameBuffer())) channel->GetCurrentViewMatrix(view);
  double saved[16];
  // ApplyTransform works on the target itself, so its modelview matrix is put back below and the
  // emitter calculation leaves no trace on it.
  std::copy(target->modelview, target->modelview + 16, saved);
  double emitter[16];
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixd(view);
  const int32_t frame = target->GetCurrentFrame(), field = target->GetCurrentField();
  if (node) {
    FrameValuesRef values = node->GetFrameValues(frame, field, false);
    if (values) target->ApplyTransform(values.get(), frame, field, true, true, true, true);
  }
  // The matrix now holds the view followed by the target's transformation, so it takes points from
  // the target's local space to eye space.
  glGetDoublev(GL_MODELVIEW_MATRIX, emitter);
  glPopMatrix();
  std::copy(saved, saved + 16, target->modelview);

  const int32_t outFrame = node ? node->GetOutFrame() : 0;
  // The fade-out runs from the key that stopped the emitter to the node's end (no fade when they meet).
  const double fadeSpan = double(m_segmentStart - outFrame);
  // The span is negative when the stop comes before the end, so the fade runs from 0 down to -1.
  // Stopped at 20 with the end at 60, frame 40 gives 20 / -40 = -0.5, and a particle with life 0.8
  // is drawn with alpha 0.3.
  const double fade = fadeSpan != 0.0 ? double(frame - m_segmentStart) / fadeSpan : 0.0;
  const float* b = target->localBounds;
  std::lock_guard lock(m_arrayLock);
  for (size_t i = 0; i < m_particles.size(); ++i) {
    Particle& p = m_particles[i];
    float c[3] = {m_fColor[0], m_fColor[1], m_fColor[2]};
    // Preset 8 varies the colour: a draw of 300 adds 0.1 to a channel. The result is copied to a
    // particle only at its rebirth, so it keeps that tint until the next one.
    if (m_nPreset == 8)
      for (float& v : c) v += float(Random(400) - 200) * 0.001f;
    // Each call keeps 99% of the speed and adds the force, so the speed settles near 100 times the
    // force: a force of 0.02 tends towards 2.
    if (fromOwner)
      for (int a = 0; a < 3; ++a) p.velocity[a] = p.velocity[a] * 0.99f + m_fForce[a];
    if (p.life < 0.05f) {
      // A stopped emitter gives no rebirths; particles still above the threshold live out their
      // remaining life.
      if (!m_bEnabled) {
        p.life = 0;
      } else {
        // A life of exactly 0 is replaced by a random one, so that particles started together do
        // not expire together; a draw of 2500 gives 0.25. Other rebirths start at full life.
        p.life = p.life == 0.0f ? float(Random(10000)) * 0.0001f : 1.0f;
        // With a decay of 0.003, a draw of 50 gives a loss of 0.013 per full step, so a particle
        // starting at 1 falls below 0.05 after 74 steps.
        p.loss = float(Random(100)) * 0.0002f + m_fDecay;
        const double angle = double(Random(360));
        const double w = double(b[1] - b[0]) + m_fWidth;
        // The extent is turned into thousandths for the integer random draw. A width of 3 gives
        // 3000, and subtracting 1500 spreads the points about 1.5 to either side. An extent of
        // zero skips the draw and its jitter.
        const int nx = int(w * 1000), ny = int(double(m_fHeight) * 1000);
        const double jx = nx ? (Random(nx) - nx / 2) * 0.001 : 0.0, jy = ny ? (Random(ny) - ny / 2) * 0.001 : 0.0;
        const double point[3] = {b[0] + w / 2 + m_fOffset[0] + jx, b[2] + m_fOffset[1] + jy, m_fOffset[2]};
        double eye[3];
        // The birth point is fixed in eye space, so later movement of the emitter affects new
        // particles only, and those already out continue on their own path.
        Transform(emitter, point, eye);
        p.position[0] = float(eye[0]);
        p.position[1] = float(eye[1]);
        // The eye looks along negative z, so this sets the particle slightly behind the emitter
        // point.
        p.position[2] = float(eye[2] - 0.01);
        const float vx = float(m_fVelocity[0] * std::sin(angle)), vy = float(m_fVelocity[1] * std::cos(angle));
        const float vz = m_fVelocity[2] * float(Random(10) - 5) * 0.2f;
        // An axis whose flag is 0 emits towards the positive side only, because the sign is
        // dropped.
        p.velocity[0] = m_bBothSigns[0] ? vx : std::fabs(vx);
        p.velocity[1] = m_bBothSigns[1] ? vy : std::fabs(vy);
        p.velocity[2] = m_bBothSigns[2] ? vz : std::fabs(vz);
        for (int k = 0; k < 4; ++k) std::copy(c, c + 3, &m_colours[i * 16 + size_t(k) * 4]);
      }
    }
    p.life -= p.loss / float(h);
    for (int a = 0; a < 3; ++a) p.position[a] += p.velocity[a] * 0.004f / float(h);
    const float alpha = m_bEnabled ? p.life : float(p.life + fade);
    for (int k = 0; k < 4; ++k) m_colours[i * 16 + size_t(k) * 4 + 3] = alpha;
    const float s = m_fSize, x = p.position[0], y = p.position[1], z = p.position[2];
    // The square lies in the eye's x-y plane, so it faces the viewer. The corner order must stay
    // that of ResetParticles, whose texture coordinates are not rewritten here.
    const float quad[12] = {x - s, y + s, z, x - s, y - s, z, x + s, y - s, z, x + s, y + s, z};
    std::copy(quad, quad + 12, &m_corners[i * 12]);
  }
}

void CParticleSystem::RenderPass() {
  CPrimitive* target = m_pTarget;
  CNode* node = target ? target->GetNode() : nullptr;
  if (!node) return;
  const int32_t frame = target->GetCurrentFrame(), field = target->GetCurrentField();
  if (!node->GetFrameValues(frame, field, false)) return;
  const bool selecting = Selecting();
  // When the target is drawn as well, the particles stay out of selection passes. Otherwise they
  // are given a name of their own, the node id plus 4000, so node 12 is picked as 4012.
  if (m_bDrawTarget && selecting) return;
  if (!m_bDrawTarget) glLoadName(GLuint(node->GetId() + 4000));
  const int32_t rel = frame - node->GetInFrame();
  // Before the first key nothing is drawn, and the flag makes the particles start afresh once
  // playback reaches it.
  if (m_nFirstKeyFrame == -1 || m_nFirstKeyFrame > rel) {
    m_needsReset = true;
    m_lastDrawn = 0;
    return;
  }
  // Comparing with the last frame restarts the particles on arrival at the first key but not on
  // repeated draws of it. Passing true keeps the loaded texture.
  if (m_needsReset || (rel == m_nFirstKeyFrame && m_lastFrame != rel)) ResetParticles(true);
  m_lastFrame = rel;
  ApplyKeyFrames();
  auto* scene = dynamic_cast<CSceneGraph*>(target->GetSceneGraph());
  const INodeChannel* channel = target->GetFrameBuffer();
  const bool playing = scene && (scene->GetPlayState() & (StatePlaying | StateCued)) != 0;
  // During playback only fields 0 and 2 advance the simulation, and other fields redraw the same
  // state. When stopped, or when a view holds the channel, every pass advances it.
  const bool oncePerFrame = playing && !(channel && channel->IsHeldByView()) && field != 0 && field != 2;
  if (!oncePerFrame) UpdateParticles();
  if (node->GetChildCount() > 0) return;

  CNode* ownerNode = m_pOwner ? m_pOwner->GetNode() : nullptr;
  const int parts = (target == m_pOwner || !ownerNode || ownerNode->GetChildCount() == 0) ? 1 : ownerNode->GetChildCount();
  int index = 0;
  // Counts the childless siblings ahead of this node, which decides the slice of particles it
  // draws.
  if (parts > 1)
    for (CNode* child = ownerNode->GetNextChild(nullptr); child && child != node; child = ownerNode->GetNextChild(child))
      if (child->GetChildCount() == 0) ++index;
  // Taken only now because ApplyKeyFrames and UpdateParticles take this lock themselves. It is
  // held through glDrawArrays, which reads the arrays directly from memory.
  std::lock_guard lock(m_arrayLock);
  const int share = int(m_particles.size()) / parts;
  // 500 particles over 4 parts give a share of 125, so the part with index 2 draws particles 250
  // to 374. The test stops an index that would run past the arrays.
  if (share <= 0 || size_t(index + 1) * size_t(share) > m_particles.size()) return;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The corners are already in eye space, so any other matrix would transform them twice.
  glLoadIdentity();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  if (m_texture) {
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glEnable(GL_TEXTURE_2D);
  }
  glEnable(GL_BLEND);
  // Colours are added to the picture, so the particles need no sorting. The separate form, where
  // available, also adds the plain source alpha to the destination instead of its square.
  if (auto separate = GLExtensions().Get<PFNGLBLENDFUNCSEPARATEPROC>("glBlendFuncSeparateEXT"))
    separate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE);
  else
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  // Nearer solid objects still hide particles, but particles write no depth and so cannot cut into
  // one another.
  glDepthMask(GL_FALSE);
  const size_t first = size_t(index) * size_t(share);
  glVertexPointer(3, GL_FLOAT, 0, &m_corners[first * 12]);
  glTexCoordPointer(2, GL_FLOAT, 0, &m_texCoords[first * 8]);
  glColorPointer(4, GL_FLOAT, 0, &m_colours[first * 16]);
  glDisable(GL_MULTISAMPLE);
  target->ApplyStencil(true);
  glDrawArrays(GL_QUADS, 0, share * 4);
  target->ApplyStencil(false);
  glPopClientAttrib();
  glPopAttrib();
  glPopMatrix();
  m_lastDrawn = share;
}

void CParticleSystem::Serialize(Archive& ar) {
  auto writeKey = [&](const ParticleKey& k) {
    ar << k.size << k.colour[0] << k.colour[1] << k.colour[2] << k.width << k.height << k.velocity[0] << k.velocity[1]
       << k.velocity[2] << k.offset[0] << k.offset[1] << k.offset[2] << k.enabled << k.frame << k.force[0] << k.force[1]
       << k.force[2];
  };
  if (ar.IsStoring()) {
    const auto keys = Records();
    // The order of values is the file format, so the reading half below must follow it exactly.
    // The emitter switch is not written by itself; it comes back through the key records.
    ar << int32_t(kRecordVersion) << m_nCount << m_fSize << m_fVelocity[0] << m_fVelocity[1] << m_fVelocity[2];
    for (uint8_t s : m_bBothSigns) ar << int32_t(s ? 1 : 0);
    ar << m_fOffset[0] << m_fOffset[1] << m_fOffset[2] << m_nPreset << m_fColor[0] << m_fColor[1] << m_fColor[2]
       << int32_t(m_bDrawTarget ? 1 : 0) << m_fWidth << m_fHeight << m_fDecay << int32_t(keys.size());
    for (const auto& [frame, key] : keys) {
      ar << int32_t(frame);
      writeKey(key);
    }
    ar << int32_t(m_bAutoLightColor ? 1 : 0) << m_nFirstKeyFrame;
    ar.WriteString(m_strSource);
    ar << m_fForce[0] << m_fForce[1] << m_fForce[2];
    return;
  }
  int32_t version = 0, count = 0, sign = 0, drawTarget = 0, keyCount = 0, autoLight = 0;
  ar >> version;
  // Newer records are refused because their layout is unknown; older ones are read, with the
  // forces treated as optional.
  if (version > kRecordVersion) throw ArchiveException(ArchiveException::badSchema, "particle record version");
  ar >> count >> m_fSize >> m_fVelocity[0] >> m_fVelocity[1] >> m_fVelocity[2];
  m_nCount = std::clamp(count, 0, kMaxCount);
  for (uint8_t& s : m_bBothSigns) {
    ar >> sign;
    s = sign == 1;
  }
  ar >> m_fOffset[0] >> m_fOffset[1] >> m_fOffset[2] >> m_nPreset >> m_fColor[0] >> m_fColor[1] >> m_fColor[2] >>
      drawTarget >> m_fWidth >> m_fHeight >> m_fDecay >> keyCount;
  m_bDrawTarget = drawTarget == 1;
  const uint64_t keyBytes = 4 + (version >= 2 ? 68 : 56);
  // A key takes 4 bytes for its frame and 17 four-byte values, or 14 in version 1, so 100 current
  // keys need 7200 bytes. Checking before the loop keeps a damaged count from driving it.
  if (keyCount < 0 || uint64_t(keyCount) * keyBytes > ar.Remaining())
    throw ArchiveException(ArchiveException::badFormat, "particle key count");
  std::map<int32_t, ParticleKey> keys;
  for (int32_t i = 0; i < keyCount; ++i) {
    int32_t frame = 0;
    ParticleKey k;
    ar >> frame >> k.size >> k.colour[0] >> k.colour[1] >> k.colour[2] >> k.width >> k.height >> k.velocity[0] >>
        k.velocity[1] >> k.velocity[2] >> k.offset[0] >> k.offset[1] >> k.offset[2] >> k.enabled >> k.frame;
    if (version >= 2) {
      ar >> k.force[0] >> k.force[1] >> k.force[2];
    } else {
      k.force[0] = k.force[1] = k.force[2] = 0.0f;  // version 1 records carry no forces
    }
    // If a frame occurs twice, the later record replaces the earlier one.
    keys[frame] = k;
  }
  SetRecords(std::move(keys));
  ar >> autoLight >> m_nFirstKeyFrame;
  m_bAutoLightColor = autoLight == 1;
  ar >> m_strSource;
  if (version >= 2) ar >> m_fForce[0] >> m_fForce[1] >> m_fForce[2];
  // Runs last because it needs the count, size, source and preset just read. A texture that fails
  // to load does not stop the archive from loading.
  ResetParticles(false);
}

void RegisterParticleKind() {
  // The lambda captures nothing, so it converts to the plain function pointer that the factory
  // table stores.
  RegisterObjectEffectKind(CParticleSystem::kKind, [](CPrimitive* owner) -> CObjectEffect* { return new CParticleSystem(owner); });
}

}  // namespace kesto::gl
