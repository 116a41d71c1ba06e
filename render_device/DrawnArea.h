#pragma once
// The area of a frame-buffer object drawn since its last whole colour clear, or since a picture was
// put over all of it. Everywhere else the target still holds that ground, so the next clear to the
// same colour, or put of the same picture, need only cover the area: a crawl along the bottom of a
// 1080-line raster then costs the software driver a clear of its own strip a frame instead of a fill
// of the whole target, and a full-screen picture under it a copy of the strip.
//
// The device notes every drawing call (the box the scissor test bounds it by, or the whole target);
// a target is followed from a whole clear made through ClearColour until anything the device cannot
// bound draws on it. Only frame-buffer objects drawing into one colour renderbuffer are followed: a
// surface's buffer may change under a swap, a texture may take texels by other ways. Writers that
// bypass the device must call ForgetDrawnAreas.

#include <GL/gl.h>

#include "render_device/Ground.h"

namespace kesto::render {

// Before a drawing call on the bound draw target.
void NoteDrawing();
// A drawing call that may reach any pixel of the bound draw target.
void NoteWholeDrawing();
// Pixels [x0, x1) x [y0, y1) of the bound draw target were written.
void NoteDrawnBox(GLint x0, GLint y0, GLint x1, GLint y1);
// Forgets what the current context's targets held (a pass that may draw outside the device, a
// target made anew).
void ForgetDrawnAreas();

// Clears the colour of the bound draw target to `colour` under `mask` (the clear colour, mask and
// scissor test are the caller's to set back), scissored to `scissor` when `scissorOn`. A whole clear
// to the colour the target was last cleared to (every component 0 or 1) covers only what was drawn since;
// true when it was cut so.
bool ClearColour(const GLfloat colour[4], const GLboolean mask[4], bool scissorOn, const GLint scissor[4]);

// A picture put over every pixel of the bound draw target, its texels as they are. Where the target
// holds the same ground outside its drawn area, only that area needs the put: true, with the area.
// Either way the target is followed from here on.
bool PutGround(const Ground& ground, Area& area);

// Whether the bound read target is followed: everywhere outside `area` it holds `ground`, so a read
// into pixels that already hold the same elsewhere need only take the area.
bool HeldOutsideDrawnArea(Ground& ground, Area& area);

// Following on or off (on by default): off, every clear, put and read through it is whole (for
// comparisons).
void SetFollowDrawnAreas(bool on);

// Whole clears cut to the drawn area since the process started (tests, benchmark).
long long ClearsCutToDrawnArea();

}  // namespace kesto::render
