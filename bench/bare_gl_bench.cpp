// The yardstick for bench/playout_bench.cpp: a bare program that draws the same on-air picture through
// the same driver (EGL, a desktop GL compatibility context, as the program's channels use) and reads
// every frame back, with none of the program's scene code in between. What it draws, in the same
// perspective (45 degrees, aspect 1, eye at Z = 0) and at the same depth (Z = -2):
// - the full-screen 1920 x 1080 picture with the same diagonal ramp, one texture shown 1:1 (no power
//   of two, no mipmaps);
// - the crawl line (48-pixel bold Arial, white with a dark edge) moving along the bottom across the
//   width, drawn once as a strip and scrolled through a window;
// - a clock of the time of day at the top right, its texture redrawn when the second changes;
// - in the "Title" cases a lit mesh of 3,120 triangles (a torus: 52 x 30 quads) where the 3D title
//   stands, drawn with the depth test on.
// Every pass draws into an RGBA8 frame-buffer object, read as RGBA (no conversion by the driver, no swap
// on the CPU), and every frame is copied out once after it is read, as the memory channel's consumer
// copies it.
//
// The picture goes one of two ways (Route): as a textured quad, or by copy: its texels kept once in
// the target's order (a texture of its rows as they stand on the target, and for half-height fields
// one of each field's rows) and put by glCopyImageSubData into the target, 1:1, with no colour clear
// beneath it (it covers every pixel).
//
// Two ways to make an interlaced frame:
// - Whole: each field drawn over the whole 1920 x 1080 surface and its 540 lines read one at a time
//   straight into their rows (how the program's channels make a field today);
// - Half: each field drawn into a 1920 x 540 frame-buffer object at its own lines' positions (the
//   projection moved by half a frame line, up for the first field and down for the second) and read in
//   one read into its rows with GL_PACK_ROW_LENGTH of two lines.
// "ReadOneFrame" sets the reads of a frame from the off-screen surface and from an RGBA8 frame-buffer
// object against each other.
// "DriverFloor" sets what the driver alone takes for a frame's clears and its full-screen picture.
// "HalfMatchesWhole" draws one frame both ways and counts the bytes that differ ("differing_bytes"):
// whether the cheaper method could take the place of the other without changing what goes on air.
//
// With KESTO_BENCH_FRAMES naming a folder the first, middle and last frame of every case are written
// there as PNG files ("Bare<case>-first.png", ...), upright.
#include <benchmark/benchmark.h>

#define EGL_EGLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFramesPerPlay = 90;
constexpr double kRealTimeRate = 29.97;
constexpr double kSceneDepth = -2.0;
constexpr double kHalfView = 0.8284;  // half the view's height (and width) at that depth
// One pixel at that depth, in scene units: the perspective's aspect is 1, so a pixel is wider than tall.
constexpr double kPixelX = 2.0 * kHalfView / kWidth;
constexpr double kPixelY = 2.0 * kHalfView / kHeight;
constexpr int kCrawlStep = 6;  // pixels a field
constexpr const char* kCrawlText =
    "Markets close higher as the evening session ends with strong trading in every sector";

// Qt draws the text textures; it needs an application object, which needs no display offscreen.
QGuiApplication& Application() {
  static int argc = 1;
  static char name[] = "bare_gl_bench";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication application(argc, argv);
  return application;
}

// A compatibility context on the surfaceless platform, current on a 1920 x 1080 pbuffer (the
// channels' own kind of surface; the passes draw into frame-buffer objects of RGBA8).
class Context {
public:
  Context() {
    auto platformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!platformDisplay) return;
    m_display = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
      return;
    const EGLint configAttribs[] = {EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                    EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                    EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(m_display, configAttribs, &config, 1, &count) || count < 1) return;
    const EGLint contextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                     EGL_NONE};
    m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttribs);
    const EGLint surfaceAttribs[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
    m_surface = eglCreatePbufferSurface(m_display, config, surfaceAttribs);
    m_ok = m_context != EGL_NO_CONTEXT && m_surface != EGL_NO_SURFACE &&
           eglMakeCurrent(m_display, m_surface, m_surface, m_context);
  }
  ~Context() {
    if (m_display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_surface != EGL_NO_SURFACE) eglDestroySurface(m_display, m_surface);
    if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
  }
  bool ok() const { return m_ok; }

private:
  EGLDisplay m_display = EGL_NO_DISPLAY;
  EGLContext m_context = EGL_NO_CONTEXT;
  EGLSurface m_surface = EGL_NO_SURFACE;
  bool m_ok = false;
};

// The same ramp as the program's benchmark picture.
std::vector<uint8_t> PicturePixels() {
  const uint32_t base = 0xFF804020u;
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* at = &pixels[(size_t(y) * kWidth + size_t(x)) * 4];
      std::memcpy(at, &base, 4);
      at[2] = uint8_t(std::min(255, at[2] + (x + y) * 96 / (kWidth + kHeight)));
    }
  return pixels;
}

// White bold text with a one-pixel dark edge on transparent, premultiplied RGBA, top row first.
QImage TextImage(const QString& text, int width, int height) {
  Application();
  QFont font("Arial");
  font.setPixelSize(48);
  font.setBold(true);
  if (width <= 0) width = QFontMetrics(font).horizontalAdvance(text) + 8;
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addText(4, height - 20, font, text);
  painter.setPen(QPen(Qt::black, 2));
  painter.setBrush(Qt::white);
  painter.drawPath(path);
  return image;
}

GLuint MakeTexture(int width, int height, const void* pixels) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  return texture;
}

// A rectangle of pixels at the scene depth, its top left `left` and `top` pixels from the frame's top
// left, its texture's top row at the top.
void DrawPixelRect(double left, double top, double width, double height, double s0 = 0, double s1 = 1) {
  const double x0 = -kHalfView + left * kPixelX, x1 = x0 + width * kPixelX;
  const double y0 = kHalfView - top * kPixelY, y1 = y0 - height * kPixelY;
  glBegin(GL_QUADS);
  glTexCoord2d(s0, 0);
  glVertex3d(x0, y0, kSceneDepth);
  glTexCoord2d(s0, 1);
  glVertex3d(x0, y1, kSceneDepth);
  glTexCoord2d(s1, 1);
  glVertex3d(x1, y1, kSceneDepth);
  glTexCoord2d(s1, 0);
  glVertex3d(x1, y0, kSceneDepth);
  glEnd();
}

// A torus of 52 x 30 quads, 3,120 triangles with their normals, in a buffer object.
class Mesh {
public:
  static constexpr int kRing = 52, kTube = 30;
  static constexpr int kTriangles = kRing * kTube * 2;

  Mesh() {
    std::vector<float> data;  // per vertex: normal, position
    auto vertex = [&](int i, int j) {
      const double u = 2 * M_PI * (i % kRing) / kRing, v = 2 * M_PI * (j % kTube) / kTube;
      const double nx = std::cos(v) * std::cos(u), ny = std::cos(v) * std::sin(u), nz = std::sin(v);
      const double r = 0.5, tube = 0.15;
      for (double value : {nx, ny, nz, r * std::cos(u) + tube * nx, r * std::sin(u) + tube * ny, tube * nz})
        data.push_back(float(value));
    };
    for (int i = 0; i < kRing; ++i)
      for (int j = 0; j < kTube; ++j)
        for (auto [di, dj] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}) vertex(i + di, j + dj);
    glGenBuffers(1, &m_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  ~Mesh() { glDeleteBuffers(1, &m_buffer); }

  void Draw(double angle) const {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    const GLfloat light[] = {0.3f, 0.5f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    const GLfloat gold[] = {1.0f, 0.78f, 0.25f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, gold);
    glPushMatrix();
    glTranslated(0, 0, kSceneDepth);
    glRotated(60, 1, 0, 0);
    glRotated(angle, 0, 0, 1);
    glScaled(0.6, 0.6, 0.6);
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glNormalPointer(GL_FLOAT, 6 * sizeof(float), nullptr);
    glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
    glDrawArrays(GL_TRIANGLES, 0, kTriangles * 3);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glPopMatrix();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
  }

private:
  GLuint m_buffer = 0;
};

struct Content {
  bool picture = true;
  bool crawl = true;
  bool clock = true;
  bool mesh = false;
};

enum class Method { Progressive, Whole, Half };
enum class Route { Quad, Copy };

// The scene's textures and mesh, and the field passes that draw and read it.
class Scene {
public:
  explicit Scene(Content content, Route route = Route::Quad) : m_content(content), m_route(route) {
    if (content.picture) {
      const std::vector<uint8_t> pixels = PicturePixels();
      m_picture = MakeTexture(kWidth, kHeight, pixels.data());
      if (route == Route::Copy) MakeCopies(pixels);
    }
    if (content.crawl) {
      const QImage strip = TextImage(kCrawlText, 0, 80);
      m_crawlWidth = strip.width();
      m_crawl = MakeTexture(strip.width(), strip.height(), strip.constBits());
    }
    if (content.clock) {
      const QImage clock = TextImage("00:00:00", 400, 80);
      m_clock = MakeTexture(400, 80, clock.constBits());
    }
    if (content.mesh) m_mesh = std::make_unique<Mesh>();
    m_ok = m_whole.Make(kHeight) && m_half.Make(kHeight / 2);
  }
  ~Scene() {
    GLuint textures[] = {m_picture, m_crawl, m_clock, m_copy, m_fields[0], m_fields[1]};
    glDeleteTextures(6, textures);
  }
  bool ok() const { return m_ok; }

  // Frame `frame` into `pixels` (GL's row order, bottom row first).
  void Frame(int frame, Method method, uint8_t* pixels) {
    UpdateClock();
    if (method == Method::Progressive) {
      DrawWhole(frame * 2);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      return;
    }
    for (int field = 0; field < 2; ++field) {
      if (method == Method::Whole) ReadWholeField(frame * 2 + field, field, pixels);
      else ReadHalfField(frame * 2 + field, field, pixels);
    }
  }

  void BindWholeTarget() { glBindFramebuffer(GL_FRAMEBUFFER, m_whole.fbo); }

private:
  // An RGBA8 target of the frame's width with depth and stencil: read in the order the frame is kept,
  // with nothing for the driver to convert.
  struct Target {
    GLuint fbo = 0;
    GLuint renderbuffers[2] = {0, 0};
    bool Make(int height) {
      glGenFramebuffers(1, &fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      glGenRenderbuffers(2, renderbuffers);
      glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
      glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, height);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
      const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      return complete;
    }
    ~Target() {
      glDeleteRenderbuffers(2, renderbuffers);
      glDeleteFramebuffers(1, &fbo);
    }
  };

  void DrawWhole(int step) {
    glBindFramebuffer(GL_FRAMEBUFFER, m_whole.fbo);
    glViewport(0, 0, kWidth, kHeight);
    Draw(step, 0.0, m_whole, -1);
  }

  // The field's lines of the whole surface, read a line at a time.
  void ReadWholeField(int step, int field, uint8_t* pixels) {
    DrawWhole(step);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int row = field; row < kHeight; row += 2)
      glReadPixels(0, row, kWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels + size_t(row) * kWidth * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // The field alone at its lines' positions in the half-height target, read in one read: row r of the
  // target is row 2r + field of the frame, whose centre lies half a frame line above (field 0) or below
  // (field 1) the target row's centre.
  void ReadHalfField(int step, int field, uint8_t* pixels) {
    glBindFramebuffer(GL_FRAMEBUFFER, m_half.fbo);
    glViewport(0, 0, kWidth, kHeight / 2);
    Draw(step, (0.5 - field) / (kHeight / 2), m_half, field);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 2 * kWidth);
    glReadPixels(0, 0, kWidth, kHeight / 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels + size_t(field) * kWidth * 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // The scene at field step `step`, the projection moved by `shift` (in normalised device units).
  // The field (0 or 1) of a half-height pass, -1 for the whole target.
  void Draw(int step, double shift, const Target& target, int field) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glTranslated(0, shift, 0);
    const double top = 0.001 * std::tan(22.5 * M_PI / 180.0);
    glFrustum(-top, top, -top, top, 0.001, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    const bool copies = m_route == Route::Copy && m_picture;
    // By copy the picture covers every pixel and nothing needs depth but the mesh.
    if (!copies) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    else if (m_mesh) glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    if (copies) {
      PutPicture(target, field);
    } else if (m_picture) {
      glDisable(GL_BLEND);
      glBindTexture(GL_TEXTURE_2D, m_picture);
      DrawPixelRect(0, 0, kWidth, kHeight);
    }
    if (m_mesh) {
      glDisable(GL_TEXTURE_2D);
      m_mesh->Draw(0.0);
      glEnable(GL_TEXTURE_2D);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (m_crawl) {
      // The strip comes in from the right edge and leaves at the left, through a window of the width.
      const int travel = kWidth + m_crawlWidth;
      const int left = kWidth - (step * kCrawlStep) % travel;
      glBindTexture(GL_TEXTURE_2D, m_crawl);
      DrawPixelRect(left, kHeight - 120, m_crawlWidth, 80);
    }
    if (m_clock) {
      glBindTexture(GL_TEXTURE_2D, m_clock);
      DrawPixelRect(kWidth - 460, 40, 400, 80);
    }
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
  }

  void UpdateClock() {
    if (!m_clock) return;
    const std::time_t now = std::time(nullptr);
    if (now == m_clockTime) return;
    m_clockTime = now;
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", std::localtime(&now));
    const QImage image = TextImage(text, 400, 80);
    glBindTexture(GL_TEXTURE_2D, m_clock);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 400, 80, GL_RGBA, GL_UNSIGNED_BYTE, image.constBits());
  }

  // The picture's rows as they stand on the target (bottom row first: the picture's last row), and
  // each field's rows of it (rows 0, 2, ... and 1, 3, ...), once.
  void MakeCopies(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> upright(pixels.size());
    const size_t row = size_t(kWidth) * 4;
    for (int y = 0; y < kHeight; ++y) std::memcpy(&upright[size_t(y) * row], &pixels[size_t(kHeight - 1 - y) * row], row);
    m_copy = MakeTexture(kWidth, kHeight, upright.data());
    for (int field = 0; field < 2; ++field) {
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 2 * kWidth);
      m_fields[field] = MakeTexture(kWidth, kHeight / 2, upright.data() + size_t(field) * row);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
  }

  // The picture 1:1 on the bound target: its texels copied into the target's renderbuffer.
  void PutPicture(const Target& target, int field) {
    const GLuint source = field < 0 ? m_copy : m_fields[field];
    const int rows = field < 0 ? kHeight : kHeight / 2;
    glCopyImageSubData(source, GL_TEXTURE_2D, 0, 0, 0, 0, target.renderbuffers[0], GL_RENDERBUFFER, 0, 0, 0, 0, kWidth,
                       rows, 1);
  }

  Content m_content;
  Route m_route = Route::Quad;
  GLuint m_copy = 0, m_fields[2] = {0, 0};
  GLuint m_picture = 0, m_crawl = 0, m_clock = 0;
  int m_crawlWidth = 0;
  std::time_t m_clockTime = 0;
  std::unique_ptr<Mesh> m_mesh;
  Target m_whole, m_half;
  bool m_ok = false;
};

std::filesystem::path FrameFolder() {
  const char* folder = std::getenv("KESTO_BENCH_FRAMES");
  return folder && *folder ? std::filesystem::path(folder) : std::filesystem::path();
}

// A frame read by GL (bottom row first) written upright.
void WriteFrame(const std::string& name, const std::vector<uint8_t>& frame) {
  const std::filesystem::path folder = FrameFolder();
  if (folder.empty() || frame.empty()) return;
  std::filesystem::create_directories(folder);
  const QImage image(frame.data(), kWidth, kHeight, QImage::Format_RGBA8888);
  image.mirrored().save(QString::fromStdString((folder / (name + ".png")).string()));
}

void Report(benchmark::State& state, int64_t frames) {
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["x_real_time"] = benchmark::Counter(double(frames) / kRealTimeRate, benchmark::Counter::kIsRate);
}

void Play(benchmark::State& state, const char* name, Method method, Content content, Route route = Route::Quad) {
  Context context;
  if (!context.ok()) return state.SkipWithError("no GL");
  Scene scene(content, route);
  if (!scene.ok()) return state.SkipWithError("no frame-buffer object");
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4), copy(pixels.size());
  std::vector<uint8_t> kept[3];
  int64_t frames = 0;
  for (auto _ : state) {
    for (int frame = 0; frame < kFramesPerPlay; ++frame) {
      scene.Frame(frame, method, pixels.data());
      std::memcpy(copy.data(), pixels.data(), pixels.size());  // the consumer's copy out
      if (frame == 0) kept[0] = copy;
      if (frame == kFramesPerPlay / 2) kept[1] = copy;
      if (frame == kFramesPerPlay - 1) kept[2] = copy;
    }
    frames += kFramesPerPlay;
  }
  Report(state, frames);
  const char* which[] = {"first", "middle", "last"};
  for (int i = 0; i < 3; ++i) WriteFrame(std::string(name) + "-" + which[i], kept[i]);
}

const Content kMain{};
const Content kTitle{.mesh = true};
const Content kCrawlOnly{.picture = false, .crawl = true, .clock = false};

void BareMainScene1080iWhole(benchmark::State& state) { Play(state, "BareMainScene1080iWhole", Method::Whole, kMain); }
void BareMainScene1080iHalf(benchmark::State& state) { Play(state, "BareMainScene1080iHalf", Method::Half, kMain); }
void BareMainScene1080iTitleWhole(benchmark::State& state) {
  Play(state, "BareMainScene1080iTitleWhole", Method::Whole, kTitle);
}
void BareMainScene1080iTitleHalf(benchmark::State& state) {
  Play(state, "BareMainScene1080iTitleHalf", Method::Half, kTitle);
}
void BareMainScene1080p(benchmark::State& state) { Play(state, "BareMainScene1080p", Method::Progressive, kMain); }
void BareMainScene1080pTitle(benchmark::State& state) {
  Play(state, "BareMainScene1080pTitle", Method::Progressive, kTitle);
}
void BareCrawl1080p(benchmark::State& state) { Play(state, "BareCrawl1080p", Method::Progressive, kCrawlOnly); }
void BareMainScene1080iHalfCopy(benchmark::State& state) {
  Play(state, "BareMainScene1080iHalfCopy", Method::Half, kMain, Route::Copy);
}
void BareMainScene1080iTitleHalfCopy(benchmark::State& state) {
  Play(state, "BareMainScene1080iTitleHalfCopy", Method::Half, kTitle, Route::Copy);
}
void BareMainScene1080pCopy(benchmark::State& state) {
  Play(state, "BareMainScene1080pCopy", Method::Progressive, kMain, Route::Copy);
}
BENCHMARK(BareMainScene1080iHalfCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BareMainScene1080iTitleHalfCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BareMainScene1080pCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BareMainScene1080iWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BareMainScene1080iHalf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BareMainScene1080iTitleWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BareMainScene1080iTitleHalf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BareMainScene1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BareMainScene1080pTitle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BareCrawl1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The read of one 1920 x 1080 frame in its three ways (argument): 0, from the off-screen surface in its
// own order (blue first) with red and blue swapped on the CPU after; 1, from the surface as RGBA, the
// driver converting every pixel; 2, from an RGBA8 frame-buffer object as RGBA, as it is.
void ReadOneFrame(benchmark::State& state) {
  Context context;
  if (!context.ok()) return state.SkipWithError("no GL");
  Scene scene(kMain);
  if (!scene.ok()) return state.SkipWithError("no frame-buffer object");
  const int way = int(state.range(0));
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  scene.Frame(0, Method::Progressive, pixels.data());  // the same picture on the target
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(0.1f, 0.3f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (auto _ : state) {
    if (way == 2) {
      scene.BindWholeTarget();
      glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else if (way == 1) {
      glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    } else {
      glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
      for (size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(ReadOneFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the driver takes for one 1920 x 1080 frame on the RGBA8 target, with nothing read (argument):
// 0, a clear of the colour; 1, a clear of the colour, depth and stencil (what every frame of a scene
// costs before anything is drawn); 2, that and the full-screen picture shown 1:1 as drawn here (the
// texture replacing the colour, no blending); 3, the same picture with the states a picture element
// keeps on air (blended, through the stencil test of the scene's masks).
void DriverFloor(benchmark::State& state) {
  Context context;
  if (!context.ok()) return state.SkipWithError("no GL");
  Scene scene(Content{.picture = false, .crawl = false, .clock = false});
  if (!scene.ok()) return state.SkipWithError("no frame-buffer object");
  const int what = int(state.range(0));
  const std::vector<uint8_t> pixels = PicturePixels();
  const GLuint picture = MakeTexture(kWidth, kHeight, pixels.data());
  scene.BindWholeTarget();
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  if (what == 3) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NOTEQUAL, 255, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  }
  glClearColor(0, 0, 0, 0);
  for (auto _ : state) {
    glClear(what == 0 ? GLbitfield(GL_COLOR_BUFFER_BIT)
                      : GLbitfield(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
    if (what >= 2) {
      glBegin(GL_QUADS);
      glTexCoord2d(0, 0);
      glVertex2d(-1, -1);
      glTexCoord2d(1, 0);
      glVertex2d(1, -1);
      glTexCoord2d(1, 1);
      glVertex2d(1, 1);
      glTexCoord2d(0, 1);
      glVertex2d(-1, 1);
      glEnd();
    }
    glFinish();
  }
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteTextures(1, &picture);
}
BENCHMARK(DriverFloor)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame made both ways, with the title mesh (argument 1) or without (0): the bytes in which the
// half-height passes differ from the whole-surface ones, and the largest difference of one byte.
void HalfMatchesWhole(benchmark::State& state) {
  Context context;
  if (!context.ok()) return state.SkipWithError("no GL");
  const bool mesh = state.range(0) != 0;
  Scene scene(mesh ? kTitle : kMain);
  if (!scene.ok()) return state.SkipWithError("no frame-buffer object");
  std::vector<uint8_t> whole(size_t(kWidth) * kHeight * 4), half(whole.size());
  int64_t differing = 0;
  int largest = 0;
  for (auto _ : state) {
    scene.Frame(10, Method::Whole, whole.data());
    scene.Frame(10, Method::Half, half.data());
    differing = 0;
    largest = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
      const int difference = std::abs(int(whole[i]) - int(half[i]));
      differing += difference != 0;
      largest = std::max(largest, difference);
    }
  }
  state.counters["differing_bytes"] = double(differing);
  state.counters["largest_difference"] = double(largest);
  const std::string name = mesh ? "BareHalfMatchesWholeTitle" : "BareHalfMatchesWhole";
  WriteFrame(name + "-whole", whole);
  WriteFrame(name + "-half", half);
}
BENCHMARK(HalfMatchesWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One frame of each method with the picture as a quad and by copy, with the title mesh (argument 1) or
// without (0): the bytes in which the two routes differ and the largest difference.
void CopyMatchesQuad(benchmark::State& state) {
  Context context;
  if (!context.ok()) return state.SkipWithError("no GL");
  const bool mesh = state.range(0) != 0;
  const Method method = state.range(1) == 0 ? Method::Progressive : Method::Half;
  Scene quad(mesh ? kTitle : kMain), copy(mesh ? kTitle : kMain, Route::Copy);
  if (!quad.ok() || !copy.ok()) return state.SkipWithError("no frame-buffer object");
  std::vector<uint8_t> a(size_t(kWidth) * kHeight * 4), b(a.size());
  int64_t differing = 0;
  int largest = 0;
  for (auto _ : state) {
    quad.Frame(10, method, a.data());
    copy.Frame(10, method, b.data());
    differing = 0;
    largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      const int difference = std::abs(int(a[i]) - int(b[i]));
      differing += difference != 0;
      largest = std::max(largest, difference);
    }
  }
  state.counters["differing_bytes"] = double(differing);
  state.counters["largest_difference"] = double(largest);
  const std::string name = std::string("BareCopyMatchesQuad") + (mesh ? "Title" : "") +
                           (method == Method::Half ? "Half" : "Progressive");
  WriteFrame(name + "-quad", a);
  WriteFrame(name + "-copy", b);
}
BENCHMARK(CopyMatchesQuad)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
