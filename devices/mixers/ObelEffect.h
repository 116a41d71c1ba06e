#pragma once
// The Obel board transitions: a dissolve and five wipes, each compiled into a board field animation
// (one display list per field drawing the white shape of the wipe at that field's progress into the key
// layer of the board mixer), which the board then plays by itself.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGL;
class CQuonGLContext;

namespace kesto {

class CFrameBuffer;
class CVlmAnimation;

class CObelEffectParams {
public:
  enum Kind : int32_t { kNone = 0, kDissolve = 2, kSlide = 3, kSplit = 4, kBox = 5, kBlind = 6, kPixel = 7 };
  int32_t chain = -1;     // -1: Run waits for the end; else the handle the animation chains to
  int32_t kind = 0;
  int32_t direction = 0;
  uint8_t reverse = 0;
  int32_t key = 3;        // the key number of every field, and the mixer's mix type
  int32_t mode = 0;       // 0 mix mode 1, 1 mix mode 2 (nothing compiled), 2 and above keep it
  int32_t duration = 0;   // fields; an odd count is raised to the next even one when compiled
  bool operator==(const CObelEffectParams&) const = default;
  static const CObelEffectParams& Defaults();
};

class CObelEffect {
public:
  // The effect of the parameters' kind (the default record without parameters), or none for a kind
  // outside 2-7. A direction of 0 becomes the kind's default.
  static std::unique_ptr<CObelEffect> CreateObelEffect(const CObelEffectParams* params);
  // Draws one dissolve frame at a progress (the canvas clears the key layer with progress 0).
  static void DrawDissolveFrame(float progress, CGL* device);
  // Where compile errors go: the user-interface prompt, posted from the take thread. Without a poster
  // the prompt is asked only on the user-interface thread (or when there is no message hub).
  using ErrorPoster = void (*)(const std::string& text, const std::string& caption);
  static void SetErrorPoster(ErrorPoster poster);
  static constexpr const char* kCompileErrorText = "Error during effect compile";
  static constexpr const char* kCompileErrorCaption = "Compile Effect";

  explicit CObelEffect(const CObelEffectParams& params);
  virtual ~CObelEffect();
  CObelEffect(const CObelEffect&) = delete;
  CObelEffect& operator=(const CObelEffect&) = delete;

  // Runs the effect on the channel's board: clears the key layer, sets the mix, compiles and plays.
  virtual bool Execute(CFrameBuffer* channel);
  // Execute in two steps, for a take that puts its new picture on the board in between: the key layer
  // cleared and the mix set (false when the channel has no board or the kind makes no effect), then the
  // effect compiled and played.
  bool PrepareMix(CFrameBuffer* channel);
  bool RunPrepared();
  // Every operation that takes a device uses the Quon board device when given none.
  virtual bool Compile(CGL* device);
  virtual bool Run(CGL* device);
  virtual bool FreeAnimation();
  virtual void DrawFrame(float progress, CGL* device) = 0;
  virtual bool IsLive() const { return false; }
  virtual void BeginFrame(CGL* device);
  virtual void SetProjection(CGL* device);
  virtual void ResetState(CGL* device);

  // The board context the effect compiles for (Execute takes the channel's).
  void SetBoardContext(CQuonGLContext* board) { m_board = board; }
  const CObelEffectParams& Params() const { return m_params; }
  CVlmAnimation* Animation() const { return m_animation.get(); }
  // The board field steps the last Run waited.
  int WaitedFields() const { return m_waitedFields; }

protected:
  static CGL* DeviceOr(CGL* device);
  // The frame filled in a colour, and a rectangle in one.
  static void Fill(CGL* gl, float r, float g, float b, float a);
  static void Rect(CGL* gl, float left, float bottom, float right, float top);
  // For the wipes that reverse: the progress to draw at, with the frame filled white and the drawing
  // colour set to clear when reversed, else white.
  float PrepareReverse(float progress, CGL* gl) const;

  CObelEffectParams m_params;
  std::unique_ptr<CVlmAnimation> m_animation;
  CFrameBuffer* m_channel = nullptr;
  CQuonGLContext* m_board = nullptr;
  int m_waitedFields = 0;
  bool m_zeroProgress = false;  // every field drawn at progress 0 (the key clear)
};

class CObelDissolve : public CObelEffect {
public:
  using CObelEffect::CObelEffect;
  void DrawFrame(float progress, CGL* device) override;
};

class CObelSlideWipe : public CObelEffect {
public:
  using CObelEffect::CObelEffect;
  void DrawFrame(float progress, CGL* device) override;
};

class CObelSplitWipe : public CObelEffect {
public:
  using CObelEffect::CObelEffect;
  void DrawFrame(float progress, CGL* device) override;
};

class CObelBoxWipe : public CObelEffect {
public:
  using CObelEffect::CObelEffect;
  void DrawFrame(float progress, CGL* device) override;
};

class CObelBlindWipe : public CObelEffect {
public:
  using CObelEffect::CObelEffect;
  void DrawFrame(float progress, CGL* device) override;
};

class CObelPixelWipe : public CObelEffect {
public:
  explicit CObelPixelWipe(const CObelEffectParams& params);
  ~CObelPixelWipe() override = default;
  void DrawFrame(float progress, CGL* device) override;
  const uint8_t* Mask() const { return m_mask; }
  size_t CellsLeft() const { return m_cells.size(); }

private:
  uint8_t m_mask[128] = {};
  std::vector<int32_t> m_cells;
};

}  // namespace kesto
