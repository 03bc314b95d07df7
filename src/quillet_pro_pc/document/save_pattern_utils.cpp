/*
 * Stores a template as a new local copy and sends a local template to the user's cloud list. The
 * copy path writes the document and thumbnail files first, then the database row that points to
 * them, and only then tries the upload. The upload builds a form from the row, sends it and writes
 * the cloud's answer back into the local row. The steps are tied together by the row's local id,
 * which must stay the same from the first write to the last.
 */
#include "quillet_pro_pc/document/save_pattern_utils.h"

#include <QElapsedTimer>

#include "data_bridge/device/device_info.h"
#include "fluxon_component/extensions/kw_date_time.h"
#include "quillet_pro_pc/core/database/pattern_data_dao.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/document/pattern_data_ext.h"
#include "quillet_pro_pc/document/pattern_model.h"
#include "quillet_pro_pc/document/template_file_manager.h"
#include "quillet_pro_pc/services/apis/template_services.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {

// Opening the DAO and the write itself both lie inside the try, so a standard exception from
// either becomes false and callers have one result to check.
QCoro::Task<bool> SavePatternUtils::storeRow(PatternData row) {
    try {
        PatternDataDao dao = DatabaseService::instance().patternDataDao();
        auto write = dao.insertOrUpdatePattern(std::move(row));
        co_return co_await std::move(write);
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("模板记录保存失败"), &e);
        co_return false;
    }
}

QCoro::Task<std::optional<PatternData>> SavePatternUtils::saveLocalFile(QByteArray pngBytes, PatternModel document,
                                                                        PatternData sourceRow) {
    const QString localId = KWDateTime::kwTimestampStringMicroseconds();
    // The document goes in by reference. It is a value parameter of this coroutine, so it lives in
    // this frame until the awaited write has ended.
    auto writing = TemplateFileManagerString::writeTemplateDataFromFinderName(localId, pngBytes, document);
    const std::optional<QStringList> paths = co_await std::move(writing);
    if (!paths) {
        co_return std::nullopt;
    }
    PatternData row;
    // Left empty so that putApi below adds no "id" field: the copy goes up as a new template and
    // not as an update of the source.
    row.cloudId = QString();
    row.type = PatternType::mine;
    row.width = sourceRow.width;
    row.height = sourceRow.height;
    row.name = sourceRow.name;
    row.shapeType = sourceRow.shapeType;
    row.commonTemplateId = sourceRow.commonTemplateId;
    row.localId = localId;
    row.lCreateTimestamp = localId;
    row.lUpdateTimestamp = localId;
    row.lTemplatePath = paths->at(0);
    row.lImagePath = paths->at(1);
    row.deviceId = GlobalParams::deviceId();
    auto store = storeRow(row);
    if (!(co_await std::move(store))) {
        // Without its row the copy does not exist for the lists: report the failure.
        co_return std::nullopt;
    }
    auto online = KWConnectivity::isConnectedToNetwork();
    if (!(co_await std::move(online))) {
        co_return row;
    }
    if (PatternDataModelArg::hasLocalPaths(sourceRow)) {
        auto dismiss = KWSmartDialogUtils::dismissLoading();
        co_await std::move(dismiss);
    }
    auto upload = putApi(row, row.cloudId);
    const std::optional<PatternData> uploaded = co_await std::move(upload);
    // A failed upload still returns a row: the copy is already on disk and in the database, so
    // none from this method means that the local copy itself failed.
    co_return uploaded ? *uploaded : row;
}

QCoro::Task<std::optional<PatternData>> SavePatternUtils::putApi(PatternData row, std::optional<QString> id) {
    QElapsedTimer timer;
    timer.start();
    // Built before the try below, so an exception raised while reading the files reaches the
    // caller, whereas a failure to send is caught and gives none.
    auto formBuild = PatternDataModelArg::putJson(row);
    MultipartForm form = co_await std::move(formBuild);
    AppLogger::info(QStringLiteral("任务 上传表单 耗时: %1 ms").arg(timer.elapsed()));
    if (id && !id->isEmpty()) {
        form.addField(QStringLiteral("id"), *id);
    }
    if (form.entries.empty()) {
        co_return std::nullopt;
    }
    try {
        timer.restart();
        PatternInfoService service;
        auto send = service.putToCloudPattern(std::move(form));
        const ApiResponse<PatternData> answer = co_await std::move(send);
        AppLogger::info(QStringLiteral("任务 上传模板 耗时: %1 ms").arg(timer.elapsed()));
        // An answer marked as successful but without data counts as a failure too, since the
        // fields copied below come from it.
        if (!answer.success || !answer.data) {
            AppToast::error(answer.msg.value_or(QStringLiteral("Unknown error")));
            co_return std::nullopt;
        }
        // Starts from the caller's row, so name, size and local paths stay as they are and only
        // the values the cloud answered with are replaced.
        PatternData local = row;
        local.cloudId = answer.data->cloudId;
        local.createTimestamp = answer.data->createTimestamp;
        local.updateTimestamp = answer.data->updateTimestamp;
        local.templatePath = answer.data->templatePath;
        local.imagePath = answer.data->imagePath;
        local.commonTemplateId = answer.data->commonTemplateId;
        auto store = storeRow(local);
        // The cloud already holds the template at this point, so a failed local write shows a
        // message but the updated row is still returned.
        if (!(co_await std::move(store))) {
            AppToast::error(QStringLiteral("Updata local data failed"));
        }
        co_return local;
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("模板上传失败"), &e);
        co_return std::nullopt;
    }
}

}  // namespace qp
