// One fuzz input for the server's answers: the body read the way the network service reads it (JSON
// through the outside-document entry, else text), then the envelope and every record reader of the
// API services and the account records, the font catalogue, the account's fonts (and the stored user
// and label-background records, which are read the same way). A reader may fail with any
// std::exception, which the service reports as a failed answer; nothing may crash, and an account
// font or font file check written back must read as itself. The body is also read as the stored
// records are: the user of the settings file and the font records (a cached row, an account font,
// a font type, a catalogue entry), directly and as the elements of a list; the font records fail
// only with JsonTypeError and read back as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "fluxon_component/values/json_read.h"
#include "fluxon_component/values/outside_json.h"
#include "quillet_pro_pc/core/database/canvas_info_data.h"
#include "quillet_pro_pc/core/database/font_name_item_data.h"
#include "quillet_pro_pc/core/show_bg_item.h"
#include "quillet_pro_pc/core/user/account_models.h"
#include "quillet_pro_pc/core/user_model.h"
#include "quillet_pro_pc/core/vek_material_item.h"
#include "quillet_pro_pc/services/apis/api_models.h"
#include "quillet_pro_pc/services/apis/help_services.h"
#include "quillet_pro_pc/services/apis/template_services.h"
#include "quillet_pro_pc/services/fonts/font_catalogue_services.h"
#include "quillet_pro_pc/services/fonts/user_font_service.h"

namespace qp::fuzz {

// A font record read from a value: it fails only with JsonTypeError (another exception escapes),
// and what it reads writes back to itself.
template <typename T>
bool fontRecordReadsBack(const Json& value, T (*read)(const Json&)) {
    try {
        const T record = read(value);
        return read(record.toJson()) == record;
    } catch (const JsonTypeError&) {
        return true;
    }
}

// The stored forms of the records, read from the value itself.
inline bool readStoredRecords(const Json& value) {
    try {
        const UserModel user = UserModel::fromJson(value);
        UserModel::fromJson(user.toJson());
    } catch (const std::exception&) {
    }
    try {
        FontNameItemServerExt::fromServerJson(value);
    } catch (const JsonTypeError&) {
    }
    return fontRecordReadsBack(value, &FontNameItemData::fromJson) && fontRecordReadsBack(value, &FontType::fromJson) &&
           fontRecordReadsBack(value, &FontInfoUser::fromJson) &&
           fontRecordReadsBack(value, &CheckFontFileResult::fromJson) &&
           fontRecordReadsBack(value, &FontNamePageConfig::fromJson);
}

// The answer as the service builds it: the envelope of a JSON object, else the converter on the body.
template <typename T>
void readApiAnswer(const Json& body, const JsonConverter<T>& converter) {
    try {
        if (body.is_object()) {
            const ApiResponse<T> r = ApiResponse<T>::fromJson(body, converter);
            r.toString();
        } else {
            converter(body);
        }
    } catch (const std::exception&) {
    }
}

inline bool readApiResponse(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Json body = OutsideJson::parse(text, false);
    if (body.is_discarded()) {
        body = Json(std::string(text));
    }
    readApiAnswer<Json>(body, [](const Json& d) { return d; });
    try {
        ApiResponse<Json>::fromJson(body).toJson();
    } catch (const std::exception&) {
    }
    readApiAnswer(body, listOf<PatternTabModel>(&PatternTabModel::fromJson));
    readApiAnswer(body, listOf<SizeChooseTypeModel>(&SizeChooseTypeModel::fromJson));
    readApiAnswer<ResponsePageDataModel<PatternData>>(body, [](const Json& d) {
        return ResponsePageDataModel<PatternData>::fromJson(d, &PatternDataJsonExt::fromServerJson);
    });
    readApiAnswer<PatternData>(body, &PatternDataJsonExt::fromServerJson);
    readApiAnswer<FontNameItemData>(body, &FontNameItemServerExt::fromServerJson);
    readApiAnswer(body, listOf<FontNameItemData>(&FontNameItemServerExt::fromServerJson));
    readApiAnswer(body, listOf<FontNamePageConfig>(&FontNamePageConfig::fromJson));
    readApiAnswer<CanvasInfoData>(body, &CanvasInfoServerExt::fromServerJson);
    readApiAnswer(body, listOf<CanvasInfoData>(&CanvasInfoServerExt::fromServerJson));
    readApiAnswer(body, listOf<BasePrinterInfoTemplate>([](const Json& item) {
                      return ServerTemplateModel::fromJson(item).toLocalTemplateModel();
                  }));
    readApiAnswer(body, listOf<VEKMaterialTypeItem>(&VEKMaterialTypeItem::fromJson));
    readApiAnswer(body, listOf<VEKMaterialItem>(&VEKMaterialItem::fromJson));
    readApiAnswer<VersionCheckResult>(body, &VersionCheckResult::fromJson);
    readApiAnswer<UserModel>(body, [](const Json& d) {
        UserModel user = UserModel::fromJson(d);
        UserModel::fromJson(user.toJson());
        user.toString();
        return user;
    });
    readApiAnswer<LoginResponseModel>(body, [](const Json& d) {
        LoginResponseModel login = LoginResponseModel::fromJson(d);
        login.toString();
        return login;
    });
    readApiAnswer<JudgeNewAccountResult>(body, &JudgeNewAccountResult::fromJson);
    readApiAnswer<QrLoginGenerateResult>(body, [](const Json& d) {
        QrLoginGenerateResult ticket = QrLoginGenerateResult::fromJson(d);
        QrLoginGenerateResult::fromJson(ticket.toJson());
        return ticket;
    });
    readApiAnswer<QrLoginStatusResult>(body, [](const Json& d) {
        QrLoginStatusResult status = QrLoginStatusResult::fromJson(d);
        QrLoginStatusResult::fromJson(status.toJson());
        status.toString();
        return status;
    });
    readApiAnswer<ShowBgItem>(body, &ShowBgItem::fromJson);
    readApiAnswer<std::vector<ContactUsAccountModel>>(body, &ContactUsService::readAccounts);
    // The account's fonts: each record written back reads as itself.
    bool readsBack = true;
    readApiAnswer<FontInfoUser>(body, [&readsBack](const Json& d) {
        const FontInfoUser font = FontInfoUser::fromJson(d);
        readsBack = readsBack && FontInfoUser::fromJson(font.toJson()) == font;
        return font;
    });
    readApiAnswer(body, listOf<FontInfoUser>(&FontInfoUser::fromJson));
    readApiAnswer<CheckFontFileResult>(body, [&readsBack](const Json& d) {
        const CheckFontFileResult check = CheckFontFileResult::fromJson(d);
        readsBack = readsBack && CheckFontFileResult::fromJson(check.toJson()) == check;
        return check;
    });
    readsBack = readsBack && readStoredRecords(body);
    if (body.is_array()) {
        for (const Json& element : body) {
            readsBack = readsBack && readStoredRecords(element);
        }
    }
    return readsBack;
}

}  // namespace qp::fuzz
