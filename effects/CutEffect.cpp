/*
 * Makes the cut transitions and draws a scene's texture as one quad whose place, crop, angle or
 * opacity follows the frame number. CreateCutEffect finds the name in kKinds, fills a parameter
 * record and hands both to a CCutEffect, which builds a table of percentages by frame. RenderFrame
 * reads that table through ProgressAt, so a new length or easing shows only after BuildKeyframes
 * has run again. It also needs a texture from PrepareSceneTexture or TakeSceneTexture and draws
 * nothing without one. The use count decides the object's life; the set of named users keeps one
 * user from being counted twice.
 */
#include "effects/CutEffect.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kesto {

namespace {

struct NamedKind {
  const char* name;
  CutEffectKind kind;
  bool moves;  // has a direction
};
constexpr NamedKind kKinds[] = {
    {"Dissolve", CutEffectKind::Dissolve, false}, {"Static", CutEffectKind::Static, false},
    {"Push", CutEffectKind::Push, true},          {"Wipe", CutEffectKind::Wipe, true},
    {"Hinge", CutEffectKind::Hinge, true},        {"Page Turn", CutEffectKind::PageTurn, true},
};

// The uint8_t casts keep negative char values out of tolower, which is undefined for them. The
// pointer is into a static table and stays valid; "None" is not in the table and gives null.
const NamedKind* FindKind(const std::string& name) {
  for (const NamedKind& k : kKinds) {
    const std::string known = k.name;
    if (known.size() != name.size()) continue;
    if (std::equal(known.begin(), known.end(), name.begin(),
                   [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); }))
      return &k;
  }
  return nullptr;
}

// Each mode maps 0 to 0 and 1 to 1, which lets Serialize recover the range from the first and last
// key. At t = 0.25 mode 3 gives 0.0625, mode 4 0.4375, mode 5 0.15625 and mode 6 0.34375; other
// modes run linear.
double Ease(int32_t mode, double t) {
  switch (mode) {
    case 3: return t * t;
    case 4: return 1.0 - (1.0 - t) * (1.0 - t);
    case 5: return t * t * (3.0 - 2.0 * t);
    case 6: return 2.0 * t - t * t * (3.0 - 2.0 * t);
    default: return t;
  }
}

bool ReadDword(HKEY key, const std::string& name, int32_t* value) {
  DWORD read = 0;
  // A value that cannot be read leaves the caller's number as it was, so loading keeps the present
  // setting.
  if (RegGetDword(key, name, &read) != LONG(ERROR_SUCCESS)) return false;
  *value = int32_t(read);
  return true;
}

}  // namespace

std::string CCutEffect::GetDirectionText() const {
  static const char* const kSides[] = {"Left", "Right", "Top", "Bottom"};
  const NamedKind* kind = FindKind(m_name);
  if (!m_params || !kind || !kind->moves) return {};
  const int32_t direction = m_params->direction;
  return direction >= 0 && direction < 4 ? kSides[direction] : std::string();
}

// 0 and 999 pass unchanged; -1 and 1000 become 15.
int32_t SaneCutFrames(int32_t frames) {
  return (frames < 0 || frames >= 1000) ? kDefaultCutEffectFrames : frames;
}

const std::vector<std::string>& CutEffectNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all{"None"};
    for (const NamedKind& k : kKinds) all.push_back(k.name);
    return all;
  }();
  return names;
}

std::unique_ptr<CCutEffectParams> CreateCutEffectParams(const std::string& name) {
  const NamedKind* kind = FindKind(name);
  if (!kind) return nullptr;
  auto params = std::make_unique<CCutEffectParams>();
  params->fade = kind->kind == CutEffectKind::Dissolve;
  return params;
}

CCutEffect* CreateCutEffect(const std::string& name, int32_t frames, bool primary) {
  const NamedKind* kind = FindKind(name);
  if (!kind) return nullptr;
  auto params = CreateCutEffectParams(name);
  params->frames = SaneCutFrames(frames);
  params->primary = primary;
  // The table's spelling is stored, so a request for "page turn" makes a transition named "Page
  // Turn".
  return new CCutEffect(kind->kind, kind->name, std::move(params));
}

void ReleaseCutEffect(CCutEffect* effect, const void* user) {
  if (!effect) return;
  {
    // The lock has to be let go before ReleaseUser, which may delete the effect together with this
    // mutex.
    std::lock_guard<std::mutex> lock(effect->m_usersLock);
    effect->m_users.erase(user);
  }
  effect->ReleaseUser();
}

CCutEffect::CCutEffect(CutEffectKind kind, std::string name, std::unique_ptr<CCutEffectParams> params)
    : m_kind(kind), m_name(std::move(name)), m_params(std::move(params)) {
  BuildKeyframes(0, 100);
}

CCutEffect::~CCutEffect() { ReleaseOwnTexture(); }

void CCutEffect::AddUser() { m_uses.fetch_add(1); }

void CCutEffect::ReleaseUser() {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last use. If the
  // effect owns a texture, that release needs the GL context current.
  if (m_uses.fetch_sub(1) == 1) delete this;
}

bool CCutEffect::AddUser(const void* user) {
  {
    std::lock_guard<std::mutex> lock(m_usersLock);
    if (!m_users.insert(user).second) return false;
  }
  AddUser();
  return true;
}

int32_t CCutEffect::GetFrames() const { return m_params ? SaneCutFrames(m_params->frames) : kDefaultCutEffectFrames; }

bool CCutEffect::Serialize(bool load, HKEY key, const std::string& prefix) {
  if (!m_params || !key) return false;
  CCutEffectParams& p = *m_params;
  struct Field {
    const char* word;
    int32_t* value;
  };
  // The table below holds int32_t pointers, so the two bools travel through locals and are copied
  // back after a load.
  int32_t primary = p.primary, fade = p.fade;
  const Field fields[] = {{"FRAMES ", &p.frames},      {"PRIMARY ", &primary},     {"INTERP ", &p.interpolation},
                          {"EASE ", &p.easeFrames},    {"DIRECTION ", &p.direction}, {"FADE ", &fade},
                          {"WIDTH ", &p.width},        {"HEIGHT ", &p.height}};
  for (const Field& f : fields) {
    const std::string name = f.word + prefix;
    if (load) ReadDword(key, name, f.value);
    else RegSetDword(key, name, DWORD(*f.value));
  }
  if (load) {
    p.frames = SaneCutFrames(p.frames);
    p.primary = primary != 0;
    p.fade = fade != 0;
    // The keys depend on the length and interpolation just loaded. Reusing the old end values
    // keeps a cut-in running from 100 to 0.
    BuildKeyframes(m_keys.empty() ? 0 : m_keys.front(), m_keys.empty() ? 100 : m_keys.back());
  }
  return true;
}

// The loop includes the last frame, so 4 linear frames from 0 to 100 give the keys 0, 25, 50, 75,
// 100. A length of 0 is raised to 1, which avoids dividing by zero and gives two keys.
void CCutEffect::BuildKeyframes(double from, double to) {
  const int32_t frames = std::max(GetFrames(), 1);
  const int32_t mode = m_params ? m_params->interpolation : 0;
  m_keys.assign(size_t(frames) + 1, from);
  for (int32_t n = 0; n <= frames; ++n) m_keys[size_t(n)] = from + (to - from) * Ease(mode, double(n) / frames);
}

double CCutEffect::ProgressAt(int32_t n) const {
  if (m_keys.empty()) return 0;
  const size_t at = size_t(std::clamp<int32_t>(n, 0, int32_t(m_keys.size()) - 1));
  return std::clamp(m_keys[at] / 100.0, 0.0, 1.0);
}

void CCutEffect::ReleaseOwnTexture() {
  if (m_ownTexture && m_texture) glDeleteTextures(1, &m_texture);
  if (m_ownTexture) m_texture = 0;
  m_ownTexture = false;
}

bool CCutEffect::PrepareSceneTexture(uint32_t texture, int32_t width, int32_t height) {
  // The owned texture must go before m_texture is overwritten, or its name would be lost and never
  // deleted.
  ReleaseOwnTexture();
  m_texture = texture;
  m_textureWidth = width;
  m_textureHeight = height;
  return texture != 0;
}

bool CCutEffect::TakeSceneTexture(int32_t width, int32_t height, const uint8_t* pixels) {
  if (!pixels || width <= 0 || height <= 0) return false;
  // A borrowed name is dropped, not deleted, and a new texture made; an owned one is reused and
  // glTexImage2D gives it the new size.
  if (!m_ownTexture) {
    m_texture = 0;
    glGenTextures(1, &m_texture);
    if (!m_texture) return false;
    m_ownTexture = true;
  }
  glBindTexture(GL_TEXTURE_2D, m_texture);
  // Only level 0 is loaded, and the default minifying filter expects mipmaps, so without GL_LINEAR
  // the texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
  m_textureWidth = width;
  m_textureHeight = height;
  return true;
}

// The keys run 0 to 100 for a cut-out and 100 to 0 for a cut-in: the value is how much of the scene is
// gone, so both draw the scene at 1 - value.
void CCutEffect::RenderFrame(int32_t n, int32_t fieldMode, bool outgoing) {
  (void)fieldMode;  // the channel's stencil keeps the field's lines
  (void)outgoing;
  if (!m_texture) return;
  const double gone = (m_kind == CutEffectKind::Static) ? 0.0 : ProgressAt(n);
  const double shown = 1.0 - gone;
  const int32_t direction = m_params ? m_params->direction : 0;
  const bool fade = m_kind == CutEffectKind::Dissolve || (m_params && m_params->fade);
  // The quad in normalised device coordinates and its texture coordinates.
  double x0 = -1, x1 = 1, y0 = -1, y1 = 1, s0 = 0, s1 = 1, t0 = 0, t1 = 1;
  double angle = 0;
  const double sign = (direction == 1 || direction == 3) ? -1.0 : 1.0;
  const bool vertical = direction >= 2;
  switch (m_kind) {
    case CutEffectKind::Push:
      // The target is 2 units wide, so at gone = 0.25 direction 0 shifts x from -1..1 to
      // -0.5..1.5. The texture coordinates stay, so the whole picture slides.
      if (vertical) { y0 += 2 * gone * sign; y1 += 2 * gone * sign; }
      else { x0 += 2 * gone * sign; x1 += 2 * gone * sign; }
      break;
    case CutEffectKind::Wipe:
      // Position and texture coordinate are cut together, so the picture stands still while its
      // edge moves. At shown = 0.25 direction 0 gives x0 = 0.5 and s0 = 0.75: the right quarter of
      // the target shows the right quarter of the picture.
      if (sign > 0) {
        if (vertical) { y0 = 1 - 2 * shown; t0 = gone; }
        else { x0 = 1 - 2 * shown; s0 = gone; }
      } else {
        if (vertical) { y1 = -1 + 2 * shown; t1 = shown; }
        else { x1 = -1 + 2 * shown; s1 = shown; }
      }
      break;
    case CutEffectKind::Hinge:
    case CutEffectKind::PageTurn:
      angle = 90.0 * gone * sign;
      break;
    default:
      break;
  }
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  if (angle != 0) {
    // Turns about the edge the direction names; a page turn turns about the opposite edge.
    const double edge = (m_kind == CutEffectKind::PageTurn ? -1.0 : 1.0) * -sign;
    // Moving the edge to the origin, turning and moving back keeps that edge in place during the
    // turn.
    if (vertical) {
      glTranslated(0, edge, 0);
      glRotated(angle, 1, 0, 0);
      glTranslated(0, -edge, 0);
    } else {
      glTranslated(edge, 0, 0);
      glRotated(angle, 0, 1, 0);
      glTranslated(-edge, 0, 0);
    }
  }
  // Saves the enables, blend function and texture state changed below, so that glPopAttrib gives
  // them back to the caller.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, m_texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4d(1, 1, 1, fade ? shown : 1.0);
  glBegin(GL_QUADS);
  glTexCoord2d(s0, t0); glVertex2d(x0, y0);
  glTexCoord2d(s1, t0); glVertex2d(x1, y0);
  glTexCoord2d(s1, t1); glVertex2d(x1, y1);
  glTexCoord2d(s0, t1); glVertex2d(x0, y1);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glPopAttrib();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace kesto
