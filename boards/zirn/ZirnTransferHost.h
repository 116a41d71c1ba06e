#pragma once
// What a transfer to the board's own player asks of the program above the boards: the canvas view's
// rendering held while the text engine is read, places in the canvas view's window, the main frame's
// status line, whether a playlist runs, the keys and events handed to a transfer and the panel's GPI hold. The program installs one host; without it a transfer maps
// the scene through its raster, shows nothing on a status line and knows of no playlist.

#include <mutex>
#include <string>

namespace kesto {

class IZirnTransferHost {
public:
  virtual ~IZirnTransferHost() = default;
  // Holds the canvas view's rendering until the lock goes; an empty lock without a canvas view.
  virtual std::unique_lock<std::recursive_mutex> LockCanvasRendering() { return {}; }
  // A scene point as the canvas view projects it at its current frame: window pixels, x right and y up
  // from the lower left, with the view's client width and height. False without a canvas view.
  virtual bool ProjectToCanvasView(const double point[3], double& x, double& y, int& width, int& height) {
    (void)point, (void)x, (void)y, (void)width, (void)height;
    return false;
  }
  // The main frame's status line; empty clears it.
  virtual void SetStatusText(const std::string& text) { (void)text; }
  virtual bool IsPlaylistRunning() { return false; }
  // Hands the user-interface thread's pending events (keys, network control) on while a transfer
  // waits on that thread; nothing elsewhere.
  virtual void DispatchPendingEvents() {}
  // From the start of a transfer to its end the program hands every key press to OnTransferKey
  // (boards/zirn/TransferPause.h) before anything else sees it.
  virtual void WatchTransferKeys(bool on) { (void)on; }
  // Marks the board panel as held for a GPI while a transfer waits for one.
  virtual void MarkGPIPause(bool on) { (void)on; }
};

void SetZirnTransferHost(IZirnTransferHost* host);  // not owned; nullptr restores the neutral host
IZirnTransferHost& ZirnTransferHost();

}  // namespace kesto
