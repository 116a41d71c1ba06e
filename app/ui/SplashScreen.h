#pragma once
// The start-up splash screen with its status line.

#include <QSplashScreen>

namespace kesto {

class SplashScreen : public QSplashScreen {
  Q_OBJECT
public:
  SplashScreen();
  void ShowStatus(const QString& text);
};

}  // namespace kesto
