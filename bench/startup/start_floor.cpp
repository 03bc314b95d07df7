// The floor of the application's start: a Qt Widgets window of the same size that does only the work the
// start cannot leave out, each piece as the application does it - its interface font (the CJK family, regular
// and bold, also for Latin text), a SQLite database file in a fresh folder with a table, the login token read
// from the keyring, network reachability, and HTTPS requests to the server - and nothing of the application
// itself. bench/measure_startup.sh runs it beside the hello world and the application.
#include <qt6keychain/keychain.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QFont font = QApplication::font();
    font.setFamilies(
        {QStringLiteral("PingFang SC"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
    QApplication::setFont(font);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello")));
    auto* bold = new QLabel(QStringLiteral("Hello"));
    QFont boldFont = font;
    boldFont.setBold(true);
    bold->setFont(boldFont);
    layout->addWidget(bold);
    window.resize(1152, 810);
    window.show();

    // What follows the window, on the event loop's next turns.
    QNetworkAccessManager network;
    QTimer::singleShot(0, [&network] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
        sqlite3* db = nullptr;
        if (sqlite3_open(QDir(folder).filePath(QStringLiteral("floor.db")).toUtf8().constData(), &db) == SQLITE_OK) {
            sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v TEXT)",
                         nullptr, nullptr, nullptr);
        }
        // Kept open for the life of the program, as the application keeps its database.
        auto* job = new QKeychain::ReadPasswordJob(QStringLiteral("com.quilletpro.pc"));
        job->setInsecureFallback(false);
        job->setKey(QStringLiteral("LastUserToken"));
        job->start();
        QNetworkInformation::loadDefaultBackend();
        for (const char* path : {"/api/a", "/api/b", "/api/c"}) {
            QNetworkRequest request(QUrl(QStringLiteral("https://api.quilletpro.com") + QLatin1String(path)));
            QNetworkReply* reply = network.get(request);
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        }
    });
    return app.exec();
}
