/*
 * Shows pictures in an X11 window over a connection of its own, and falls back to no presenter
 * when a usable display cannot be reached. Callers on other threads create, move and paint the
 * window, while an event thread started by Open turns server events into repaint and close calls.
 * One lock guards the window and its placement, and a second guards the handlers. The event thread
 * never enters a handler while holding the window lock, because handlers call back into methods
 * that take it.
 */
#include "boards/dvi/XcbOutputPresenter.h"

#include <poll.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace kesto {
namespace {

// Bounds how long the destructor waits for the event thread to notice the stop flag. It also
// bounds the delay of events that another thread's reply wait has already read from the socket
// into xcb's queue, where poll cannot see them.
constexpr int kEventPollMs = 100;

// Waits for the server's answer and creates the atom if the name is new. A failed request gives
// XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// Owns the connection and closes it at the end; the screen pointer refers to the connection's
// setup data and is valid only as long as the connection is.
class XcbOutputPresenter : public IOutputPresenter {
public:
  XcbOutputPresenter(xcb_connection_t* connection, xcb_screen_t* screen) : m_connection(connection), m_screen(screen) {}

  ~XcbOutputPresenter() override {
    m_running.store(false);
    // The event thread uses the connection and the handlers, so it must end before the window is
    // destroyed and the connection closed.
    if (m_events.joinable()) m_events.join();
    if (m_window) xcb_destroy_window(m_connection, m_window);
    xcb_flush(m_connection);
    xcb_disconnect(m_connection);
  }

  bool Open(const std::string& caption, const RECT& placement) override {
    std::lock_guard guard(m_lock);
    if (m_window) return true;
    m_placement = placement;
    m_window = xcb_generate_id(m_connection);
    const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK;
    // X11 reads the values in ascending order of their mask bits, so the background pixel must
    // come before the event mask. Structure events report size changes and exposure events report
    // areas to repaint.
    const uint32_t values[] = {m_screen->black_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    // X11 rejects windows of zero width or height, so each side is at least 1.
    const auto width = uint16_t(std::max<LONG>(1, placement.right - placement.left));
    const auto height = uint16_t(std::max<LONG>(1, placement.bottom - placement.top));
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_screen->root, int16_t(placement.left),
                      int16_t(placement.top), width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                      mask, values);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(caption.size()), caption.data());
    // Announcing WM_DELETE_WINDOW makes the window manager send a message when the user closes the
    // window instead of cutting the connection.
    m_protocols = Atom(m_connection, "WM_PROTOCOLS");
    m_deleteWindow = Atom(m_connection, "WM_DELETE_WINDOW");
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, m_protocols, XCB_ATOM_ATOM, 32, 1,
                        &m_deleteWindow);
    m_gc = xcb_generate_id(m_connection);
    xcb_create_gc(m_connection, m_gc, m_window, 0, nullptr);
    xcb_flush(m_connection);
    m_running.store(true);
    // Started last, because the event thread reads the two atoms without the lock.
    m_events = std::thread([this] { EventLoop(); });
    return true;
  }

  void Show() override {
    std::lock_guard guard(m_lock);
    if (!m_window) return;
    xcb_map_window(m_connection, m_window);
    xcb_flush(m_connection);
    m_shown.store(true);
  }

  bool IsShown() const override { return m_shown.load(); }

  SIZE ClientSize() const override {
    std::lock_guard guard(m_lock);
    return SIZE{m_placement.right - m_placement.left, m_placement.bottom - m_placement.top};
  }

  RECT Placement() const override {
    std::lock_guard guard(m_lock);
    return m_placement;
  }

  RECT Screen() const override { return RECT{0, 0, m_screen->width_in_pixels, m_screen->height_in_pixels}; }

  std::vector<RECT> Monitors() const override { return MonitorsOrScreen(RandrMonitors(), Screen()); }

  void Move(const RECT& placement) override {
    std::lock_guard guard(m_lock);
    // Stored at once instead of waiting for the server's configure event, so a redraw right after
    // the move already composes for the new size.
    m_placement = placement;
    if (!m_window) return;
    // The order must follow the mask bits: x, y, width, height. Negative positions pass through as
    // two's complement.
    const uint32_t values[] = {uint32_t(placement.left), uint32_t(placement.top),
                               uint32_t(std::max<LONG>(1, placement.right - placement.left)),
                               uint32_t(std::max<LONG>(1, placement.bottom - placement.top))};
    xcb_configure_window(m_connection, m_window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(m_connection);
  }

  // The picture goes out in bands of whole rows that fit one request.
  void Present(const OutputImage& client) override {
    std::lock_guard guard(m_lock);
    if (!m_window || client.width <= 0 || client.height <= 0) return;
    const size_t rowBytes = size_t(client.width) * 4;
    // The server states its limit in units of four bytes. For a 1920-pixel row of 7680 bytes and a
    // limit of 262140 bytes, taking off 256 for the request header leaves room for 34 rows per
    // band.
    const size_t limit = size_t(xcb_get_maximum_request_length(m_connection)) * 4;
    const size_t rowsPerBand = std::max<size_t>(1, (limit > 256 ? limit - 256 : limit) / rowBytes);
    for (size_t row = 0; row < size_t(client.height); row += rowsPerBand) {
      // The last band holds what is left: 1080 rows in bands of 34 end with one of 26.
      const size_t rows = std::min(rowsPerBand, size_t(client.height) - row);
      xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, uint16_t(client.width), uint16_t(rows), 0,
                    int16_t(row), 0, m_screen->root_depth, uint32_t(rows * rowBytes),
                    client.bgra.data() + row * rowBytes);
    }
    // A round trip, so the picture is on the screen when Present returns.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
  }

  void SetHandlers(std::function<void()> repaint, std::function<void()> close) override {
    std::lock_guard guard(m_handlerLock);
    m_repaint = std::move(repaint);
    m_close = std::move(close);
  }

  uint32_t Window() const { return m_window; }

private:
  // The active monitors of the screen (RandR 1.5); none without RandR or with an older one.
  std::vector<RECT> RandrMonitors() const {
    std::vector<RECT> monitors;
    // This reply belongs to the connection's cache and must not be freed, unlike the replies
    // below.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_randr_id);
    if (!extension || !extension->present) return monitors;
    // The version is negotiated before other RandR requests, and the monitor request exists only
    // from 1.5 on.
    xcb_randr_query_version_reply_t* version = xcb_randr_query_version_reply(
        m_connection, xcb_randr_query_version(m_connection, XCB_RANDR_MAJOR_VERSION, XCB_RANDR_MINOR_VERSION), nullptr);
    const bool hasMonitors =
        version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 5));
    std::free(version);
    if (!hasMonitors) return monitors;
    xcb_randr_get_monitors_reply_t* reply =
        xcb_randr_get_monitors_reply(m_connection, xcb_randr_get_monitors(m_connection, m_screen->root, 1), nullptr);
    if (!reply) return monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem; xcb_randr_monitor_info_next(&it)) {
      const xcb_randr_monitor_info_t& m = *it.data;
      monitors.push_back(RECT{m.x, m.y, m.x + m.width, m.y + m.height});
    }
    std::free(reply);
    return monitors;
  }

  // Runs on the event thread until the destructor clears the flag or the connection breaks.
  void EventLoop() {
    pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
    while (m_running.load()) {
      xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
      if (!event) {
        // A null event means either an empty queue or a broken connection; without this check a
        // broken one would keep the loop going.
        if (xcb_connection_has_error(m_connection)) return;
        poll(&descriptor, 1, kEventPollMs);
        continue;
      }
      Handle(event);
      std::free(event);
    }
  }

  void Handle(const xcb_generic_event_t* event) {
    // The top bit marks events sent by another client, as window managers do with the close
    // message, so it is masked off before comparing.
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_CONFIGURE_NOTIFY) {
      const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      // The new size is stored before the repaint so that ClientSize returns it. The lock ends
      // with this block, since the repaint handler takes it again through ClientSize and Present.
      std::lock_guard guard(m_lock);
      m_placement = RECT{configure->x, configure->y, configure->x + configure->width, configure->y + configure->height};
    }
    if (type == XCB_EXPOSE || type == XCB_CONFIGURE_NOTIFY) Call(false);
    if (type == XCB_CLIENT_MESSAGE) {
      const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
      if (message->type == m_protocols && message->data.data32[0] == m_deleteWindow) {
        // The close handler runs before the window is hidden, so the saved ShowState is still 1.
        // Closing only unmaps the window; it still exists and Show can map it again.
        Call(true);
        std::lock_guard guard(m_lock);
        xcb_unmap_window(m_connection, m_window);
        xcb_flush(m_connection);
        m_shown.store(false);
      }
    }
  }

  // The handler runs under the handler lock, so SetHandlers returns only once no call is under way.
  void Call(bool close) {
    std::lock_guard guard(m_handlerLock);
    const std::function<void()>& handler = close ? m_close : m_repaint;
    if (handler) handler();
  }

  xcb_connection_t* m_connection;
  xcb_screen_t* m_screen;
  mutable std::mutex m_lock;
  xcb_window_t m_window = 0;
  xcb_gcontext_t m_gc = 0;
  xcb_atom_t m_protocols = XCB_ATOM_NONE;
  xcb_atom_t m_deleteWindow = XCB_ATOM_NONE;
  RECT m_placement{};
  std::atomic<bool> m_shown{false};
  std::atomic<bool> m_running{false};
  std::thread m_events;
  std::mutex m_handlerLock;
  std::function<void()> m_repaint;
  std::function<void()> m_close;
};

}  // namespace

// Drops empty rectangles and falls back to the whole screen, so the result always has at least one
// entry.
std::vector<RECT> MonitorsOrScreen(std::vector<RECT> monitors, const RECT& screen) {
  std::erase_if(monitors, [](const RECT& r) { return r.right <= r.left || r.bottom <= r.top; });
  if (monitors.empty()) monitors.push_back(screen);
  return monitors;
}

// With no display name given, an unset or empty DISPLAY ends the attempt before any connection is
// tried.
std::unique_ptr<IOutputPresenter> MakeXcbOutputPresenter(const char* display) {
  if (!display) {
    const char* env = std::getenv("DISPLAY");
    if (!env || !*env) return nullptr;
  }
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display, &screenNumber);
  // xcb_connect reports failure through an error state on the connection object, which still has
  // to be disconnected to free it.
  if (!connection || xcb_connection_has_error(connection)) {
    if (connection) xcb_disconnect(connection);
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // The display name may choose a screen, as ":0.1" chooses screen 1; the loop steps to it and
  // stops early if the list is shorter.
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  // Frames are 32-bit BGRA: a true-colour screen of depth 24 or 32 takes them as they are.
  if (!screens.rem || (screens.data->root_depth != 24 && screens.data->root_depth != 32)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  // From here the presenter owns the connection. No window exists until Open.
  return std::make_unique<XcbOutputPresenter>(connection, screens.data);
}

// Gives 0 for a presenter of another kind and for an X11 one that has not been opened.
uint32_t XcbWindowOf(const IOutputPresenter& presenter) {
  const auto* xcb = dynamic_cast<const XcbOutputPresenter*>(&presenter);
  return xcb ? xcb->Window() : 0;
}

}  // namespace kesto
