/*
 * Fits the Obel animation and effects to the interfaces through which a board take works. The
 * static maker hands out an animation, which is created, filled with fields, started and polled
 * until the board has shown them, or a video effect, which prepares the mix and then runs it.
 * InstallObelBoardTake registers or withdraws that maker.
 */
#include "devices/mixers/ObelBoardTake.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "animation/BoardAnimation.h"
#include "devices/mixers/ObelEffect.h"
#include "gl_resources/contexts/QuonGLContext.h"
#include "playout/BoardTake.h"
#include "render_device/GL.h"

namespace kesto {
namespace {

CGL* BoardDevice() { return GL(kQuonDevice); }

// The scene's board field animation: one list per field, each drawn into a board buffer.
class CObelTakeAnimation : public IBoardTakeAnimation {
public:
  // A null board counts as one board, and Poll then has no context on which to wait for fields.
  explicit CObelTakeAnimation(CQuonGLContext* board)
      : m_animation(1, board ? board->GetBoardCount() : 1), m_board(board) {}

  bool Create(int mode, int, void*) override { return CreateOnBoard(mode); }
  bool AddField(int count, const BoardFieldPair* pairs, CGL* device, bool) override {
    std::vector<VlmPair> fields;
    for (int i = 0; pairs && i < count; ++i) fields.push_back({uint32_t(pairs[i].buffer), pairs[i].list});
    return m_animation.AddField(int(fields.size()), fields.data(), device ? device : BoardDevice(), true);
  }
  bool Start(CGL* device) override { return m_animation.Play(device ? device : BoardDevice()); }
  // The time argument is not used; the limit is counted in fields, so 10 fields allow 4 * 10 + 8 =
  // 48 steps.
  bool WaitUntilDone(unsigned) override { return Poll(4 * std::max(1, m_animation.FieldCount()) + 8); }
  void ClearChain(int handle) override { m_animation.ClearChain(handle); }

  void Reset() override { m_animation.Reset(BoardDevice()); }
  bool CreateOnBoard(int32_t mode) override { return m_animation.Create(mode, BoardDevice()); }
  bool AddListField(int32_t buffer, uint32_t list) override {
    const VlmPair pair{uint32_t(buffer), list};
    return m_animation.AddField(1, &pair, BoardDevice(), true);
  }
  void Arm() override { m_animation.SetPlayFlag(true); }
  bool Poll(int32_t fields) override {
    // The board moves a field at each wait for one; the animation's end event says when it is done.
    CGL* device = BoardDevice();
    void* context = m_board ? m_board->GetContextHandle() : nullptr;
    for (int32_t i = 0; i < std::max(fields, 1); ++i) {
      if (m_animation.Wait(0)) return true;
      // Fields cannot be waited for without a device and context, so one timed wait gives the
      // answer.
      if (!device || !context) return m_animation.Wait(16);
      device->WaitForField(1, context);
    }
    // Asked once more, because the last field waited for may have ended the animation.
    return m_animation.Wait(0);
  }
  bool Stop() override { return m_animation.Stop(BoardDevice()); }

private:
  CVlmAnimation m_animation;
  CQuonGLContext* m_board;
};

class CObelTakeEffect : public IBoardVideoEffect {
public:
  explicit CObelTakeEffect(std::unique_ptr<CObelEffect> effect) : m_effect(std::move(effect)) {}
  bool PrepareMix(CFrameBuffer* channel) override { return m_prepared = m_effect->PrepareMix(channel); }
  // A prepared mix serves one run: Run prepares only if the caller has not, and clears the flag so
  // that the next run prepares again.
  bool Run(CFrameBuffer* channel) override {
    if (!m_prepared && !PrepareMix(channel)) return false;
    m_prepared = false;
    return m_effect->RunPrepared();
  }

private:
  std::unique_ptr<CObelEffect> m_effect;
  bool m_prepared = false;
};

class CObelTakeMaker : public IBoardTakeMaker {
public:
  std::unique_ptr<IBoardTakeAnimation> MakeAnimation(CQuonGLContext* board) override {
    return std::make_unique<CObelTakeAnimation>(board);
  }
  std::unique_ptr<IBoardVideoEffect> CreateEffect(const BoardEffectParams& params) override {
    CObelEffectParams obel;
    obel.chain = params.chain;
    obel.kind = params.kind;
    obel.direction = params.direction;
    obel.reverse = params.reverse;
    obel.key = params.key;
    obel.mode = params.mode;
    obel.duration = params.duration;
    std::unique_ptr<CObelEffect> effect = CObelEffect::CreateObelEffect(&obel);
    // A kind that CreateObelEffect does not know must give null here, as the wrapper uses its
    // effect without a test.
    if (!effect) return nullptr;
    return std::make_unique<CObelTakeEffect>(std::move(effect));
  }
};

// Static, so the plain pointer registered below stays valid while the program runs.
CObelTakeMaker g_maker;

}  // namespace

void InstallObelBoardTake(bool on) { ChannelServices::SetBoardTakeMaker(on ? &g_maker : nullptr); }

}  // namespace kesto
