// Starts Quillet_Pro_PC on the virtual X display this test runs on (a fresh HOME, another working
// directory), captures the screen once the main window is drawn, and saves the picture as a test
// artefact. Fails when the application does not start or draws nothing.
// Arguments (optional): the command to start (default: the build's executable), the picture's name, and
// the window class a desktop entry matches the window by: a top-level window of that class with an icon
// must then be on the screen (what a task bar shows for it). Before them, --language=<code> stores that
// language as the user's choice in the fresh HOME, so the window is drawn in it.
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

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
#include <cstdlib>
#include <memory>

namespace {

template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// Whether the X server shows a top-level window of the given class (the second string of WM_CLASS)
// whose _NET_WM_ICON is set.
bool hasTopLevelWithIcon(const QByteArray& windowClass) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const XcbReply<xcb_intern_atom_reply_t> iconAtom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, 12, "_NET_WM_ICON"), nullptr), &std::free);
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (!iconAtom || iconAtom->atom == XCB_ATOM_NONE || !tree) {
        return false;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const XcbReply<xcb_get_property_reply_t> wmClass(
            xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                nullptr),
            &std::free);
        if (!wmClass) {
            continue;
        }
        const QList<QByteArray> names = QByteArray(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                                                   xcb_get_property_value_length(wmClass.get()))
                                            .split('\0');
        if (names.size() < 2 || names.at(1) != windowClass) {
            continue;
        }
        const XcbReply<xcb_get_property_reply_t> icon(
            xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, children[i], iconAtom->atom, XCB_ATOM_CARDINAL, 0, 4),
                nullptr),
            &std::free);
        if (icon && icon->value_len >= 2) {
            return true;
        }
    }
    return false;
}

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

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    QString language;
    if (arguments.size() > 1 && arguments.at(1).startsWith(QStringLiteral("--language="))) {
        language = arguments.takeAt(1).section(QLatin1Char('='), 1);
    }
    const QString command = arguments.size() > 1 ? arguments.at(1) : QStringLiteral(QP_RUNNER_EXE);
    const QString pictureName = arguments.size() > 2 ? arguments.at(2) : QStringLiteral("main_window_xvfb.png");
    const QByteArray windowClass = arguments.size() > 3 ? arguments.at(3).toUtf8() : QByteArray();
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
    process.start(command, {});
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
        QThread::msleep(500);  // the poll interval of the wait for the first drawn window
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        colours = distinctColours(shot);
        // The tab bar, its icons and the white page make many colours once drawn.
        if (colours > 8) {
            // The first frames are drawn once two grabs a moment apart show the same picture (a blinking
            // caret may keep them apart: then the last grab of a few seconds is taken).
            const qint64 settled = QDateTime::currentMSecsSinceEpoch() + 5000;
            for (QImage previous; shot != previous && QDateTime::currentMSecsSinceEpoch() < settled;) {
                previous = shot;
                QThread::msleep(300);
                shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            }
            colours = distinctColours(shot);
            break;
        }
    }
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    const QString path = QStringLiteral(QP_ARTIFACT_DIR "/") + pictureName;
    shot.save(path);
    std::printf("saved %s (%d colours)\n", qPrintable(path), colours);
    const bool windowFound = windowClass.isEmpty() || hasTopLevelWithIcon(windowClass);
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (colours <= 8) {
        std::fprintf(stderr, "the screen stayed blank\n");
        return 1;
    }
    if (!windowFound) {
        std::fprintf(stderr, "no window of class %s with an icon\n", windowClass.constData());
        return 1;
    }
    // The application keeps its files under the fresh HOME, not in the working directory.
    if (!QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty()) {
        std::fprintf(stderr, "the application wrote into its working directory\n");
        return 1;
    }
    return 0;
}
