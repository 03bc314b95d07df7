// A fresh application in a temporary HOME: every service singleton reset, secrets in memory.
#pragma once

#include <QApplication>
#include <QFont>
#include <QPalette>

#include "../persist/persist_fixture.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/app_service_manager.h"
#include "quillet_pro_pc/core/app_window.h"
#include "quillet_pro_pc/core/global_callbacks.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/localization/language_service.h"
#include "quillet_pro_pc/core/main_tab/main_tab_shortcuts.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/my_app.h"
#include "quillet_pro_pc/pages/accounts/login_with_email_page.h"
#include "quillet_pro_pc/pages/main_tab/main_tab_screen.h"
#include "quillet_pro_pc/pages/version_update/version_update_dialog.h"
#include "quillet_pro_pc/widgets/form/form_file_selector.h"
#include "support/event_loop.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp::test {

class ShellFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        // The start-up installs the app-wide font and palette; TearDown puts back what other tests see.
        oldFont_ = QApplication::font();
        oldPalette_ = QApplication::palette();
        oldHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toLocal8Bit());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            if (qEnvironmentVariableIsSet(name)) {
                oldXdg_.append({name, qgetenv(name)});
            }
            qunsetenv(name);
        }
        resetAll();
        UserStorageService::setCredentialStore(std::make_shared<MemoryCredentialStore>());
        LanguageService::instance().setLocaleSource([] { return QList<Locale>{Locale::fromTag(u"en-US")}; });
        GlobalParams::setDeviceIdentifierSource([] { return QStringLiteral("device-under-test"); });
        MainTabScreen::updateRetryInterval = std::chrono::milliseconds(30000);
    }

    void TearDown() override {
        // The start-up's device-information and new-account tasks end before the services they ask go:
        // one cut off mid-request would keep its task running, and skip its starts, for every later test.
        spinUntil([] { return !GlobalCallbacks::tasksRunning(); }, std::chrono::seconds(30));
        RootNavigator::instance().popUntilFirst();
        SmartDialog::dismissLoading();
        delete app_;
        app_ = nullptr;
        resetAll();
        // Other tests run the real update check.
        VersionUpdateAction::check() = nullptr;
        MainTabScreen::updateRetryInterval = std::chrono::seconds(30);
        QApplication::setFont(oldFont_);
        QApplication::setPalette(oldPalette_);
        qputenv("HOME", oldHome_);
        for (const auto& [name, value] : oldXdg_) {
            qputenv(name, value);
        }
    }

    void resetAll() {
        RootNavigator::instance().setHost(nullptr);
        SmartDialog::install(nullptr, {}, {});
        WindowManager::reset();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        AppServiceManager::resetInstance();
        LanguageService::resetInstance();
        AppDatabase::resetInstances();
        DatabaseService::resetInstance();
        UserDatabaseService::resetInstance();
        StorageService::resetInstance();
        AppSettingStorageService::resetNotifiers();
        UserStorageService::setCredentialStore(nullptr);
        GlobalCallbacks::reset();
        GlobalCallbacks::uploadDeviceLog() = nullptr;
        GlobalCallbacks::askIsNewAccount() = nullptr;
        NetworkListener::reset();
        GlobalParams::setDeviceIdentifierSource(nullptr);
        LabelTabEditorLink::reset();
        // The start-up installs the app-wide overlay looks; other tests expect none.
        KWSmartDialogUtils::customToastBuilder() = nullptr;
        KWSmartDialogUtils::customLoadingBuilder() = nullptr;
        KWSmartDialogUtils::defaultMaskColor.reset();
        // No server here: the update check answers "handled" without asking one.
        VersionUpdateAction::check() = [](QWidget*, bool) -> QCoro::Task<bool> { co_return true; };
        FormFileSelector::setImagePicker({});
        TranslationScope::setRootViewMounted(false);
        AppNavigator::setRootContext(nullptr);
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Runs the real start-up and builds the root view. Nobody is logged in at a first start, so the
    // login dialog opens; it is closed again unless the test keeps it.
    MyApp* startApp(bool keepLoginDialog = false) {
        app_ = awaitSafe(appMain());
        settle();
        if (app_ && !keepLoginDialog) {
            closeStartLoginDialog();
        }
        return app_;
    }

    // The login dialog the start opened, or null.
    static DialogRoute* startLoginDialog() {
        DialogRoute* route = RootNavigator::instance().top();
        return route && route->findChild<LoginWithEmailPage*>() ? route : nullptr;
    }

    void closeStartLoginDialog() {
        UserBloc& users = app_->blocs()->userBloc();
        if (!spinUntil([&] { return users.state().kind != UserState::Kind::UserInitial; }) ||
            !users.state().isDefaultUser()) {
            return;
        }
        if (!spinUntil([] { return startLoginDialog() != nullptr; })) {
            ADD_FAILURE() << "no login dialog at a start without a user";
            return;
        }
        startLoginDialog()->pop();
        spinUntil([] { return RootNavigator::instance().routes().empty(); });
        settle();
    }

    static void settle(int rounds = 5) {
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    QString homePath(const QString& relative) const { return QDir(home_.path()).filePath(relative); }

    QTemporaryDir home_;
    QFont oldFont_;
    QPalette oldPalette_;
    QByteArray oldHome_;
    QList<std::pair<const char*, QByteArray>> oldXdg_;
    MyApp* app_ = nullptr;
};

}  // namespace qp::test
