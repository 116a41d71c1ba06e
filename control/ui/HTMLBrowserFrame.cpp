/*
 * Puts a web view under a five-button tool bar and passes title and address changes on to the
 * document, a signal and an optional callback. The buttons go through RunCommand by number, so
 * code elsewhere can trigger the same actions. A window built with the preview flag gets its
 * restrictions in the constructor, before Navigate can load a page. Title and placement act on the
 * parent widget if there is one, otherwise on the window itself.
 */
#include "control/ui/HTMLBrowserFrame.h"

#include <QAction>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace kesto {

// Lets a preview page load only local files: the network stays out of reach of scene data.
class CHTMLBrowserFrame::RemoteBlocker : public QWebEngineUrlRequestInterceptor {
public:
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme();
    // Main-frame requests pass whatever their scheme; the test below covers what a page pulls in.
    // A page opened over http loads, but an http image on it is blocked, while a data: image
    // shows.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) return;
    if (scheme != "file" && scheme != "about" && scheme != "data") info.block(true);
  }
};

namespace {
// The window's automation object as pages see it (window.external): its one method, "Status", takes a
// text and does nothing, so pages written for the window can call it.
void AddExternalObject(QWebEnginePage& page) {
  QWebEngineScript script;
  script.setName(QStringLiteral("kesto-external"));
  // The object has to exist before the page's own scripts run, and in their world: an isolated
  // world would hide it from them.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(true);
  script.setSourceCode(QStringLiteral(
      "(function () {"
      "  var host = window.external || {};"
      "  try { host.Status = function (text) {}; } catch (e) {}"
      "  if (window.external !== host) window.external = host;"
      "})();"));
  page.scripts().insert(script);
}

// A leading slash means a local path, so "/pages/a.htm" becomes a file URL. Other text is
// interpreted by Qt, which adds http to a bare host name.
QUrl UrlOf(const std::string& address) {
  const QString text = QString::fromStdString(address);
  if (text.startsWith('/')) return QUrl::fromLocalFile(text);
  return QUrl::fromUserInput(text);
}
}  // namespace

CHTMLBrowserFrame::CHTMLBrowserFrame(bool itv, QWidget* parent) : QWidget(parent), m_doc(this) {
  // Closing the window deletes it, so a pointer held elsewhere is dead after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  m_doc.SetITV(itv);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(this);
  const struct {
    int id;
    const char* text;
  } commands[] = {{33439, "&Back"}, {33440, "&Forward"}, {33441, "&Stop"}, {33442, "&Refresh"}, {33443, "&View Source"}};
  m_web = new QWebEngineView(this);
  for (const auto& command : commands) {
    QAction* action = bar->addAction(QString::fromUtf8(command.text).remove('&'));
    // The id is copied for the lambda because the command table is a local that is gone once the
    // constructor returns.
    const int id = command.id;
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    // Stop is enabled only between the start and the end of a load.
    if (id == 33441) {
      action->setEnabled(false);
      connect(m_web, &QWebEngineView::loadStarted, action, [action] { action->setEnabled(true); });
      connect(m_web, &QWebEngineView::loadFinished, action, [action] { action->setEnabled(false); });
    }
  }
  layout->addWidget(bar);
  layout->addWidget(m_web, 1);
  AddExternalObject(*m_web->page());
  if (itv) ApplyPreviewRules();
  connect(m_web, &QWebEngineView::titleChanged, this, [this](const QString& title) {
    // An empty title leaves the document's title as it was, yet the signal still goes out.
    if (!title.isEmpty()) m_doc.SetPageTitle(title.toStdString());
    emit TitleChanged(title);
  });
  connect(m_web, &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
    if (m_navigated && url.isValid()) m_navigated(url.toString().toStdString());
  });
}

CHTMLBrowserFrame::~CHTMLBrowserFrame() {
  // The page goes before the interceptor it refers to.
  delete m_web;
  m_web = nullptr;
}

void CHTMLBrowserFrame::ApplyPreviewRules() {
  QWebEngineSettings* settings = m_web->page()->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  m_blocker = std::make_unique<RemoteBlocker>();
  // The page does not take ownership of the interceptor; m_blocker keeps it alive.
  m_web->page()->setUrlRequestInterceptor(m_blocker.get());
}

void CHTMLBrowserFrame::Navigate(const std::string& address) {
  if (address.empty()) return;
  m_web->setUrl(UrlOf(address));
}

// Local files come back as plain paths, so an address given to Navigate as "/pages/a.htm" reads
// back in the same form.
std::string CHTMLBrowserFrame::CurrentAddress() const {
  const QUrl url = m_web->url();
  return url.isLocalFile() ? url.toLocalFile().toStdString() : url.toString().toStdString();
}

void CHTMLBrowserFrame::SetTitle(const std::string& title) {
  QWidget* frame = parentWidget() ? parentWidget() : this;
  frame->setWindowTitle(QString::fromStdString(title));
  setWindowTitle(QString::fromStdString(title));
}

// Measures the same widget and rectangle that Place sets, so stored values can be handed back to
// Place unchanged.
void CHTMLBrowserFrame::GetPlacement(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const {
  const QWidget* frame = parentWidget() ? parentWidget() : this;
  const QRect r = frame->geometry();
  x = r.x();
  y = r.y();
  width = r.width();
  height = r.height();
}

void CHTMLBrowserFrame::Place(int32_t x, int32_t y, int32_t width, int32_t height) {
  QWidget* frame = parentWidget() ? parentWidget() : this;
  frame->setGeometry(x, y, width, height);
  frame->show();
}

void CHTMLBrowserFrame::RunCommand(int id) {
  switch (id) {
    case 33439: m_web->back(); break;
    case 33440: m_web->forward(); break;
    case 33441: m_web->stop(); break;
    case 33442: m_web->reload(); break;
    case 33443: m_web->triggerPageAction(QWebEnginePage::ViewSource); break;
    default: break;
  }
}

}  // namespace kesto
