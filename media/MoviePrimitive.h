#pragma once
// The movie element (type 27): a flat picture in a scene that shows a movie frame by frame, in step with
// the scene's timeline or running freely. It owns a movie source, which reads the movie and its matte and
// uploads frames, and an inner 2D image element, which owns the pooled frame texture, draws it, carries
// the image effect and answers hit tests. Before each draw the current frame is uploaded into the inner
// element's texture on the thread that renders the scene. Text windows embed it as a picture.
//
// Threads: loading, changing and records on the user-interface thread with the canvas's context current;
// drawing on the thread that renders the scene. The scene graph's render lock keeps the two apart.

#include <atomic>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "elements/2DObjectPrimitive.h"
#include "elements/TextImage.h"
#include "media/MovieMgr.h"
#include "platform/Variant.h"
#include "scene/Primitive.h"
#include "scene/SceneObjectFactory.h"
#include "scene/SceneServices.h"
#include "text2d/EmbeddedMedia.h"

namespace kesto {

class CMoviePrimitive : public CPrimitive, public C2DTextImage, public IEmbeddedMovie, public IFreeRunningMedia {
public:
  CMoviePrimitive();
  ~CMoviePrimitive() override;

  // ---- options and range (false without a movie source) ----
  bool SetMovieOptions(const std::string* file, const bool* loop, const bool* spare, const bool* ignorePauses,
                       const bool* playToEnd, const float* rate, const bool* invertAlpha, const int* interlace);
  bool GetMovieOptions(std::string* file, bool* loop, bool* spare, bool* ignorePauses, bool* playToEnd, float* rate,
                       bool* invertAlpha, int* interlace) const;
  // Loop-to is kept at or below the last frame (logged when it had to move).
  bool SetMovieRange(const int* first, const int* last, const int* loopTo);
  bool GetMovieRange(int* first, int* last, int* loopTo) const;
  bool SetMovieFile(const std::string& path);
  std::string GetMovieFile() const;
  std::string GetMovieFileName() const;
  // reload: the movie is set up again for a changed grabber (programs rebuilt).
  bool LoadMovie(int32_t reload) override;
  bool ChangeMovie(const std::string& path, bool revert, bool quiet, bool reload);
  void SetMovieFrame(int frame);
  int GetMovieCounter() const;
  bool GetIgnorePauses() const { return Movie && Movie->IgnorePauses; }
  bool GetPlayToEnd() const { return Movie && Movie->PlayToEnd; }
  // A movie that runs through pauses counts its own frames.
  bool IsFreeRunning() const override { return GetIgnorePauses(); }
  bool IsMovieDone(int frame);
  bool IsSameMovie(const CPrimitive* other) const;
  // A new copy of a playing scene goes on from the old copy's movie position.
  void TakeUpdateState(CPrimitive* old) override;
  void SetPreload(bool preload, bool readNow) override;
  bool IsPreload();
  void ClearTemplateSize();
  std::pair<int, int> GetTemplateSize();
  void SetTemplateSize(int width, int height);
  float GetFrameRate() const;
  double GetMoviePixelAspect();
  void UpdatePrograms();
  bool ShowStillImage(const std::string& path);
  bool LeaveStillImage() { return ShowStillImage(""); }
  void StepFrame();
  // For geometry that uses the movie as its texture.
  bool UpdateTextureFrame(int frame, int field);
  bool IsTopDown() const;
  void UseMovieProgram(bool on);

  // ---- IEmbeddedMovie: switches 0 loop, 1 spare, 2 ignore pauses, 3 play to end, 7 invert alpha ----
  void SetMovieOptions(const std::string& path, const std::array<bool, 8>& switches) override;
  void SetMovieRange(int32_t in, int32_t out, int32_t loop) override;
  C2DObjectPrimitive* GetImageElement() override { return ImageElement.get(); }
  void SetInvertAlpha(bool on) override;
  bool RefreshTexture() override;
  void ResetEmbeddedStart() override { m_embeddedStart.store(kWaitingToStart); }
  void StartEmbeddedIfDue(CPrimitive* window) override;
  // The start frame of a movie in a text's geometry: kNotLaidOut outside one, kWaitingToStart until its
  // quad first enters the clip, then the frame counter of that moment.
  static constexpr int32_t kNotLaidOut = -2;
  static constexpr int32_t kWaitingToStart = -1;
  int32_t GetEmbeddedStart() const { return m_embeddedStart.load(); }

  // ---- element operations ----
  void Draw(const FrameValues* values, void* context, int32_t flags) override;
  int32_t RenderAt(const FrameValues* values, int32_t frame, int32_t field) override;
  void SetFrameValues(const FrameValues* values) override;
  void GetExtent(double* width, double* height) override;
  bool ProjectCorners(int32_t frame, int32_t field, double* x, double* y, double* z, void* device,
                      const double* projection, const int32_t* viewport) override;
  void Serialize(Archive& ar) override;
  void ReloadMedia() override { LoadMovie(0); }
  // First flag: the inner element goes (its image effect with it).
  void UpdateMedia(bool freeInner, bool) override;
  bool HasMedia() override;
  // The counter advance switch.
  bool StartMediaPlayback(bool on) override;
  void ApplyProperties() override;
  // The properties' pixel aspect onto the picture, and a changed "_Movie Path and File" loaded (with revert).
  void RefreshContent() override;
  bool PreloadMedia() override { return Movie && Movie->PrepareRange(true); }
  void SetFlagG(bool v) override;
  void ToggleFlagG() override { SetFlagG(!GetFlagG()); }
  void SetMaskBits(uint8_t bits) override;
  void SetMaskOption(bool v) override;
  std::string GetDescription() const override { return GetMovieFileName(); }
  HRESULT RefetchFrame();
  void SetAlphaTrim(bool on);
  void SetSoftMask(bool on) override;
  bool GetSoftMask() const override;
  // The two update switches (Zeltrin and external updates), kept here and on the inner element.
  void SetUpdateSwitches(int32_t zeltrin, int32_t external) override;
  void DisableLink() override { LinkSettings &= ~0xFF; }

  // ---- C2DTextImage ----
  void DrawImage(CPrimitive* caller, const FrameValues* values, int left, int top, int right, int bottom,
                 int referenceWidth, int referenceHeight) override;
  void SetDrawMode(int mode) override;
  void SetImageName(const char* name) override;

  // ---- properties of the element ----
  bool GetMovieProperty(const std::string& name, Variant& out);
  void SetMovieProperty(const std::string& name, const Variant& value);

  std::unique_ptr<CMovieMgr> Movie;
  std::string LinkSource, LinkTable, LinkField;
  int32_t LinkRecord = 1;
  int32_t LinkSettings = 0;
  int32_t ZeltrinUpdate = 0, ExternalUpdate = 0;
  bool FrameTextureReady = false;
  std::unique_ptr<C2DObjectPrimitive> ImageElement;
  bool ShowingStill = false;

private:
  void DrawMovie(const FrameValues* values, int32_t frame, int32_t field, bool fieldDraw);
  bool SceneHeld() const;
  C2DObjectPrimitive& MakeInner();
  bool SetupInnerTexture(const std::string& name);
  std::string NodeOrFileName() const;
  void CopyTextureSettingsFrom(const C2DObjectPrimitive& inner);

  // The frame counter of the caller's channel: its play frame while it plays, else its current frame.
  static int32_t FrameCounterOf(const CPrimitive* caller);

  CElementPropertyValues m_localProperties;
  int m_drawMode = -1;
  std::atomic<int32_t> m_embeddedStart{kNotLaidOut};
};

// The element factory's maker for type id 27.
void RegisterMovieElement();

}  // namespace kesto
