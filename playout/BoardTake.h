#pragma once
// What a take on the Quon board needs of the layers above the channel: the board field animation the
// take compiles the scene into, and the board's video effects (a dissolve and the wipes) that mix the
// new picture in. The mixer layer installs the maker; without one a board channel takes only cuts.

#include <cstdint>
#include <memory>

#include "gl_resources/contexts/BoardServices.h"

class CGL;
class CQuonGLContext;

namespace kesto {

class CFrameBuffer;

// The parameters of a board video effect; kind 0 or 1 names none.
struct BoardEffectParams {
  int32_t chain = -1;  // -1: the effect's run waits for its end; else the handle it chains to
  int32_t kind = 0;    // 2 dissolve, 3 slide, 4 split, 5 box, 6 blind, 7 pixel wipe
  int32_t direction = 0;
  uint8_t reverse = 0;
  int32_t key = 3;       // the key of the effect's fields and the mixer's mix type
  int32_t mode = 0;      // 0 mix mode 1, 1 mix mode 2 (nothing compiled), 2 and above keep it
  int32_t duration = 0;  // fields
};

// The board play parameters a remote play hands to a board channel: the effect of its take.
struct BoardPlayParams : BoardEffectParams {};

// The scene's board field animation, as the take builds and plays it.
class IBoardTakeAnimation : public IBoardFieldAnimation {
public:
  // Back to no fields and no animation on the board; its lists are deleted.
  virtual void Reset() = 0;
  // Creates the animation on the board in a mode: 99 for the alternate blend mode, else 1.
  virtual bool CreateOnBoard(int32_t mode) = 0;
  // One field: the list drawn into a board buffer. The animation owns the list from here on.
  virtual bool AddListField(int32_t buffer, uint32_t list) = 0;
  // Marks the play record for the next start.
  virtual void Arm() = 0;
  // Steps the board up to `fields` fields (fewer than 1: one look); true once the animation has ended.
  virtual bool Poll(int32_t fields) = 0;
  virtual bool Stop() = 0;
};

// A board video effect made from its parameters.
class IBoardVideoEffect {
public:
  virtual ~IBoardVideoEffect() = default;
  // Clears the key layer and sets the board's mix, before the new picture reaches the board.
  virtual bool PrepareMix(CFrameBuffer* channel) = 0;
  // Compiles the effect and plays it on the channel's board; true when it ran.
  virtual bool Run(CFrameBuffer* channel) = 0;
};

class IBoardTakeMaker {
public:
  virtual ~IBoardTakeMaker() = default;
  virtual std::unique_ptr<IBoardTakeAnimation> MakeAnimation(CQuonGLContext* board) = 0;
  // The effect the parameters name; none for a kind that names none.
  virtual std::unique_ptr<IBoardVideoEffect> CreateEffect(const BoardEffectParams& params) = 0;
};

namespace ChannelServices {
void SetBoardTakeMaker(IBoardTakeMaker* maker);  // not owned
IBoardTakeMaker* BoardTakeMaker();
}  // namespace ChannelServices

}  // namespace kesto
