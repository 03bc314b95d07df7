// Starts Quillet_Pro_PC on the virtual X display this test runs on (a fresh HOME, another working
// directory), captures the screen once the main window is drawn, and saves the picture as a test
// artefact. Fails when the application does not start or draws nothing. With language codes as
// arguments it does the same once per language, with that language stored as the user's choice.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {

// Distinct colours in a coarse sample of the image: a blank screen has one.
int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours.size();
}

}  // namespace

// One start of the application; `language` empty for the first-start default.
int shoot(const QString& language) {
    QTemporaryDir home;
    if (!language.isEmpty()) {
        // The user's language choice, as the settings menu stores it.
        QDir().mkpath(home.filePath(QStringLiteral(".config/QuilletPro")));
        QFile settings(home.filePath(QStringLiteral(".config/QuilletPro/settings.ini")));
        if (!settings.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write the settings of the fresh HOME\n");
            return 1;
        }
        settings.write("[General]\nCurrentLanguageCode=" + language.toUtf8() + "\n");
    }
    QTemporaryDir elsewhere;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(elsewhere.path());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(QP_RUNNER_EXE), {});
    if (!process.waitForStarted(10000)) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    QImage shot;
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + 90000;
    int colours = 0;
    while (QDateTime::currentMSecsSinceEpoch() < deadline) {
        if (process.state() != QProcess::Running) {
            std::fprintf(stderr, "the application ended early (exit code %d)\n", process.exitCode());
            return 1;
        }
        QThread::msleep(500);
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        colours = distinctColours(shot);
        // The tab bar, its icons and the white page make many colours once drawn.
        if (colours > 8) {
            QThread::msleep(1500);  // let the first frames settle
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            colours = distinctColours(shot);
            break;
        }
    }
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    const QString path = QStringLiteral(QP_ARTIFACT_DIR "/main_window_xvfb%1.png")
                             .arg(language.isEmpty() ? QString() : QLatin1Char('_') + language);
    shot.save(path);
    std::printf("saved %s (%d colours)\n", qPrintable(path), colours);
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (colours <= 8) {
        std::fprintf(stderr, "the screen stayed blank\n");
        return 1;
    }
    // The application keeps its files under the fresh HOME, not in the working directory.
    if (!QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty()) {
        std::fprintf(stderr, "the application wrote into its working directory\n");
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList languages = app.arguments().mid(1);
    if (languages.isEmpty()) {
        return shoot(QString());
    }
    for (const QString& language : languages) {
        if (const int failed = shoot(language)) {
            return failed;
        }
    }
    return 0;
}
