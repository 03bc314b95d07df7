// A shown window with the overlay host, a settings file, caches in a temporary folder and the
// shared HTTP client pointed at a loopback server: what the About, Settings, Contact, Feedback and
// update pages need. Addresses opened in the system are recorded, not opened.
#pragma once

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>

#include "../persist/persist_fixture.h"
#include "data_bridge/device/device_info.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/global_session.h"
#include "quillet_pro_pc/core/network/network_service.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/core/storage/storage_service.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/version_update/version_update_dialog.h"
#include "quillet_pro_pc/services/apis/help_services.h"
#include "quillet_pro_pc/utils/cache/api_response_cache_util.h"
#include "quillet_pro_pc/utils/cache/cache_file_paths.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "quillet_pro_pc/widgets/widget_test_support.h"
#include "support/http_test_server.h"
#include "ui_kit/overlay/smart_dialog.h"
#include "url_recorder.h"

namespace qp::test {

class ShellPagesFixture : public HostWindowTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.listen());
        StorageService::resetInstance();
        awaitSafe(StorageService::instance().init(dir.filePath(QStringLiteral("settings.ini"))));
        AppSettingStorageService::resetNotifiers();
        CacheFilePaths::init(dir.filePath(QStringLiteral("cache")));
        awaitSafe(ApiResponseCacheUtil::instance().init());
        ContactUsService::resetInstance();
        UserStorageService::setCredentialStore(std::make_shared<MemoryCredentialStore>());
        GlobalParams::setDeviceId(QStringLiteral("device-0001"));
        GlobalParams::setAppversion(QStringLiteral("1.9.3"));
        DevicePackageInfo::registerWith(
            []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("1.9.3"); },
            []() -> QCoro::Task<std::optional<DeviceInfoModel>> {
                co_return DeviceInfoModel{QStringLiteral("PC"), QStringLiteral("12.5.0")};
            });
        CurrentLanguage::set(SupportedLanguage::english);
        TranslationScope::setRootViewMounted(true);
        NetworkService::resetInstance(NetworkSettings{QUrl(server.baseUrl().toString() + QStringLiteral("/api"))});
        // The real update check, asking the loopback server (the shell tests put in a stand-in).
        VersionUpdateAction::check() = nullptr;
    }

    void TearDown() override {
        for (const char* scheme : {"http", "https", "mailto"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
        RootNavigator::instance().popUntilFirst();
        SmartDialog::dismissLoading();
        settle();
        NetworkService::resetInstance();
        ContactUsService::resetInstance();
        TranslationScope::setRootViewMounted(false);
        CurrentLanguage::set(std::nullopt);
        AppSettingStorageService::resetNotifiers();
        StorageService::resetInstance();
        UserStorageService::setCredentialStore(std::make_shared<MemoryCredentialStore>());
    }

    // Records the addresses of these schemes instead of opening them.
    void recordUrls(std::initializer_list<const char*> schemes) {
        for (const char* scheme : schemes) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "open");
        }
    }

    // The toast on screen: its kind ("success", "warning", "error") and message.
    std::pair<QString, QString> toast() const {
        QWidget* shown = SmartDialog::currentToast();
        if (dynamic_cast<AppSuccessToastContext*>(shown)) {
            return {QStringLiteral("success"), static_cast<AppToastContext*>(shown)->message()};
        }
        if (dynamic_cast<AppWarningToastContext*>(shown)) {
            return {QStringLiteral("warning"), static_cast<AppToastContext*>(shown)->message()};
        }
        if (dynamic_cast<AppErrorToastContext*>(shown)) {
            return {QStringLiteral("error"), static_cast<AppToastContext*>(shown)->message()};
        }
        return {};
    }

    DialogRoute* top() {
        settle();
        return RootNavigator::instance().top();
    }
    int openDialogs() const { return int(RootNavigator::instance().routes().size()); }
    // The message of the dialog on top, or empty.
    QString topMessage() {
        DialogRoute* route = top();
        const auto texts = route ? route->findChildren<MessageText*>() : QList<MessageText*>();
        return texts.isEmpty() ? QString() : texts.first()->text();
    }

    QTemporaryDir dir;
    HttpTestServer server;
    UrlRecorder opened;
};

}  // namespace qp::test
