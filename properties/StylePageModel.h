#pragma once
// The common ground of the properties pages that have a model of their own: the window state, the
// sheet flags and the caption of the page's table entry, the edit codes the page reports to its view
// (message 1128 through the sheet), and the reload of the controls from the page's data, which the
// page's Qt view hears to show the values again.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "properties/StylePage.h"

namespace kesto {

class CStyleView;

class CStylePageModel : public IStylePage {
public:
  // `owner` null: a page outside a properties view (its edits go to the edit sink only).
  CStylePageModel(StylePage kind, CStyleView* owner) : m_kind(kind), m_owner(owner) {}

  StylePage Kind() const override { return m_kind; }
  std::string GetWindowText() const override { return m_window ? Caption() : std::string(); }
  bool WindowExists() const override { return m_window; }
  void CreateWindow() override { m_window = true; }
  SIZE MeasureTemplate() const override { return GetStylePageInfo(m_kind).templateSize; }
  uint32_t GetFlags() const override { return m_flags; }
  void SetFlags(uint32_t flags) override { m_flags = flags; }
  // The page's caption; pages whose caption follows the element override it.
  virtual std::string Caption() const { return GetStylePageInfo(m_kind).caption; }

  CStyleView* Owner() const { return m_owner; }
  // Where the page's edit codes go instead of the owner (tests, a page shown outside the sheet).
  void SetEditSink(std::function<void(LPARAM code)> sink) { m_sink = std::move(sink); }
  // The page's view hears every reload of the controls from the data.
  void SetReloadListener(std::function<void()> listener) { m_listener = std::move(listener); }
  // Shows the page's data in its controls again (the class library's UpdateData(FALSE)).
  void ReloadControls() {
    ++m_reloads;
    if (m_listener) m_listener();
  }
  int32_t ReloadCount() const { return m_reloads; }
  // Expires when the page goes: a view that outlives its page lets go of nothing then.
  std::weak_ptr<const int> Liveness() const { return m_alive; }

protected:
  // Message 1128 to the sheet with the page and the code; the sheet hands it to the view.
  void ReportEdit(LPARAM code);

private:
  StylePage m_kind;
  CStyleView* m_owner;
  bool m_window = false;
  uint32_t m_flags = 0;
  int32_t m_reloads = 0;
  std::function<void(LPARAM)> m_sink;
  std::function<void()> m_listener;
  std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

}  // namespace kesto
