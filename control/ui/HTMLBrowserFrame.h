#pragma once
// An HTML browser window: a web view with Back, Forward, Stop, Refresh and View Source, over its
// document. Interactive-TV preview windows show pages named by scene data, so they run no scripts and
// let no page load anything from the network behind the address it was given.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "control/HTMLBrowserDoc.h"

class QWebEngineView;

namespace kesto {

class CHTMLBrowserFrame : public QWidget, public IHTMLBrowserWindow {
  Q_OBJECT
public:
  explicit CHTMLBrowserFrame(bool itv, QWidget* parent = nullptr);
  ~CHTMLBrowserFrame() override;

  CHTMLBrowserDoc& Document() { return m_doc; }
  QWebEngineView* WebView() const { return m_web; }
  // Every finished navigation's address, for the main window's HTML tool bar.
  void SetNavigated(std::function<void(const std::string&)> navigated) { m_navigated = std::move(navigated); }

  void Navigate(const std::string& address) override;
  std::string CurrentAddress() const override;
  void SetTitle(const std::string& title) override;
  void GetPlacement(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const override;
  void Place(int32_t x, int32_t y, int32_t width, int32_t height) override;

  // The commands of the view: 33439 back, 33440 forward, 33441 stop, 33442 refresh, 33443 view source.
  void RunCommand(int id);

signals:
  void TitleChanged(const QString& title);

private:
  void ApplyPreviewRules();

  CHTMLBrowserDoc m_doc;
  QWebEngineView* m_web = nullptr;
  std::function<void(const std::string&)> m_navigated;
  class RemoteBlocker;
  std::unique_ptr<RemoteBlocker> m_blocker;
};

}  // namespace kesto
