#include "assets_db/DBLinkUpdate.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "assets_db/odbc/Catalog.h"
#include "assets_db/odbc/Odbc.h"
#include "elements/2DObjectPrimitive.h"
#include "elements/3DObjectPrimitive.h"
#include "elements/3DTemplate.h"
#include "elements/CharacterPrimitive.h"
#include "elements/WavefrontModel.h"
#include "media/MoviePrimitive.h"
#include "platform/TextCodec.h"
#include "render_device/GL.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The catalogue's own spelling of a listed name: an exact match first, else one that differs in case.
template <class Names>
std::optional<std::string> Listed(const Names& names, const std::string& wanted) {
  std::optional<std::string> loose;
  for (const std::string& name : names) {
    if (name == wanted) return name;
    if (!loose && SameName(name, wanted)) loose = name;
  }
  return loose;
}

std::vector<std::string> TableNames(odbc::Connection& db) {
  std::vector<std::string> names;
  odbc::CTables tables(db);
  if (!tables.OpenCatalog()) return names;
  for (; !tables.IsEOF(); tables.MoveNext()) names.push_back(tables.m_strName);
  return names;
}

std::vector<std::string> ColumnNames(odbc::Connection& db, const std::string& table) {
  std::vector<std::string> names;
  odbc::CColumns columns(db);
  if (!columns.OpenCatalog(table)) return names;
  for (; !columns.IsEOF(); columns.MoveNext()) names.push_back(columns.m_strColumnName);
  return names;
}

// Every character as an RTF escape: a database value may hold braces and backslashes.
std::string EscapedText(const std::u16string& text) {
  std::string escaped;
  escaped.reserve(text.size() * 6);
  for (char16_t c : text) escaped += "\\u" + std::to_string(int(c));
  return escaped;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

std::string FormatLinkedValue(const std::string& value, const DBLinkSettings& settings) {
  if (!settings.numeric) return value;
  const char* start = value.c_str();
  char* end = nullptr;
  errno = 0;
  const double number = std::strtod(start, &end);
  while (end && *end != '\0' && std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (end == start || (end && *end != '\0') || errno == ERANGE) return value;
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", int(std::min<uint8_t>(settings.decimalPlaces, 10)), number);
  return text;
}

std::optional<std::string> FetchLinkedValue(const DBLinkRequest& link, std::string* error) {
  if (link.record < 1) return Fail(error, "record number " + std::to_string(link.record)), std::nullopt;
  // The connection names the data source and nothing else.
  const std::vector<std::string> sources = odbc::DataSourceNames();
  const std::optional<std::string> source = Listed(sources, link.dataSource);
  if (!source || source->find_first_of(";{}") != std::string::npos)
    return Fail(error, "no data source \"" + link.dataSource + "\""), std::nullopt;
  try {
    odbc::Connection db;
    db.Open("DSN=" + *source + ";");
    const std::optional<std::string> table = Listed(TableNames(db), link.table);
    if (!table) return Fail(error, "no table \"" + link.table + "\" in " + *source), std::nullopt;
    const std::optional<std::string> field = Listed(ColumnNames(db, *table), link.field);
    if (!field) return Fail(error, "no field \"" + link.field + "\" in " + *table), std::nullopt;
    odbc::CCursorRecordset recordset(&db, true);
    recordset.Open(*table, *field);
    if (!recordset.FetchRow(link.record))
      return Fail(error, "no record " + std::to_string(link.record) + " in " + *table), std::nullopt;
    // A NULL field reads as empty text.
    return FormatLinkedValue(recordset.Value().value_or(std::string()), link.settings);
  } catch (const std::exception& e) {
    Fail(error, e.what());
    return std::nullopt;
  }
}

namespace {

class SceneLinkUpdate {
public:
  explicit SceneLinkUpdate(const DBLinkUpdateServices& services) : m_services(services) {}

  std::optional<std::string> Fetch(const std::string& source, const std::string& table, const std::string& field,
                                   int32_t record, int32_t settings) {
    DBLinkRequest link{source, table, field, record, DBLinkSettings::FromWord(settings)};
    if (!link.settings.enabled) return std::nullopt;
    std::string error;
    std::optional<std::string> value = FetchLinkedValue(link, &error);
    if (!value && m_services.log) m_services.log("DBLink: " + error);
    return value;
  }

  bool TextWindow(CWindow2D& window) {
    // A window that streams its text on air draws from the segments its text manager built: it reads
    // the new text itself and hands the manager a new segment for the field, in place of the old one.
    const bool streams = window.IsScenePlaying() && window.StreamsText();
    CMyElementOL& regions = window.Engine().DLObject().Elements();
    bool changed = false;
    for (int32_t r = 0; r < regions.GetNumberOfTextRegions(); ++r) {
      CLegacyRowBased* region = regions.GetTextRegionPtr(r);
      if (!region) continue;
      const CLegacyRowBased::DBLink& link = region->m_DBLink;
      std::optional<std::string> value = Fetch(link.dataSource, link.table, link.field, link.recordNumber, link.settings);
      if (!value) continue;
      const std::u16string text = Utf8ToUtf16(*value);
      if (streams) {
        if (SUCCEEDED(window.SetRtfText(r, 1, 1, EscapedText(text).c_str()))) changed = true;
        continue;
      }
      if (r == 0)
        window.Engine().DLObject().SetWideText(text.c_str());
      else
        region->SetText(text, 1);  // a template field keeps the look it was given
      region->UpdateIfNeeded();
      changed = true;
    }
    if (changed && !streams) {
      window.Engine().m_bRedrawRequest = true;
      window.Engine().PostDrawData();
      // A playing window prepares on its first frame only: without this its next frame would look for
      // glyphs of the new text that were never cached and draw nothing, a blank output.
      window.RequestPrepare();
    }
    return changed;
  }

  std::optional<std::string> MediaFile(const std::optional<std::string>& value) {
    if (!value || value->empty() || !m_services.resolveMediaFile) return std::nullopt;
    std::optional<std::string> file = m_services.resolveMediaFile(*value);
    if (!file && m_services.log) m_services.log("DBLink: no file \"" + *value + "\"");
    return file;
  }

  bool Picture(C2DObjectPrimitive& image) {
    std::optional<std::string> file =
        MediaFile(Fetch(image.dbDataSource, image.dbTable, image.dbField, image.dbRecordNumber, image.dbSettings));
    return file && image.LoadImage(*file, false);
  }

  bool Movie(CMoviePrimitive& movie) {
    std::optional<std::string> file =
        MediaFile(Fetch(movie.LinkSource, movie.LinkTable, movie.LinkField, movie.LinkRecord, movie.LinkSettings));
    // ChangeMovie keeps the old movie when the new one does not open.
    return file && movie.ChangeMovie(*file, true, true, false);
  }

  bool Template3D(C3DTemplate& templ) {
    std::optional<std::string> value =
        Fetch(templ.dataSource, templ.tableName, templ.columnName, templ.recordNumber, templ.linkSettings);
    return value && templ.SetText(Utf8ToUtf16(*value), false);
  }

  // A 3D model's surface layers: each linked layer shows the picture file its field names.
  bool Model(C3DObjectPrimitive& model) {
    WavefrontModel* surfaces = model.GetModel();
    if (!surfaces) return false;
    // Without a context here (the scene plays, its play thread holds it) the layer takes the picture on
    // its next frame, where the play thread makes the texture before it draws.
    const bool here = HasContext();
    bool changed = false;
    for (int32_t unit = 0; unit < surfaces->NumMaterials(); ++unit) {
      const int32_t group = FirstGroupOf(*surfaces, unit);
      if (group < 0) continue;
      int32_t index = 0;
      for (SurfaceLayer* l = surfaces->materials[size_t(unit)].get(); l; l = l->next.get(), ++index) {
        // The layer's link: source, table and column texts, then the record and the settings word.
        std::optional<std::string> file =
            MediaFile(Fetch(l->auxTexts[0], l->auxTexts[1], l->auxTexts[2], l->auxInts[0], l->auxInts[1]));
        if (!file) continue;
        if (!here) {
          changed = model.RequestLayerTexture(*l, *file) || changed;
          continue;
        }
        if (*file == l->textureFile) continue;
        changed = model.SetLayerStringAttribute(AttrTexture, group + 1, index, *file) || changed;
      }
    }
    return changed;
  }

  // A 3D character's three style lists (face, bevels, sides): each linked layer shows its field's picture.
  bool Character(CCharacterPrimitive& character) {
    const bool here = HasContext();
    bool changed = false;
    for (int material = 0; material < CCharacterPrimitive::kMaterials; ++material) {
      int index = 0;
      for (MaterialProperties* l = character.object.GetMaterialLayer(material, 0); l; l = l->nextLayer, ++index) {
        auto link = character.links.find(l);
        if (link == character.links.end()) continue;
        const CCharacterPrimitive::LayerLink& at = link->second;
        std::optional<std::string> file = MediaFile(Fetch(at.source, at.table, at.column, at.record, at.settings));
        if (!file) continue;
        if (!here) {
          // The play thread makes the texture before its next frame.
          changed = character.RequestLayerTexture(*l, *file) || changed;
          continue;
        }
        if (*file == l->textureFileName) continue;
        // A file the texture pool cannot read leaves the layer as it was.
        changed = character.SetTextValue(AttrTexture, material + 1, file->c_str(), index) || changed;
      }
    }
    return changed;
  }

private:
  // Textures of 3D layers are made in the caller's context; a scene on air has none lent on this thread.
  static bool HasContext() {
    CGL* gl = GL(kThreadType);
    return gl && gl->GetCurrentContext();
  }

  static int32_t FirstGroupOf(const WavefrontModel& surfaces, int32_t unit) {
    for (int32_t g = 0; g < surfaces.NumGroups(); ++g)
      if (surfaces.groups[size_t(g)]->material == unit) return g;
    return -1;
  }

  const DBLinkUpdateServices& m_services;
};

}  // namespace

int32_t UpdateDBLinkFields(CSceneGraph& scene, const DBLinkUpdateServices& services) {
  SceneLinkUpdate update(services);
  int32_t changed = 0;
  // The nodes stay while the scene is walked: structural edits take the same lock.
  std::lock_guard<std::recursive_mutex> lock(scene.RenderLock());
  for (CNode* node = scene.GetNextNode(nullptr); node; node = scene.GetNextNode(node)) {
    CPrimitive* element = node->GetPrimitive();
    bool took = false;
    if (auto* window = dynamic_cast<CWindow2D*>(element))
      took = update.TextWindow(*window);
    else if (auto* movie = dynamic_cast<CMoviePrimitive*>(element))
      took = update.Movie(*movie);
    else if (auto* image = dynamic_cast<C2DObjectPrimitive*>(element))
      took = update.Picture(*image);
    else if (auto* templ = dynamic_cast<C3DTemplate*>(element))
      took = update.Template3D(*templ);
    else if (auto* model = dynamic_cast<C3DObjectPrimitive*>(element))
      took = update.Model(*model);
    else if (auto* character = dynamic_cast<CCharacterPrimitive*>(element))
      took = update.Character(*character);
    if (took) ++changed;
  }
  return changed;
}

}  // namespace kesto
