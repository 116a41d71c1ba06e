/*
 * Prints a report as a plain grid of equally wide columns and equally high rows. The page count
 * follows from the font's height and the page size, and one painter then draws the pages in turn.
 * Rows are read through RecordAt, so they come out in the view's current order.
 */
#include "browser/ui/ReportPrint.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>

#include "browser/BrowserTextView.h"

namespace kesto {

int PrintReport(CBrowserTextView& view, QPagedPaintDevice& device, const std::string& title) {
  QPainter painter;
  if (!painter.begin(&device)) return 0;
  QFont font("Liberation Sans");
  font.setPointSize(9);
  painter.setFont(font);
  // Measuring against the device gives sizes in its own resolution rather than the screen's.
  const QFontMetrics metrics(font, &device);
  const int line = metrics.height() * 5 / 4;
  const int width = device.width();
  const int height = device.height();
  const std::vector<std::string> columns = view.ColumnNames();
  // The lower bound avoids a division by zero when there are no columns.
  const int columnWidth = width / std::max<int>(1, int(columns.size()));
  // The title, the column names and a rule above the rows; the page number below them.
  const int firstRow = line * 3;
  // With a height of 1000 and a line of 20, firstRow is 60 and (1000 - 60 - 40) / 20 gives 45
  // rows. At least one row is kept, since the next division needs it.
  const int rowsPerPage = std::max(1, (height - firstRow - line * 2) / line);
  const int rows = view.RowCount();
  // Rounds up: at 45 rows a page, 46 rows take 90 / 45 = 2 pages. An empty report still prints one
  // page.
  const int pages = std::max(1, (rows + rowsPerPage - 1) / rowsPerPage);

  // The box is one average character narrower than its column, so neighbouring texts do not touch.
  auto cell = [&](int column, int top, const std::string& text) {
    const QRect box(column * columnWidth, top, columnWidth - metrics.averageCharWidth(), line);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(QString::fromStdString(text), Qt::ElideRight, box.width()));
  };
  for (int page = 0; page < pages; ++page) {
    // The device already starts on its first page; a call there would leave a blank sheet.
    if (page > 0) device.newPage();
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, width, line), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(title));
    for (int c = 0; c < int(columns.size()); ++c) cell(c, line, columns[size_t(c)]);
    painter.drawLine(0, firstRow - line / 4, width, firstRow - line / 4);
    const int first = page * rowsPerPage;
    for (int row = first; row < std::min(rows, first + rowsPerPage); ++row) {
      const int record = view.RecordAt(row);
      const int top = firstRow + (row - first) * line;
      painter.setPen(Qt::black);
      for (int c = 0; c < int(columns.size()); ++c) cell(c, top, view.CellText(record, c));
      bool changed = false;
      // True means the record is available and gets no line. The changed flag is not used here.
      if (view.CheckItemStatus(record, changed)) continue;
      painter.setPen(QPen(QColor(255, 0, 0), std::max(1, line / 12)));
      painter.drawLine(0, top + line / 2, width, top + line / 2);
    }
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, height - line, width, line), Qt::AlignHCenter | Qt::AlignVCenter,
                     QString("Page %1 of %2").arg(page + 1).arg(pages));
  }
  painter.end();
  return pages;
}

}  // namespace kesto
