#pragma once
// The drop target of asset-browser records: a widget registered with it accepts drags whose MIME data
// carries an asset of one of the kinds added (1 picture, 3 font, 4 Tavisk clip) and hands the dropped
// record (name and location, the location a file path or "Tavisk") to the window told of drops.
// The browser's drag carries "application/x-kesto-asset-<kind>" with the text "name\nlocation".

#include <QObject>

#include <functional>
#include <set>
#include <string>

class QMimeData;
class QWidget;

namespace kesto {

inline constexpr unsigned kAssetDroppedMessage = 2028;

struct AssetDropRecord {
  int kind = 0;
  std::string name;
  std::string location;
};

class CBrowserDropTarget : public QObject {
  Q_OBJECT
public:
  using DropHandler = std::function<void(const AssetDropRecord&)>;

  CBrowserDropTarget();
  ~CBrowserDropTarget() override;

  void AddFormat(int kind) { m_kinds.insert(kind); }
  // Watches the widget's drags and drops; `told` hears every accepted drop (message 2028).
  bool Register(QWidget* widget, DropHandler told);
  void Revoke();
  bool IsRegistered() const { return m_widget != nullptr; }

  static QString MimeType(int kind);
  // MIME data of a record, as the browser drags it.
  static QMimeData* MakeMimeData(const AssetDropRecord& record);
  // The first record of an accepted kind in the data; false when none.
  bool Accepts(const QMimeData* data, AssetDropRecord* record = nullptr) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::set<int> m_kinds;
  QWidget* m_widget = nullptr;
  DropHandler m_told;
};

}  // namespace kesto
