// Shared set-up of the account font tests: the loopback font library, a logged-in user on a network,
// a fresh settings file and user database, and empty font folders.
#pragma once

#include <QDir>
#include <QTemporaryDir>

#include "../../core/network/network_fixture.h"
#include "quillet_pro_pc/core/database/font_name_item_dao.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/font_file_manager.h"
#include "quillet_pro_pc/core/storage/storage_service.h"
#include "quillet_pro_pc/services/fonts/font_file_store.h"
#include "quillet_pro_pc/services/fonts/font_upload_manager.h"
#include "support/fuzz_replay.h"

namespace qp::test {

// Gives each account font test the same starting state and small helpers over it. SetUp points
// settings, database and download folder into one temporary folder, drops the process-wide
// database instances so that they start afresh there, and stores a token as the login. A test then
// scripts the account's reply with account(), acts through the services or upload(), and reads the
// outcome back through rows() and stored(). TearDown drops the shared instances again before the
// network fixture ends.
inline QByteArray envelope(const std::string& data) {
    return QByteArray::fromStdString(R"({"code":200,"data":)" + data + "}");
}

// The hash goes into `value` and, with ".ttf" added, into `fontPath` as a bare file name, the form
// stored() looks up; id 5 gives the name "Up 5".
inline FontNameItemData uploadedRow(qint64 id, const QString& sha) {
    FontNameItemData row;
    row.id = id;
    row.name = QStringLiteral("Up %1").arg(id);
    row.value = sha;
    row.fontPath = sha + QStringLiteral(".ttf");
    return row;
}

// Ids count up from firstId: accountList(2) holds 100 and 101, named F100 and F101. One arg() call
// fills every %1 in the pattern, and a count of 0 gives "[]".
inline QString accountList(int count, int firstId = 100) {
    QStringList fonts;
    for (int i = 0; i < count; ++i) {
        fonts << QStringLiteral(R"({"id":%1,"name":"F%1","fontPath":"https://h/f/%1.ttf"})").arg(firstId + i);
    }
    return QLatin1Char('[') + fonts.join(u',') + QLatin1Char(']');
}

class FontAccountFixture : public NetworkFixture {
  protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        await(StorageService::instance().init(folder.filePath(QStringLiteral("settings.ini"))));
        FilePaths::setDatabaseFolderPath(folder.filePath(QStringLiteral("db")));
        // The folder path is set before the instances are dropped and initialize() runs, so no
        // test works on the tables of the one before it.
        AppDatabase::resetInstances();
        DatabaseService::resetInstance();
        UserDatabaseService::resetInstance();
        await(DatabaseService::instance().initialize());
        FontFileManagerString::setFontDownloadFolderPath(folder.filePath(QStringLiteral("mirror")));
        QDir(FontFileStore::instance().directory()).removeRecursively();
        FontFileInspector::clearSessionCache();
        KWConnectivity::setConnectivityChecker([] { return QList<ConnectivityKind>{ConnectivityKind::wifi}; });
        setToken(QStringLiteral("tok"));
        font = fixtureBytes(QStringLiteral("fonts/fuzz_corpus/mac_family.ttf"));
        // The hash is taken from the very bytes the tests save, so uploadedRow(id, sha) and a file
        // saved as sha + ".ttf" stand for the same content.
        sha = FontUploadPolicy::sha256OfBytes(font);
    }
    void TearDown() override {
        // The hook lives outside the fixture, so a replacement set by one test would otherwise
        // reach the next.
        containerHook<FontFilePickerHook>() = FontFilePickerHook::makeDefault();
        KWConnectivity::setConnectivityChecker({});
        FontFileManagerString::setFontDownloadFolderPath({});
        QDir(FontFileStore::instance().directory()).removeRecursively();
        FontFileInspector::clearSessionCache();
        AppDatabase::resetInstances();
        DatabaseService::resetInstance();
        UserDatabaseService::resetInstance();
        StorageService::resetInstance();
        NetworkFixture::TearDown();
    }
    // `fonts` must already be JSON text, since it is pasted unescaped into the envelope.
    void account(const QString& fonts) {
        server.route("GET", "/api/printer/userFont/getUserFont", HttpTestResponse::json(envelope(fonts.toStdString())));
    }
    std::vector<FontNameItemData> rows() { return await(FontNameItemDao::forCurrentUser().queryList()); }
    FontUploadResult upload(const QByteArray& bytes, const QString& name) {
        return await(FontUploadManager::instance().uploadBytes(bytes, name));
    }
    bool stored(const QString& file) { return QFileInfo::exists(FontFileStore::instance().fileOf(file)); }

    // Deleted with its contents when the fixture is destroyed, which is after TearDown has dropped
    // the instances working in it.
    QTemporaryDir folder;
    QByteArray font;
    QString sha;
};

}  // namespace qp::test
