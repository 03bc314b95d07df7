/*
 * Fills the template-compatibility lab's configuration with application values and function
 * pointers, and implements the cloud actions those pointers lead to. build() only assembles the
 * value; apply() hands it to TemplateCompatDebug, and the coroutines are reached through the
 * stored pointers. Opening a row is the long path: read its document, carry over the ids of a
 * local copy, check the draw items, pass the gate, then navigate. A std::exception thrown while
 * that work runs ends as a result message, a false or an error toast.
 */
#include "quillet_pro_pc/debug/template_compat/pc_template_compat_config.h"

#include <QPointer>
#include <exception>

#include "fluxon_component/extensions/kw_async_measure.h"
#include "fluxon_module/canvas/draw_attributes_list.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/database/pattern_data_dao.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/document/pattern_data_ext.h"
#include "quillet_pro_pc/document/pattern_model.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/pattern_screen/template_compat_gate_port.h"
#include "quillet_pro_pc/services/apis/template_services.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "template_compat_debug/host/template_upload_contract.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {

TemplateCompatDebugConfig PcTemplateCompatConfig::build() {
    TemplateCompatDebugConfig config;
    config.formatVersion = QStringLiteral("1.1.0");
    config.hostWriterApp = TemplateWriterApp::labelPc;
    config.appVersion = GlobalParams::appversion();
    config.deviceId = GlobalParams::deviceId();
    config.currentProfileLabel = QStringLiteral("current（当前 App 1.1.0）");
    // Stores an address rather than a value read now, unlike the version and device id above.
    config.inspectPolicy = &TemplateReaderPolicies::pcInspectPolicy;
    if (ServerConfig::buildPlatformTarget() != BuildPlatformTarget::release) {
        config.setInspectPolicy = &TemplateReaderPolicies::setDebugInspectPolicy;
    }
    config.upload = &PcTemplateCompatConfig::upload;
    config.deleteCloud = &PcTemplateCompatConfig::deleteCloud;
    config.toast = [](const QString& text) { AppToast::success(text); };
    config.openCloudRecord = &PcTemplateCompatEditor::openCloudRecord;
    // Width then height. The custom page lays its paper chips out six to a row, so these six fill
    // exactly one.
    config.paperPresets = {{50, 33}, {100, 150}, {70, 38}, {50, 70}, {40, 30}, {60, 40}};
    // Order matters: the custom page maps combo box rows to this list by index and shows the first
    // entry when the draft's writer app is not in it.
    config.writerApps = {QStringLiteral("label"), QStringLiteral("label_pc"), QStringLiteral("zom"),
                         QStringLiteral("kib"), QStringLiteral("unknown")};
    // Each id is both the chip's text and the key given to the draft, so the spelling must match
    // what the draft stores. Ten ids at three per row make four rows, the last with one chip.
    config.knownFeatures = {QStringLiteral("pattern.rotationBaseBox"), QStringLiteral("text.layout.scaled"),
                            QStringLiteral("text.orientation.arc"),    QStringLiteral("text.fontRef"),
                            QStringLiteral("shape.roundedCorner"),     QStringLiteral("shape.dashValues"),
                            QStringLiteral("shape.triangle"),          QStringLiteral("picture.filter"),
                            QStringLiteral("text.excelBinding"),       QStringLiteral("canvas.printBg")};
    return config;
}

TemplateCompatDebugConfig PcTemplateCompatConfig::apply() {
    // The return value is read back after configure(), so the caller gets the configuration as
    // installed.
    TemplateCompatDebug::configure(build());
    return TemplateCompatDebug::config();
}

// The request is taken by value because the coroutine can suspend, and a reference could outlive
// the caller's argument.
QCoro::Task<TemplateUploadResult> PcTemplateCompatConfig::upload(TemplateUploadRequest request) {
    TemplateUploadResult result;
    try {
        const TemplateUploadMap map = buildUploadMap(request);
        MultipartForm form;
        for (const auto& [key, value] : map.fields) {
            form.addField(key, value);
        }
        for (const TemplateUploadFile& file : map.files) {
            form.addFile(file.field, file.filename, file.bytes);
        }
        // Lives in the coroutine frame, so it stays alive while the request is awaited.
        PatternInfoService service;
        auto sending = service.putToCloudPattern(std::move(form));
        const ApiResponse<PatternData> answer = co_await std::move(sending);
        // Success needs the flag and a returned row; a successful answer without data is reported
        // as a failure with the server's message.
        if (answer.success && answer.data) {
            result.ok = true;
            result.id = answer.data->cloudId;
            result.data = *answer.data;
        } else {
            result.message = answer.msg;
        }
    } catch (const std::exception& error) {
        // Drops whatever was already filled in: an exception while copying the row would otherwise
        // leave ok set to true.
        result = {};
        result.message = QString::fromUtf8(error.what());
    }
    co_return result;
}

QCoro::Task<bool> PcTemplateCompatConfig::deleteCloud(QStringList ids) {
    try {
        PatternInfoService service;
        // Only an exception is logged; an answer that reports failure just comes back as false.
        auto deleting = service.deletePatterns(std::vector<QString>(ids.begin(), ids.end()));
        const ApiResponse<Json> answer = co_await std::move(deleting);
        co_return answer.success;
    } catch (const std::exception& error) {
        AppLogger::error(QStringLiteral("删除上传模板失败: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
}

QCoro::Task<void> PcTemplateCompatEditor::openCloudRecord(QWidget* context, std::any record) {
    // The pointer form of any_cast gives null for another type instead of throwing, which is how
    // other values are ignored.
    const PatternData* row = std::any_cast<PatternData>(&record);
    if (!row) {
        co_return;
    }
    const PatternData source = *row;
    // The widget can be destroyed during any of the awaits below, so it is tracked here and tested
    // before each use.
    QPointer<QWidget> self(context);
    const auto dataError = [] {
        (void)KWSmartDialogUtils::dismissLoading();
        AppToast::error(translate(QStringLiteral("Data Error")));
    };
    (void)KWSmartDialogUtils::showLoading();
    try {
        std::optional<PatternModel> document;
        // The inner try separates a failed read, shown as "Data Error", from later failures, which
        // the outer handler shows as "Download Failed".
        try {
            auto reading = AsyncMeasure::kwMeasureTime(PatternDataModelArg::patternModelToData(source),
                                                       QStringLiteral("下载网络模版"));
            document = co_await std::move(reading);
        } catch (const std::exception& error) {
            AppLogger::error(QStringLiteral("模板读取失败: ") + QString::fromUtf8(error.what()));
            document.reset();
        }
        if (!document) {
            dataError();
            co_return;
        }
        const PatternData withBackground = PatternDataModelArg::updateBgImage(source, *document);
        auto lookup = DatabaseService::instance().patternDataDao().queryPatternItemToCouldID(source.cloudId);
        const std::optional<PatternData> local = co_await std::move(lookup);
        PatternDataInitExt::SaveArgs args;
        args.cloudId = source.cloudId;
        args.createTimestamp = source.createTimestamp;
        args.commonTemplateId = source.commonTemplateId;
        // A local copy of the same cloud template passes on its local id and creation time;
        // without one, both arguments keep their defaults.
        if (local) {
            args.localId = local->localId;
            args.lCreateTimestamp = local->lCreateTimestamp;
        }
        const PatternData tabRow = PatternDataInitExt::save(PatternDataModelArg::canvasInfoModel(withBackground), args);

        // A local list that lives across the await; it goes back into the document only once the
        // check has passed.
        QList<DrawAttributeItem> items = document->drawInfo;
        auto preparing = AsyncMeasure::kwMeasureTime(DrawAttributesList::checkAndProcessInBatch(items),
                                                     QStringLiteral("进入画布前检查并处理数据"));
        if (!co_await std::move(preparing)) {
            dataError();
            co_return;
        }
        document->drawInfo = items;
        (void)KWSmartDialogUtils::dismissLoading();
        if (!self) {
            co_return;
        }
        TemplateOpenPolicy policy;
        policy.source = TemplateOpenSource::own;
        policy.sharedMode = resolveSharedTemplateOpenMode();
        auto port = std::make_shared<TemplateCompatGateAppPort>(self.data());
        auto gate = TemplateCompatGate::check(port, document->compat, policy);
        const TemplateCompatOpenDecision decision = co_await std::move(gate);
        // Any decision other than these two ends here without a toast.
        if (decision != TemplateCompatOpenDecision::open && decision != TemplateCompatOpenDecision::openReadOnly) {
            co_return;
        }
        // Tested again because the gate was awaited in between and the widget may have gone
        // meanwhile.
        if (!self) {
            co_return;
        }
        // The document is moved into the shared model, so it must not be read after this call.
        AppNavigator::createAndChangeToLabelTabScreen(self, EnterEditType::couldMinePattern, tabRow,
                                                      std::make_shared<const PatternModel>(std::move(*document)));
    } catch (const std::exception& error) {
        AppLogger::error(QStringLiteral("模板打开失败: ") + QString::fromUtf8(error.what()));
        (void)KWSmartDialogUtils::dismissLoading();
        AppToast::error(translate(QStringLiteral("Download Failed")));
    }
}

}  // namespace qp
