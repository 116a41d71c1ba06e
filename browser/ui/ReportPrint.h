#pragma once
// Printing a report: the column names, then every row in the order shown, struck through in red where
// the record is unavailable, over as many pages as the rows need, each page numbered.

#include <string>

class QPagedPaintDevice;

namespace kesto {

class CBrowserTextView;

// Paints the report onto the device (a printer or a PDF writer); the pages painted, 0 when the device
// cannot be painted on.
int PrintReport(CBrowserTextView& view, QPagedPaintDevice& device, const std::string& title);

}  // namespace kesto
