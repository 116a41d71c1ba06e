#pragma once
// The automation objects over the asset databases the asset browser shows: the list of browser data
// sources, one data source, the records of one asset kind read from it (font styles, messages or
// images), one record of such a list, and a style's bitmap font. A record object keeps a reference on
// the asset object whose list holds its record, so the list lives while any record object does.
// Every change of a font style is written at once, under the browser lock, through a connection of the
// object's own.

#include <memory>
#include <string>
#include <vector>

#include "assets_db/AssetLists.h"
#include "platform/Dispatch.h"

class BitmapFontRecord;

namespace kesto {

// The data sources of the driver manager whose database file is a browser database, in its order.
std::vector<std::string> BrowserDataSourceNames();

class CBrowsersProxy : public DispatchObject {
public:
  CBrowsersProxy();
  Variant Count(const DispatchArgs& args);
  Variant DataSource(const DispatchArgs& args);
  Variant Browser(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  std::vector<std::string> m_names;  // read once, when the object is made
};

class CBrowserProxy : public DispatchObject {
public:
  explicit CBrowserProxy(std::string dataSource) : m_dataSource(std::move(dataSource)) {}
  Variant Asset(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  std::string m_dataSource;
};

enum class BrowserObjectKind { Images, Messages, Fonts };

class CBrowserAssetProxy : public DispatchObject {
public:
  CBrowserAssetProxy(std::string dataSource, BrowserObjectKind kind);
  Variant Count(const DispatchArgs& args);
  Variant Record(const DispatchArgs& args);
  Variant AddFont(const DispatchArgs& args);
  Variant Refresh(const DispatchArgs& args);

  const std::string& DataSourceName() const { return m_dataSource; }
  // Reads the list of the object's kind again.
  void ReadList();

protected:
  const DispatchTable& Table() const override;

private:
  int RecordCount() const;

  std::string m_dataSource;
  BrowserObjectKind m_kind;
  CBitmapList m_images;
  CMessageList m_messages;
  CFontStyleList m_fonts;
};

// Holds one reference on the asset object whose list the record is in.
class CBrowserRecordProxy : public DispatchObject {
protected:
  explicit CBrowserRecordProxy(CBrowserAssetProxy* asset) : m_asset(DispatchPtr::Attach(asset)) { asset->AddRef(); }
  CBrowserAssetProxy& Asset() const { return *static_cast<CBrowserAssetProxy*>(m_asset.Get()); }

private:
  DispatchPtr m_asset;
};

class CBrowserFontProxy : public CBrowserRecordProxy {
public:
  CBrowserFontProxy(CBrowserAssetProxy* asset, FontStyleRecord* record) : CBrowserRecordProxy(asset), m_record(record) {}
  Variant GetStyleName(const DispatchArgs& args);
  void SetStyleName(const DispatchArgs& args, const Variant& value);
  Variant TypeFace(const DispatchArgs& args);
  Variant FontFile(const DispatchArgs& args);
  Variant IsBitmapFont(const DispatchArgs& args);
  Variant BitmapFont(const DispatchArgs& args);
  Variant Font(const DispatchArgs& args);
  Variant GetFontKey(const DispatchArgs& args);
  void SetFontKey(const DispatchArgs& args, const Variant& value);
  Variant Delete(const DispatchArgs& args);
  Variant GetRGBChar(const DispatchArgs& args);
  void SetRGBChar(const DispatchArgs& args, const Variant& value);

protected:
  const DispatchTable& Table() const override;

private:
  void Write();

  FontStyleRecord* m_record;
  bool m_deferSave = false;  // always off: every change is written at once
};

class CBrowserMessageProxy : public CBrowserRecordProxy {
public:
  CBrowserMessageProxy(CBrowserAssetProxy* asset, MessageRecord* record) : CBrowserRecordProxy(asset), m_record(record) {}
  Variant RecordID(const DispatchArgs& args);
  Variant MessageNumber(const DispatchArgs& args);
  Variant Thumbnail(const DispatchArgs& args);
  Variant Author(const DispatchArgs& args);
  Variant Title(const DispatchArgs& args);
  Variant Comments(const DispatchArgs& args);
  Variant Keywords(const DispatchArgs& args);
  Variant Subject(const DispatchArgs& args);
  Variant URL(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  MessageRecord* m_record;
};

class CBrowserImageProxy : public CBrowserRecordProxy {
public:
  CBrowserImageProxy(CBrowserAssetProxy* asset, BitmapRecord* record) : CBrowserRecordProxy(asset), m_record(record) {}
  Variant RecordID(const DispatchArgs& args);
  Variant Thumbnail(const DispatchArgs& args);
  Variant Author(const DispatchArgs& args);
  Variant Title(const DispatchArgs& args);
  Variant Comments(const DispatchArgs& args);
  Variant KeyWords(const DispatchArgs& args);
  Variant Subject(const DispatchArgs& args);
  Variant URL(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  BitmapRecord* m_record;
};

class CBitmapFontProxy : public DispatchObject {
public:
  // The picture paths by character code (256 entries, empty where a character has none).
  explicit CBitmapFontProxy(std::vector<std::string> pictures);
  Variant RecordCount(const DispatchArgs& args);
  Variant PathAndFile(const DispatchArgs& args);

protected:
  const DispatchTable& Table() const override;

private:
  std::vector<std::string> m_pictures;
  int32_t m_count = 0;
};

}  // namespace kesto
