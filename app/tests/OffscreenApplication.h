#pragma once
// The one QApplication of a Qt test program, made on first use on the off-screen platform.

#include <QApplication>

#include <cstdlib>

namespace kesto::testing {

inline QApplication& Application() {
  static int argc = 1;
  static char name[] = "kesto_app_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // HTML windows: Chromium's sandbox cannot start as root, and there is no GPU here.
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace kesto::testing
