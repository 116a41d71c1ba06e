#pragma once
// The macro shot box's button pictures, drawn by the program: for each button a strip of its four states
// (normal, pushed, focused, disabled) on magenta, the image buttons' transparent colour.

#include <QImage>
#include <QString>

namespace kesto {

// "New", "Stop", "Play", "Record", "Save", "Clear" or "Reset"; a null image for any other name.
QImage MacroButtonStrip(const QString& name, int size = 24);

}  // namespace kesto
