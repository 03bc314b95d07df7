// The account dialogs against the loopback server: a user database, the application's holders, error
// toasts on screen, and the log captured; a dialog opened by the test records when it completes.
#pragma once

#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/network/api_service_callback_util.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/pages/accounts/account_page_util.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "shell_pages_fixture.h"

namespace qp::test {

class AccountPagesFixture : public ShellPagesFixture {
  protected:
    void SetUp() override {
        ShellPagesFixture::SetUp();
        AppDatabase::resetInstances();
        DatabaseService::resetInstance();
        UserDatabaseService::resetInstance();
        FilePaths::setDatabaseFolderPath(dir.filePath(QStringLiteral("db")));
        awaitSafe(DatabaseService::instance().initialize());
        blocs = new AppBlocs(&window_);
        AppBlocs::setGlobal(blocs);
        ASSERT_TRUE(spinUntil([&] { return blocs->userBloc().state().kind != UserState::Kind::UserInitial; }));
        ApiServiceCallbackUtil::setErrorToastPresenter([](const QString& text) { AppToast::error(text); });
        LogOptions options = AppLogger::defaultOptions();
        options.debugBuild = true;
        AppLogger::resetForTesting(options, [this](LogLevel, const QString& block) { log += block + u'\n'; });
    }
    void TearDown() override {
        AppLogger::resetForTesting();
        ApiServiceCallbackUtil::setErrorToastPresenter({});
        ShellPagesFixture::TearDown();
        AppBlocs::setGlobal(nullptr);
        delete blocs;
        AppDatabase::resetInstances();
        DatabaseService::resetInstance();
        UserDatabaseService::resetInstance();
        FilePaths::setDatabaseFolderPath(QString());
    }

    // Opens the login dialog; `closed` turns true once it completes.
    void openLoginDialog() {
        closed = false;
        [](AccountPagesFixture* self) -> QCoro::Task<void> {
            co_await AccountPageUtil::showLoginDialog(&self->window_);
            self->closed = true;
        }(this);
        settle();
    }
    // Passwords, codes, tokens and ticket secrets stay out of every log line.
    void expectNoSecretLogged(const QStringList& secrets) const {
        EXPECT_FALSE(log.isEmpty());
        for (const QString& secret : secrets) {
            EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
        }
    }

    AppBlocs* blocs = nullptr;
    bool closed = false;
    QString log;
};

}  // namespace qp::test
