// The developer switches and actions: stored values across registries, the rules of `set`, the
// order of actions, and the debug image saver.
#include "debug_kit/debug_registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "debug_kit/debug_image_saver.h"
#include "debug_kit/debug_kit.h"
#include "support/event_loop.h"

namespace qp::test {
namespace {

class DebugRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The registry is a process-wide instance, so switches left by an earlier test must go
        // before a store is bound.
        DebugRegistry::resetInstance();
        bind();
    }
    // The stored writer captures this fixture, so the registry is dropped before the fixture is
    // destroyed.
    void TearDown() override { DebugRegistry::resetInstance(); }

    // The registry's store: a settings file in the temporary folder.
    void bind() {
        const QString file = dir.filePath(QStringLiteral("settings.ini"));
        DebugRegistry::instance().setPreferences(DebugPreferences{
            [file](const QString& key) -> std::optional<bool> {
                // A fresh QSettings is opened on each read, so the value comes from the file and
                // not from an object kept by the test.
                const QVariant v = QSettings(file, QSettings::IniFormat).value(key);
                // A key that was never written gives nullopt, which keeps "not stored" apart from
                // a stored false.
                return v.isValid() ? std::optional<bool>(v.toBool()) : std::nullopt;
            },
            [this, file](QString key, bool value) -> QCoro::Task<bool> {
                QSettings settings(file, QSettings::IniFormat);
                settings.setValue(key, value);
                // Without sync the write could still be pending, and status would not yet tell
                // whether the file was written.
                settings.sync();
                // The log holds one entry per write, in order, so a test can prove that nothing
                // was written.
                writes << key;
                co_return settings.status() == QSettings::NoError;
            },
        });
    }

    static std::vector<DebugSwitch> twoSwitches() {
        return {{QStringLiteral("save_image_on_print"), QStringLiteral("打印存图"), QStringLiteral("a")},
                {QStringLiteral("save_canvas_debug_image"), QStringLiteral("保存画布调试图"), QStringLiteral("b")}};
    }

    QTemporaryDir dir;
    QStringList writes;
};

TEST_F(DebugRegistryTest, SwitchValuesAreStoredAndReadByTheNextRegistry) {
    DebugRegistry& registry = DebugRegistry::instance();
    // Registering is awaited because the stored values are read as part of it; with an empty file
    // both switches start as false.
    await(registry.registerSwitches(twoSwitches()));
    EXPECT_FALSE(DebugKit::saveImageOnPrintEnabled());
    EXPECT_FALSE(DebugKit::saveCanvasDebugImageEnabled());
    int changes = 0;
    // The listener is added after registering, so loading the initial value is not counted, just
    // the one set below.
    registry.observable(QStringLiteral("save_canvas_debug_image"))->listen([&](const bool&) { ++changes; });
    await(registry.set(QStringLiteral("save_canvas_debug_image"), true));
    EXPECT_EQ(changes, 1);
    // The store key is the switch id with "debug_kit." in front. Changing that prefix would lose
    // the values already stored by users.
    EXPECT_EQ(writes, QStringList{QStringLiteral("debug_kit.save_canvas_debug_image")});
    EXPECT_TRUE(QSettings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
                    .value(QStringLiteral("debug_kit.save_canvas_debug_image"))
                    .toBool());

    // A new process: a new registry over the same file.
    DebugRegistry::resetInstance();
    // A reset registry has no store, so it must be bound again before the switches are registered,
    // or the stored true could not be read.
    bind();
    EXPECT_FALSE(DebugKit::value(QStringLiteral("save_canvas_debug_image"))) << "not registered yet";
    await(DebugKit::registerSwitches(twoSwitches()));
    EXPECT_TRUE(DebugKit::saveCanvasDebugImageEnabled());
    EXPECT_FALSE(DebugKit::saveImageOnPrintEnabled());
}

TEST_F(DebugRegistryTest, SetOfAnUnknownIdOrAnUnchangedValueStoresNothing) {
    DebugRegistry& registry = DebugRegistry::instance();
    // The id is valid but not registered at this point, so the value is dropped and not remembered
    // for the later registration.
    await(registry.set(QStringLiteral("save_image_on_print"), true));
    EXPECT_FALSE(registry.value(QStringLiteral("save_image_on_print")));
    await(registry.registerSwitches(twoSwitches()));
    // False equals the value the switch already has, so this set writes nothing either.
    await(registry.set(QStringLiteral("save_image_on_print"), false));
    await(registry.set(QStringLiteral("never_registered"), true));
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_FALSE(registry.observable(QStringLiteral("never_registered")));
    // The first call changes false to true and writes; the second finds true already there. That
    // makes one write in total.
    await(registry.set(QStringLiteral("save_image_on_print"), true));
    await(registry.set(QStringLiteral("save_image_on_print"), true));
    EXPECT_EQ(writes.size(), 1);
}

TEST_F(DebugRegistryTest, ReRegisteringReplacesInPlaceAndKeepsTheValueHolder) {
    DebugRegistry& registry = DebugRegistry::instance();
    await(registry.registerSwitches(twoSwitches()));
    await(registry.set(QStringLiteral("save_image_on_print"), true));
    // Listeners and widgets may hold this pointer, so registering the same id again must not
    // create a new holder.
    Observable<bool>* holder = registry.observable(QStringLiteral("save_image_on_print"));
    // The known id comes second in this list on purpose: it must keep its old place and not take
    // its place from the new list.
    await(registry.registerSwitches(
        {{QStringLiteral("extra"), QStringLiteral("x"), QStringLiteral("x")},
         {QStringLiteral("save_image_on_print"), QStringLiteral("new title"), QStringLiteral("new subtitle")}}));
    // Starting from [save_image_on_print, save_canvas_debug_image], the known entry is replaced at
    // index 0 and "extra" is appended at index 2.
    const std::vector<DebugSwitch> listed = registry.switches();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].title, QStringLiteral("new title"));
    EXPECT_EQ(listed[1].id, QStringLiteral("save_canvas_debug_image"));
    EXPECT_EQ(listed[2].id, QStringLiteral("extra"));
    EXPECT_EQ(registry.observable(QStringLiteral("save_image_on_print")), holder);
    EXPECT_TRUE(holder->value()) << "read again from the store";
}

// Unlike switches, which are replaced in place, an action registered again is removed and
// appended.
TEST_F(DebugRegistryTest, AnActionWithAKnownIdMovesToTheEnd) {
    auto action = [](const char* id, const char* title) {
        DebugAction a;
        a.id = QString::fromUtf8(id);
        a.title = QString::fromUtf8(title);
        a.onTap = [] {};
        return a;
    };
    DebugRegistry& registry = DebugRegistry::instance();
    registry.registerActions({action("a", "old a"), action("b", "b"), action("c", "c")});
    // From a, b, c the old "a" is taken out and the new one added, which leaves b, c, a with the
    // new title.
    registry.registerActions({action("a", "new a")});
    QStringList order;
    for (const DebugAction& a : registry.actions()) {
        order << a.id + QLatin1Char('=') + a.title;
    }
    EXPECT_EQ(order, (QStringList{"b=b", "c=c", "a=new a"}));
}

TEST(DebugActionTest, SubtitleBuilderAndContextTapArePreferred) {
    int taps = 0;
    QWidget* given = nullptr;
    int builds = 0;
    DebugAction action;
    action.subtitle = QStringLiteral("fixed");
    EXPECT_EQ(action.resolvedSubtitle(), QStringLiteral("fixed"));
    // The builder counts its calls, so the two checks below show that it runs on each request and
    // that its text is not kept.
    action.subtitleBuilder = [&] { return QStringLiteral("built %1").arg(++builds); };
    EXPECT_EQ(action.resolvedSubtitle(), QStringLiteral("built 1"));
    EXPECT_EQ(action.resolvedSubtitle(), QStringLiteral("built 2"));
    // With neither a fixed text nor a builder the result is nullopt, not an empty string.
    EXPECT_FALSE(DebugAction{}.resolvedSubtitle().has_value());

    QWidget panel;
    action.onTap = [&] { ++taps; };
    action.trigger(&panel);
    EXPECT_EQ(taps, 1);
    // Both callbacks are set from here on. The one with a context wins and the plain one is not
    // called as well, so taps stays at 1.
    action.onTapWithContext = [&](QWidget* context) { given = context; };
    action.trigger(&panel);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(given, &panel);
}

// qInstallMessageHandler takes a plain function pointer, which cannot capture, so the handler
// finds the list through this global. While it is null, messages are dropped.
QStringList* g_debugLines = nullptr;
void recordDebugLine(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (g_debugLines && type == QtDebugMsg) {
        g_debugLines->append(message);
    }
}

TEST_F(DebugRegistryTest, ImageSaverWritesOnlyWhileTheCanvasSwitchIsOn) {
    // None of these nested folders exists yet, so a successful save has to create the whole path.
    const QString folder = dir.filePath(QStringLiteral("cache/print_preview_cache/canvas_debug"));
    await(DebugKit::registerSwitches(twoSwitches()));
    EXPECT_FALSE(
        await(DebugImageSaver::saveImageBytesToDirIfEnabled("png-1", folder, QStringLiteral("preview_canvas"))));
    // With the switch off not even the top folder may appear, so the check comes before any
    // directory is made.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("cache"))));

    await(DebugRegistry::instance().set(DebugKit::kSaveCanvasDebugImage, true));
    EXPECT_TRUE(
        await(DebugImageSaver::saveImageBytesToDirIfEnabled("png-1", folder, QStringLiteral("preview_canvas"))));
    // The same label gives the same file name, so the second save overwrites the first and "png-2"
    // is what remains.
    EXPECT_TRUE(
        await(DebugImageSaver::saveImageBytesToDirIfEnabled("png-2", folder, QStringLiteral("preview_canvas"))));
    QFile saved(QDir(folder).filePath(QStringLiteral("preview_canvas.png")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("png-2"));
    // Exactly one file is expected, so a leftover temporary file or a numbered copy would fail
    // here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("preview_canvas.png")});

    // A folder that cannot be made: false and the debug line, nothing raised.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    // A plain file stands where a parent folder is needed, so "blocker/sub" cannot be created
    // whatever the user's rights are.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList lines;
    g_debugLines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(&recordDebugLine);
    const bool ok = await(DebugImageSaver::saveImageBytesToDirIfEnabled(
        "png", dir.filePath(QStringLiteral("blocker/sub")), QStringLiteral("label_canvas")));
    // The handler and the global are put back before the checks, because a failing ASSERT returns
    // at once and would leave a pointer to a dead local list.
    qInstallMessageHandler(previous);
    g_debugLines = nullptr;
    EXPECT_FALSE(ok);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("DebugImageSaver 目录保存失败（label_canvas）：")))
        << lines.front().toStdString();
}

}  // namespace
}  // namespace qp::test
