// Shared set-up of the template storage tests: the user's real database file and the application
// data root in a temporary folder, the HTTP client pointed at a loopback server, a fixed device id
// and a switchable network connection; plus small builders of documents and items.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "../persist/persist_fixture.h"
#include "data_bridge/device/device_info.h"
#include "fluxon_module/canvas/draw_attribute_item.h"
#include "quillet_pro_pc/core/database/pattern_data_dao.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/core/network/api_service_callback_util.h"
#include "quillet_pro_pc/core/network/network_service.h"
#include "quillet_pro_pc/document/pattern_model.h"
#include "quillet_pro_pc/document/template_file_manager.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "support/http_test_server.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {
// Readable rows in test failures.
inline void PrintTo(const PatternData& row, std::ostream* os) { *os << row.toString().toStdString(); }
}  // namespace qp

namespace qp::test {

class TemplateFixture : public PersistFixture {
  protected:
    void SetUp() override {
        PersistFixture::SetUp();
        awaitSafe(FilePaths::init(dir_.filePath(QStringLiteral("appdata"))));
        FilePaths::setDatabaseFolderPath(dir_.filePath(QStringLiteral("db_data")));
        initDatabaseService();
        ASSERT_TRUE(server.listen());
        NetworkService::resetInstance(NetworkSettings{QUrl(server.baseUrl().toString() + QStringLiteral("/api"))});
        GlobalParams::setDeviceId(QStringLiteral("device-0001"));
        KWConnectivity::setConnectivityChecker([this] {
            return online ? QList<ConnectivityKind>{ConnectivityKind::ethernet} : QList<ConnectivityKind>{};
        });
        ApiServiceCallbackUtil::setErrorToastPresenter([this](const QString& text) { errorToasts << text; });
        // A shown main window that dialogs, toasts and the loading overlay open in.
        window_.resize(1200, 800);
        window_.show();
        QApplication::setActiveWindow(&window_);
        RootNavigator::instance().setHost(&window_);
        KWSmartDialogUtils::builder()(&window_, &window_);
    }

    void TearDown() override {
        RootNavigator::instance().popUntilFirst();
        SmartDialog::dismissToast();
        SmartDialog::dismissLoading();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        SmartDialog::install(nullptr, {}, {});
        RootNavigator::instance().setHost(nullptr);
        ApiServiceCallbackUtil::setErrorToastPresenter({});
        KWConnectivity::setConnectivityChecker({});
        NetworkService::resetInstance();
        PersistFixture::TearDown();
    }

    QString root() const { return FilePaths::appDataRootPath(); }
    QString absolute(const QString& relative) const { return QDir(root()).filePath(relative); }
    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static PatternDataDao dao() { return DatabaseService::instance().patternDataDao(); }
    static std::vector<PatternData> rows() { return awaitSafe(dao().queryPatternLists()); }

    // The server's envelope around a template record.
    static HttpTestResponse recordAnswer(const Json& record, int code = 200) {
        return HttpTestResponse::json(QByteArray::fromStdString(Json{{"code", code}, {"data", record}}.dump()));
    }

    // The message of the toast shown now, empty when none.
    static QString toastText() {
        auto* toast = dynamic_cast<AppToastContext*>(SmartDialog::currentToast());
        return toast ? toast->message() : QString();
    }
    static void clearToast() { SmartDialog::dismissToast(); }

    QWidget window_;
    HttpTestServer server;
    bool online = true;
    QStringList errorToasts;
};

inline DrawAttributeItem textItem(const QString& id, const QString& content, QPointF origin = {1, 1}) {
    VEKTextItem text;
    text.content = content;
    DrawAttributeItem item = ItemInit::drawAttributeItemDef(EditType::text, {20, 5}, origin, {.textItem = text});
    item.id = id;
    item.selected = false;
    return item;
}

// A 40 x 30 mm rectangle label with the given items.
inline PatternModel documentWith(QList<DrawAttributeItem> items) {
    PatternCanvasInfoModel canvas;
    canvas.size = QSizeF(40, 30);
    return PatternModel::draw(canvas, std::move(items), {.createTime = QStringLiteral("1700000000000")});
}

inline QByteArray pngBytes() {
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
}

}  // namespace qp::test
