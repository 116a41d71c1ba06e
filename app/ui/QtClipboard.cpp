/*
 * Exchanges data between the program's numbered clipboard formats and Qt's MIME data. Each
 * operation turns the format into a MIME type, then moves to the user-interface thread and works
 * on the system clipboard there. Text is converted as UTF-8, packed pictures gain or lose the
 * 14-byte BMP file header, and registered formats pass through as raw bytes. Because SetData adds
 * to what is already there, a new copy starts with Empty, followed by one SetData for each format.
 */
#include "app/ui/QtClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMetaObject>
#include <QMimeData>
#include <QThread>

#include <memory>

namespace kesto {
namespace {

// Runs fn on the user-interface thread and returns its result.
template <class Fn>
auto OnUiThread(Fn fn) -> decltype(fn()) {
  QCoreApplication* app = QCoreApplication::instance();
  // A blocking queued call to the current thread would wait for itself, so there fn runs directly.
  // It also runs directly when there is no application object.
  if (app == nullptr || QThread::currentThread() == app->thread()) return fn();
  // The result type must be default constructible, and fn may not return void. Capturing by
  // reference works because the caller waits until the call has run.
  decltype(fn()) result{};
  QMetaObject::invokeMethod(app, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
  return result;
}

QClipboard* SystemClipboard() {
  // An application without a GUI has no clipboard; callers get null and report failure or no data.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

constexpr qsizetype kBmpFileHeader = 14;
constexpr qsizetype kDibInfoHeader = 40;

uint32_t ReadLe32(const char* p) {
  // Each byte passes through uint8_t so that a negative char does not spread its sign bits. The
  // bytes 28 00 00 00 (hex) read as 40.
  return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
         uint32_t(uint8_t(p[3])) << 24;
}

void PutLe32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

// A packed picture (info header, palette, rows) as a BMP file: the file header in front.
QByteArray BmpFileOf(const QByteArray& dib) {
  if (dib.size() < kDibInfoHeader) return {};
  const uint32_t headerSize = ReadLe32(dib.constData());
  const int bits = uint8_t(dib[14]) | uint8_t(dib[15]) << 8;
  const uint32_t used = ReadLe32(dib.constData() + 32);
  // Up to 8 bits a colour count of 0 means the full palette. An 8-bit picture then has 256 entries
  // of 4 bytes, so its rows start at 14 + 40 + 1024 = 1078; a 24-bit one starts at 54.
  const uint64_t palette = bits <= 8 ? (used ? used : (1u << bits)) : 0;
  const uint64_t offset = kBmpFileHeader + uint64_t(headerSize) + palette * 4;
  // The sum is kept in 64 bits so that a huge colour count cannot wrap round and pass this check.
  if (headerSize < kDibInfoHeader || offset > uint64_t(kBmpFileHeader + dib.size())) return {};
  QByteArray file(kBmpFileHeader, 0);
  file[0] = 'B';
  file[1] = 'M';
  PutLe32(file.data() + 2, uint32_t(kBmpFileHeader + dib.size()));
  PutLe32(file.data() + 10, uint32_t(offset));
  return file + dib;
}

// The packed picture of a BMP file, or of any picture another program put on the clipboard (as 24-bit
// rows, which every reader of packed pictures takes).
QByteArray DibOf(const QMimeData& data) {
  if (data.hasFormat("image/bmp")) {
    const QByteArray file = data.data("image/bmp");
    // A BMP already on the clipboard keeps its own depth and palette, as only the file header is
    // cut off. A file too short or without the BM mark falls through to Qt's decoded picture.
    if (file.size() > kBmpFileHeader + kDibInfoHeader && file.startsWith("BM")) return file.mid(kBmpFileHeader);
  }
  if (!data.hasImage()) return {};
  const QImage image = qvariant_cast<QImage>(data.imageData()).convertToFormat(QImage::Format_RGB888);
  if (image.isNull()) return {};
  QByteArray file;
  QBuffer buffer(&file);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "BMP") || file.size() <= kBmpFileHeader) return {};
  return file.mid(kBmpFileHeader);
}

}  // namespace

std::string QtClipboard::MimeType(UINT format) {
  if (format == CF_TEXT) return "text/plain";
  if (format == kDibFormat) return "image/bmp";
  std::string name = GetClipboardFormatName(format);
  return name.empty() ? std::string() : "application/x-kesto-" + name;
}

void QtClipboard::Empty() {
  OnUiThread([] {
    // The returned true has no meaning; OnUiThread needs a value to carry back.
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
    // Freed here when the bytes are refused; the clipboard takes it otherwise.
    auto data = std::make_unique<QMimeData>();
    // setMimeData replaces the whole content, so the present formats are copied into the new
    // object first. Without this, storing a second format would drop the first.
    if (const QMimeData* current = clipboard->mimeData()) {
      for (const QString& type : current->formats()) data->setData(type, current->data(type));
    }
    QByteArray payload(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    if (format == CF_TEXT) {
      data->setText(QString::fromUtf8(payload));
    } else if (format == kDibFormat) {
      const QByteArray file = BmpFileOf(payload);
      // A picture whose header does not fit its size is refused before the clipboard is touched.
      if (file.isEmpty()) return false;
      data->setData("image/bmp", file);
      // Programs that take only their own picture formats get it through Qt's conversions.
      const QImage image = QImage::fromData(file, "BMP");
      if (!image.isNull()) data->setImageData(image);
    } else {
      data->setData(QString::fromStdString(mime), payload);
    }
    clipboard->setMimeData(data.release());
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
    } else if (format == kDibFormat) {
      payload = DibOf(*data);
      if (payload.isEmpty()) return std::nullopt;
    } else {
      // A registered format that is present but holds no bytes yields an empty vector, not
      // nullopt.
      if (!data->hasFormat(QString::fromStdString(mime))) return std::nullopt;
      payload = data->data(QString::fromStdString(mime));
    }
    return std::vector<uint8_t>(payload.begin(), payload.end());
  });
}

// This reads and converts the data in full, so asking for a picture costs as much as fetching it.
bool QtClipboard::IsFormatAvailable(UINT format) const { return GetData(format).has_value(); }

}  // namespace kesto
