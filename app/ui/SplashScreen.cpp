/*
 * Draws the start-up picture in code, so it needs no image file, and shows status text over it.
 */
#include "app/ui/SplashScreen.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace kesto {
namespace {

QPixmap DrawSplash() {
  QPixmap pixmap(480, 240);
  pixmap.fill(QColor(16, 24, 48));
  QPainter painter(&pixmap);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPointSize(32);
  font.setBold(true);
  painter.setFont(font);
  // Taking 60 off the bottom centres the title at y 90 instead of 120, above the status line.
  painter.drawText(pixmap.rect().adjusted(0, 0, 0, -60), Qt::AlignCenter, "Kesto");
  return pixmap;
}

}  // namespace

SplashScreen::SplashScreen() : QSplashScreen(DrawSplash()) { setObjectName("KestoSplash"); }

void SplashScreen::ShowStatus(const QString& text) {
  showMessage(text, Qt::AlignBottom | Qt::AlignHCenter, Qt::white);
  // Handles waiting events during start-up, so event handlers can run inside this call.
  QCoreApplication::processEvents();
}

}  // namespace kesto
