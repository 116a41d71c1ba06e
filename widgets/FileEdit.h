#pragma once
// `CFileEdit`: an edit box for a file path. Without the focus it shows the path shortened in the
// middle ("/home/.../clip.mov") so that long paths stay readable; with the focus the whole path. One
// file dragged from the desktop, with a path of at most 260 characters, becomes its text.

#include <functional>
#include <string>

#include <QLineEdit>
#include <QList>
#include <QUrl>

namespace kesto {

constexpr size_t kFileEditMaxPath = 260;

// The path shortened with an ellipsis before its last part so that it fits `width` as `measure` gives
// widths: as much of the beginning as fits, "...", then the last part.
std::string PathEllipsis(const std::string& path, int width, const std::function<int(const std::string&)>& measure);

// The one dropped file's path; false for several files, a non-file URL or a path over 260 characters.
bool FileEditDropPath(const QList<QUrl>& urls, QString* path);

class CFileEdit : public QLineEdit {
public:
  explicit CFileEdit(QWidget* parent = nullptr);
  // What an unfocused control shows.
  QString DisplayText() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace kesto
