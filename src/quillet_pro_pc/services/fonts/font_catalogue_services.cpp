/*
 * Fetches the font types and their fonts, turning each JSON element into a struct, and readies a
 * chosen row for use on text. In prepareFont control runs in a fixed order: an uploaded row gets
 * its file name, the row is stored and the change counter raised, the file is brought to disk or
 * into the engine, and the reference is built last. The sign of the row's id steers this path,
 * since a negative id means no font. The counter is one observable shared by the whole process.
 */
#include "quillet_pro_pc/services/fonts/font_catalogue_services.h"

#include <stdexcept>

#include "fluxon_component/values/json_read.h"
#include "quillet_pro_pc/core/database/font_name_item_dao.h"
#include "quillet_pro_pc/core/font_file_manager.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/services/apis/template_services.h"
#include "quillet_pro_pc/services/fonts/font_file_store.h"
#include "quillet_pro_pc/services/fonts/font_upload_manager.h"
#include "quillet_pro_pc/services/fonts/template_font_services.h"

namespace qp {

// ---- font types -------------------------------------------------------------------------------------

FontNamePageConfig FontNamePageConfig::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw JsonTypeError("a font type is not a JSON object");
    }
    FontNamePageConfig page;
    const auto id = json.find("id");
    if (id == json.end() || !id->is_number()) {
        throw JsonTypeError("\"id\" is not a number");
    }
    // A fractional id is accepted and loses its fraction, so 12.7 gives 12.
    page.id = LabelJson::truncateToInt(*id);
    const auto name = json.find("name");
    if (name == json.end() || !name->is_string()) {
        throw JsonTypeError("\"name\" is not a string");
    }
    // The isRecently flag is not read from the JSON, so even a server type with id 0 comes out
    // unmarked.
    page.name = QString::fromStdString(name->get<std::string>());
    return page;
}

// The flag is not written, so a page made by recently() comes back from JSON unmarked, yet still
// equal, because equality leaves the flag out.
Json FontNamePageConfig::toJson() const { return Json{{"id", id}, {"name", name.toStdString()}}; }

// The name is translated at the moment of the call and equality compares names, so pages built
// under two languages can differ although they share an id.
FontNamePageConfig FontNamePageConfig::recently() {
    return FontNamePageConfig{kRecentlyId, translate(QStringLiteral("Recently")), true};
}

FontNamePageConfig FontNamePageConfig::upload() {
    return FontNamePageConfig{kUploadId, translate(QStringLiteral("Upload")), false};
}

QCoro::Task<ApiResponse<std::vector<FontNamePageConfig>>> FontService::getFontTypeList() {
    const JsonConverter<std::vector<FontNamePageConfig>> converter =
        listOf<FontNamePageConfig>(&FontNamePageConfig::fromJson);
    auto answer =
        co_await client_.get<std::vector<FontNamePageConfig>>(QStringLiteral("/printer/font/getFontType"), converter);
    co_return answer;
}

// The id is sent as it stands. The pages from recently() and upload() are built locally, and their
// ids are not filtered out here.
QCoro::Task<ApiResponse<std::vector<FontNameItemData>>> FontService::getFontList(std::int64_t typeId) {
    const JsonConverter<std::vector<FontNameItemData>> converter =
        listOf<FontNameItemData>(&FontNameItemServerExt::fromServerJson);
    QueryParameters query{{QStringLiteral("typeId"), QString::number(typeId)}};
    auto answer = co_await client_.get<std::vector<FontNameItemData>>(QStringLiteral("/printer/font/getFontInfo"),
                                                                      converter, std::move(query));
    co_return answer;
}

// ---- change notice --------------------------------------------------------------------------------------

Observable<quint64>& fontChangeNotifier() {
    static Observable<quint64> counter{0};
    return counter;
}

// Counting up makes each value differ from the one before, so listeners see a change each time;
// the number itself carries no meaning.
void notifyFontChanged() { fontChangeNotifier().setValue(fontChangeNotifier().value() + 1); }

FontNameItemData FontNameItemInitExt::systemItem() {
    FontNameItemData row;
    // The negative id is what prepareFont tests: such a row is not stored, and the choice comes
    // back with clear set, no paths and no reference.
    row.id = -1000;
    row.name = translate(QStringLiteral("Default Font"));
    row.typeId = 0;
    row.userNum = 0;
    return row;
}

// ---- applying ----------------------------------------------------------------------------------------------

namespace FontApply {

// The row is taken by value, so a file name found here reaches the caller only through the paths
// and the reference of the result.
QCoro::Task<FontChoice> prepareFont(FontNameItemData row) {
    FontUploadManager& manager = FontUploadManager::instance();
    const bool upload = FontUploadManager::isUploadFont(row);
    if (upload && row.fontPath.isEmpty()) {
        auto finding = manager.fileNameOfSha(row.value);
        // The name is filled in before the row is stored, so the stored row and the reference both
        // carry it.
        row.fontPath = co_await std::move(finding);
    }
    if (row.id >= 0) {
        // The store is kept alive while its task runs.
        FontNameItemDao dao = FontNameItemDao::forCurrentUser();
        auto storing = dao.insertOrUpDateFontNameItem(row);
        co_await std::move(storing);
        // The use is recorded before the file is looked at, so it stays recorded when a later step
        // ends in failed or unsupported.
        notifyFontChanged();
    }
    if (upload) {
        auto reading = FontFileStore::instance().read(row.fontPath);
        const std::optional<QByteArray> bytes = co_await std::move(reading);
        // No bytes can mean a missing file, a refused name or a read error; each of them leads to
        // a download.
        if (!bytes) {
            auto downloading = manager.downloadFont(row);
            if (!co_await std::move(downloading)) {
                co_return FontChoice{FontApplyResult::failed};
            }
        } else if (!FontFileHeader::isEngineSupported(*bytes)) {
            co_return FontChoice{FontApplyResult::unsupported};
        } else {
            auto loading = manager.loadIntoEngine(row.fontPath, *bytes);
            if (!co_await std::move(loading)) {
                co_return FontChoice{FontApplyResult::failed};
            }
        }
    } else if (row.id >= 0) {
        // For a catalogue font only the presence of the file matters here; its bytes are neither
        // read nor checked.
        auto checking = FontNameItemExt::hasDownloaded(row);
        if (!co_await std::move(checking)) {
            auto downloading = FontNameItemExt::downloadFont(row);
            if (!co_await std::move(downloading)) {
                co_return FontChoice{FontApplyResult::failed};
            }
        }
    }
    const bool clear = row.id < 0;
    QStringList paths;
    std::optional<VekFontRef> reference;
    if (!clear) {
        paths << row.fontPath;
        try {
            // An uploaded font is referenced by its file name alone. A catalogue font's fontPath
            // is an address, so its last part becomes the file name and the whole address is
            // passed along as well.
            reference = upload ? VekFontRef::upload(row.fontPath, row.name, row.id)
                               : VekFontRef::cloud(FontCloudDedup::fontUrlBasename(row.fontPath), row.name,
                                                   row.fontPath, row.id);
        } catch (const std::invalid_argument&) {
            // A row without a usable file name or address.
            co_return FontChoice{FontApplyResult::failed};
        }
    }
    co_return FontChoice{FontApplyResult::ok, clear, paths, reference};
}

}  // namespace FontApply

}  // namespace qp
