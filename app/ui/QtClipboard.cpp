#include "app/ui/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QThread>

namespace kesto {
namespace {

// Runs fn on the user-interface thread and returns its result.
template <class Fn>
auto OnUiThread(Fn fn) -> decltype(fn()) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) return fn();
  decltype(fn()) result{};
  QMetaObject::invokeMethod(app, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
  return result;
}

QClipboard* SystemClipboard() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

}  // namespace

std::string QtClipboard::MimeType(UINT format) {
  if (format == CF_TEXT) return "text/plain";
  std::string name = GetClipboardFormatName(format);
  return name.empty() ? std::string() : "application/x-kesto-" + name;
}

void QtClipboard::Empty() {
  OnUiThread([] {
    if (QClipboard* clipboard = SystemClipboard()) clipboard->clear();
    return true;
  });
}

bool QtClipboard::SetData(UINT format, std::vector<uint8_t> bytes) {
  std::string mime = MimeType(format);
  if (mime.empty()) return false;
  return OnUiThread([&] {
    QClipboard* clipboard = SystemClipboard();
    if (clipboard == nullptr) return false;
    // Keep the formats already put in this copy.
    auto* data = new QMimeData;
    if (const QMimeData* current = clipboard->mimeData()) {
      for (const QString& type : current->formats()) data->setData(type, current->data(type));
    }
    QByteArray payload(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    if (format == CF_TEXT) {
      data->setText(QString::fromUtf8(payload));
    } else {
      data->setData(QString::fromStdString(mime), payload);
    }
    clipboard->setMimeData(data);
    return true;
  });
}

std::optional<std::vector<uint8_t>> QtClipboard::GetData(UINT format) const {
  std::string mime = MimeType(format);
  if (mime.empty()) return std::nullopt;
  return OnUiThread([&]() -> std::optional<std::vector<uint8_t>> {
    QClipboard* clipboard = SystemClipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    if (data == nullptr) return std::nullopt;
    QByteArray payload;
    if (format == CF_TEXT) {
      if (!data->hasText()) return std::nullopt;
      payload = data->text().toUtf8();
    } else {
      if (!data->hasFormat(QString::fromStdString(mime))) return std::nullopt;
      payload = data->data(QString::fromStdString(mime));
    }
    return std::vector<uint8_t>(payload.begin(), payload.end());
  });
}

bool QtClipboard::IsFormatAvailable(UINT format) const { return GetData(format).has_value(); }

}  // namespace kesto
