// The server's font catalogue (font types and the fonts of a type), the font change notice, and
// putting a chosen font on the selected text items of an editor tab.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "fluxon_component/async/observable.h"
#include "fluxon_module/canvas/vek_text_item.h"
#include "quillet_pro_pc/core/database/font_name_item_data.h"
#include "quillet_pro_pc/core/network/api_response.h"
#include "quillet_pro_pc/core/network/network_service.h"

namespace qp {

// One category tab of the font picker.
struct FontNamePageConfig {
    static constexpr std::int64_t kRecentlyId = 0;
    static constexpr std::int64_t kUploadId = -1001;

    std::int64_t id = 0;
    QString name;
    bool isRecently = false;

    // {"id", "name"}: "id" a number (truncated), "name" a text; raises JsonTypeError otherwise.
    static FontNamePageConfig fromJson(const Json& json);
    Json toJson() const;
    static FontNamePageConfig recently();
    static FontNamePageConfig upload();
    // The flag is not compared.
    bool operator==(const FontNamePageConfig& other) const { return id == other.id && name == other.name; }
};

class FontService {
  public:
    explicit FontService(NetworkService& client = NetworkService::instance()) : client_(client) {}
    // GET "/printer/font/getFontType".
    QCoro::Task<ApiResponse<std::vector<FontNamePageConfig>>> getFontTypeList();
    // GET "/printer/font/getFontInfo" with "typeId".
    QCoro::Task<ApiResponse<std::vector<FontNameItemData>>> getFontList(std::int64_t typeId);

  private:
    NetworkService& client_;
};

// Raised after every change of the stored fonts.
Observable<quint64>& fontChangeNotifier();
void notifyFontChanged();

namespace FontNameItemInitExt {
// The "Default Font" row: id -1000, the translated name, empty texts.
FontNameItemData systemItem();
}  // namespace FontNameItemInitExt

enum class FontApplyResult { ok, unsupported, failed };

namespace FontApply {
// What applying a row sets on text items: the font paths and reference, or (`clear`) no font;
// `result` says why nothing is to be set when it is not ok.
struct FontChoice {
    FontApplyResult result = FontApplyResult::ok;
    bool clear = false;
    QStringList paths;
    std::optional<VekFontRef> reference;
};
// Readies the row for applying. An uploaded font gets its file from its SHA-256 when it names none,
// is downloaded when missing and must be a single font the engine takes; a missing catalogue font is
// downloaded. A row with an id of 0 or more records its use (use count + 1, last use now); the
// default row (id below 0) removes the font. The editor applies the choice to a tab's selected text
// items.
QCoro::Task<FontChoice> prepareFont(FontNameItemData row);
}  // namespace FontApply

}  // namespace qp
