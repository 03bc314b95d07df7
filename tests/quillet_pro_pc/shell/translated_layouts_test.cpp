// The screens a person meets first, in every language, at the window's usual size (1440 x 810)
// and at its smallest: Home, a label's editor with the panel of each kind of item (and of the label
// itself), the print preview and the picture page. The screens are built once and each language
// is switched live, as the settings menu does. A caption cut, elided or broken inside a word (by
// the text engine's word rules), a control past the window's edge or cut by what holds it, and a
// view that scrolls sideways fail. Drawn by an X server; the screens of de, ar, ja and th are kept
// as artifacts/layout_xvfb_<language>_<width>x<height>_<screen>.png.
#include <QBuffer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "fluxon_module/canvas/edit_type.h"
#include "quillet_pro_pc/core/main_tab/main_tab_bloc.h"
#include "quillet_pro_pc/core/network/network_service.h"
#include "quillet_pro_pc/pages/edit_main/canvas_manager/canvas_manager.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/edit_main_screen.h"
#include "quillet_pro_pc/pages/edit_main/label_size_dialog/edit_canvas_info_widget.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/pages/edit_main/panels/pattern_items_side.h"
#include "quillet_pro_pc/pages/edit_main/shortcuts/edit_main_shortcuts.h"
#include "quillet_pro_pc/pages/home_screen/home_screen.h"
#include "quillet_pro_pc/pages/image/image_workspace.h"
#include "quillet_pro_pc/pages/image/picture_image_state.h"
#include "quillet_pro_pc/pages/image/picture_screen.h"
#include "quillet_pro_pc/pages/print_preview/print_preview_dialog.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/form/form_dropdown.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"
#include "screen_checks.h"
#include "shell_fixture.h"
#include "support/event_loop.h"
#include "support/http_test_server.h"
#include "ui_kit/overlay/floating_panel.h"

namespace qp::test {
namespace {

// The languages are spread over the CTest entries quillet_pro_pc.layouts.<shard>.
constexpr int kShards = 4;

// The code with underscores, so a code of the form "xx-YY" becomes "xx_YY". The result names the
// language in fault messages and file names, and check() compares it with its list of languages to
// picture.
QString tableCode(SupportedLanguage language) { return SupportedLanguageExt::code(language).replace(u'-', u'_'); }

// The test parameter is the shard: the index of the first language this run takes. One set of
// screens is built per run and then shown in each language of the shard, so every step must leave
// the window ready for the next pass.
class TranslatedLayouts : public ShellFixture, public ::testing::WithParamInterface<int> {
  protected:
    // The skip leaves SetUp before the app starts, yet GoogleTest still runs TearDown, so window_
    // can be null there.
    void SetUp() override {
        ShellFixture::SetUp();
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "needs an X server (ctest -R quillet_pro_pc.layouts)";
        }
        picture_ = homePath(QStringLiteral("q7.png"));
        QImage image(120, 60, QImage::Format_RGB32);
        image.fill(Qt::darkGray);
        ASSERT_TRUE(image.save(picture_));
        // Stands in for the system's file dialog and returns the same single path whatever the
        // flag says. It captures this, so TearDown has to take it out again.
        ImagePickerHandler::setFileChooser(
            [this](bool) -> QCoro::Task<QStringList> { co_return QStringList{picture_}; });
        QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
        startApp();
        // The picture of the label goes in as it is, without the editor's dialog.
        AppNavigator::setImageEditorContent(
            [](const DialogContext& dialog, const PageContext&, ImageCropConfig config) {
                auto* page = new QWidget();
                // The pop waits for the next turn of the event loop, so that this function has
                // returned its page first. The page is the timer's context object: if it is
                // destroyed earlier, the timer does nothing. The bytes are handed back unchanged.
                QTimer::singleShot(0, page, [dialog, config] {
                    dialog.pop(CropImageResult{config.imageBytes, {}, false});
                });
                return page;
            });
        window_ = WindowManager::instance().window();
        // QApplication::focusWidget() is null without an active window, and key() would then send
        // each key to the window instead of the focused control.
        QApplication::setActiveWindow(window_);
        ASSERT_TRUE(spinUntil([this] { return window_->isVisible(); }));
        settle();
    }
    // The stubs go first, then the picture session is closed and its disposal awaited while the
    // app is still there; only then does the base fixture tear down what these steps use.
    void TearDown() override {
        ImagePickerHandler::setFileChooser({});
        AppNavigator::setImageEditorContent({});
        if (auto* pictures = picturePage()) {
            pictures->state()->close();
            await(PictureSessionManager::instance().dispose());
            PictureSessionManager::resetInstance();
        }
        ShellFixture::TearDown();
    }

    MainTabBloc& tabs() { return app_->blocs()->mainTabBloc(); }
    HomeScreen* home() const { return window_->findChild<HomeScreen*>(); }
    // Null when SetUp was skipped before there was a window, and also until buildPicturePage() has
    // opened the page.
    PictureScreen* picturePage() const { return window_ ? window_->findChild<PictureScreen*>() : nullptr; }
    void selectTab(int index) {
        tabs().add(MainTabTabTapped{tabs().state().tabs->at(index)});
        ASSERT_TRUE(spinUntil([&] { return tabs().state().selectedIndex == index; }));
        settle();
    }
    // Sends the key to whatever has the focus, or to the window if nothing has, so callers put the
    // focus on the intended control first.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window_;
        QTest::keyClick(target, k, m);
        settle();
    }

    // A new 50 x 30 label with an item of every kind the palette adds.
    void buildEditor() {
        key(Qt::Key_N, Qt::ControlModifier);
        ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }));
        auto* sizes = RootNavigator::instance().top()->findChild<EditCanvasInfoWidget*>();
        ASSERT_NE(sizes, nullptr);
        // The size dialog loads its list when it opens. With the server gone the load has to end
        // in failure before the create button is used.
        ASSERT_TRUE(spinUntil([sizes] { return !sizes->isLoading(); }, std::chrono::seconds(20)));
        QTest::mouseClick(sizes->createButton(), Qt::LeftButton, {}, sizes->createButton()->rect().center());
        ASSERT_TRUE(spinUntil(
            [this] {
                // Cleared on each poll, so the result is an editor that is visible and started
                // now, not one remembered from an earlier turn.
                editor_ = nullptr;
                for (EditMainScreen* s : window_->findChildren<EditMainScreen*>()) {
                    if (s->isVisible() && s->isStarted()) {
                        editor_ = s;
                    }
                }
                // The route stack must be empty as well: the size dialog has to be gone before the
                // shortcut keys below are sent to the canvas.
                return editor_ != nullptr && RootNavigator::instance().routes().empty();
            },
            std::chrono::seconds(20)));
        auto draw = editor_->tab().drawManager();
        QWidget* canvas = editor_->findChild<EditMainShortcutsListener*>();
        for (Qt::Key k : {Qt::Key_T, Qt::Key_Q, Qt::Key_O, Qt::Key_D, Qt::Key_S, Qt::Key_P}) {
            const qsizetype before = draw->showDrawList().size();
            // Adding an item may leave it selected and move the focus. Both are reset so that the
            // next letter reaches the shortcut listener as a shortcut, not as input to the last
            // item.
            draw->unCheckList();
            canvas->setFocus();
            key(k);
            // An item can arrive some turns after its key, since a picture passes through the
            // stubbed chooser and the stubbed editor page. Waiting for the list to grow keeps the
            // additions apart and shows which key failed.
            ASSERT_TRUE(spinUntil([&] { return draw->showDrawList().size() > before; }, std::chrono::seconds(10)))
                << "key " << k;
        }
        // The shape, the decal and the border are put in through the draw manager, not by a key.
        // The last two get a material that carries just a name. With one item per key this makes 6
        // + 1 + 2 = 9 items.
        draw->putDrawShape(ShapeType::rectangle);
        for (EditType kind : {EditType::decal, EditType::border}) {
            VEKMaterialItem material;
            material.name = QStringLiteral("q7");
            ItemInit::Payloads payloads;
            payloads.materialItem = material;
            draw->putDrawItem(ItemInit::drawAttributeItemDef(kind, {10, 10}, {30, 10}, payloads));
        }
        draw->unCheckList();
        settle();
    }

    // The picture page with one picture.
    void buildPicturePage() {
        home()->onEntrySelected(4);
        ASSERT_TRUE(spinUntil([&] { return picturePage() != nullptr && picturePage()->isVisible(); }));
        PictureScreen* pictures = picturePage();
        // Return on the focused drop zone opens the file chooser, which the stub answers with
        // picture_.
        pictures->workspace()->dropZone()->setFocus();
        key(Qt::Key_Return);
        // Both conditions count: a picture may be listed while its value is still loading, and a
        // later check would then show the loading state.
        ASSERT_TRUE(spinUntil([&] { return !pictures->state()->isEmpty() && !pictures->state()->isLoadingValue(); },
                              std::chrono::seconds(20)));
        home()->onEntrySelected(0);
        settle();
    }

    // Faults are added to faults_ and do not stop the test, so one run reports the faults of every
    // screen it reaches.
    void check(const QString& screen) {
        settle(10);
        const QString where =
            QStringLiteral("%1 %2x%3 %4").arg(language_).arg(window_->width()).arg(window_->height()).arg(screen);
        QStringList found;
        collectLayoutFaults(window_, where, found);
        faults_ << found;
        if (QStringList{QStringLiteral("de"), QStringLiteral("ar"), QStringLiteral("ja"), QStringLiteral("th")}
                .contains(language_)) {
            // The size and the screen are part of the name, so no picture overwrites another:
            // "Editor, label panel" gives "editor_label_panel" after the size.
            const QString file = QStringLiteral(QP_ARTIFACT_DIR "/layout_xvfb_%1_%2x%3_%4.png")
                                     .arg(language_)
                                     .arg(window_->width())
                                     .arg(window_->height())
                                     .arg(QString(screen).replace(u' ', u'_').replace(u',', QString()).toLower());
            // Takes the pixels from the X server, so the file shows the window as it was really
            // drawn. A failed save is reported but lets the remaining screens run.
            EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(window_->winId()).save(file))
                << file.toStdString();
        }
    }

    // A pop-up showing its offline error: a framed panel with its shadow, inside the window; Escape
    // closes it.
    void checkPopup(FloatingPanel* popup, const QString& screen) {
        ASSERT_NE(popup, nullptr) << screen.toStdString();
        // The pop-up may be deleted when it closes, so the waits go through a QPointer, which
        // turns null, and not through the raw pointer.
        QPointer<FloatingPanel> shown(popup);
        ASSERT_TRUE(spinUntil(
            [&] {
                auto* error = shown ? shown->findChild<DefaultErrorTipWidget*>() : nullptr;
                return error != nullptr && error->isVisible();
            },
            std::chrono::seconds(20)))
            << screen.toStdString();
        settle(10);
        // The window's area less the margin on all four sides. geometry() is relative to the
        // parent, so the comparison presumes that the pop-up is a direct child of the window.
        const QRect inside = window_->rect().adjusted(FloatingPanel::kWindowMargin, FloatingPanel::kWindowMargin,
                                                      -FloatingPanel::kWindowMargin, -FloatingPanel::kWindowMargin);
        if (!inside.contains(popup->geometry())) {
            faults_ << QStringLiteral("%1 %2: the pop-up lies past the window (%3,%4 %5x%6)")
                           .arg(language_, screen)
                           .arg(popup->x())
                           .arg(popup->y())
                           .arg(popup->width())
                           .arg(popup->height());
        }
        QWidget* shadow = popup->shadow();
        // The shadow has to cover the whole pop-up; one left at an older size or place counts as
        // missing.
        if (shadow == nullptr || !shadow->isVisible() || !shadow->geometry().contains(popup->geometry())) {
            faults_ << QStringLiteral("%1 %2: the pop-up has no shadow").arg(language_, screen);
        }
        check(screen);
        key(Qt::Key_Escape);
        ASSERT_TRUE(spinUntil([&] { return shown.isNull() || !shown->isVisible(); })) << screen.toStdString();
    }

    // Every screen of the table in the language and window size in force.
    void checkEveryScreen() {
        selectTab(0);
        home()->onEntrySelected(0);
        check(QStringLiteral("Home"));
        home()->onEntrySelected(4);
        // The page is used without a null check, so buildPicturePage() must have run before.
        ASSERT_TRUE(spinUntil([&] { return picturePage()->isVisible(); }));
        check(QStringLiteral("Picture page"));
        home()->onEntrySelected(0);

        selectTab(1);
        auto draw = editor_->tab().drawManager();
        // With nothing selected the side panel shows the label's own settings.
        draw->unCheckList();
        check(QStringLiteral("Editor, label panel"));
        // The list is taken once and used for both loops below, so selecting items cannot disturb
        // the iteration.
        const QList<DrawAttributeItem> items = draw->showDrawList();
        for (const DrawAttributeItem& item : items) {
            // Clears the previous choice first, so that the panel belongs to this one item and not
            // to a group.
            draw->unCheckList();
            draw->checkItemOrOutSide(item);
            // section() drops everything up to the first dot, so a name of the form "x.text" is
            // reported as "text".
            check(QStringLiteral("Editor, %1 panel").arg(kEditTypeTable.toString(item.editType).section(u'.', 1)));
        }
        draw->unCheckList();

        // The pop-ups of the editor offline: framed, inside the window, showing their error whole.
        for (const DrawAttributeItem& item : items) {
            // The text item is selected again because the font field looked up next belongs to its
            // panel.
            if (item.editType == EditType::text) {
                draw->checkItemOrOutSide(item);
            }
        }
        settle();
        auto* fonts = editor_->findChild<FormCustomDropdown*>(QStringLiteral("FontField"));
        ASSERT_NE(fonts, nullptr);
        fonts->setFocus();
        key(Qt::Key_Return);
        ASSERT_NO_FATAL_FAILURE(checkPopup(fonts->popover(), QStringLiteral("Font pop-over")));
        draw->unCheckList();
        settle();
        // The button is picked by position, so a change in the order of the side buttons must be
        // followed here.
        PatternItemsSideButton* material = editor_->findChild<PatternItemsSide*>()->buttons()[4];
        material->setFocus();
        key(Qt::Key_Space);
        ASSERT_NO_FATAL_FAILURE(
            checkPopup(editor_->tab().canvasManager()->currentPopup(), QStringLiteral("Material pop-up")));

        // The focus is still where the pop-up left it; Ctrl+P has to start from the shortcut
        // listener.
        editor_->findChild<EditMainShortcutsListener*>()->setFocus();
        key(Qt::Key_P, Qt::ControlModifier);
        PrintPreviewDialog* preview = nullptr;
        ASSERT_TRUE(spinUntil(
            [&] {
                // Looked up anew on each poll, since the top route may be null or not hold the
                // preview yet. The state must be normal too, or the check would look at the
                // preview while it is still being prepared.
                preview = RootNavigator::instance().top()
                              ? RootNavigator::instance().top()->findChild<PrintPreviewDialog*>()
                              : nullptr;
                return preview && preview->bloc()->state().kind == PrintPreviewState::Kind::normal;
            },
            std::chrono::seconds(20)));
        check(QStringLiteral("Print preview"));
        // Leaves no route open, so the next size or language starts from the bare tabs.
        RootNavigator::instance().popUntilFirst();
        ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().routes().empty(); }));
    }

    AppWindow* window_ = nullptr;
    // Set by buildEditor() and used for all languages and sizes; the editor is never opened a
    // second time.
    EditMainScreen* editor_ = nullptr;
    QString picture_;
    QString language_;
    // Gathered over all languages, sizes and screens of the shard and judged once at the end of
    // the test.
    QStringList faults_;
};

TEST_P(TranslatedLayouts, EveryScreenFitsItsWindowInEveryLanguage) {
    QElapsedTimer clock;
    clock.start();
    // Offline: the server's lists fail, as a new user without a network meets them.
    HttpTestServer server;
    ASSERT_TRUE(server.listen());
    // The server has to listen first, because its address with the port is known only then. Once
    // it goes away, requests to that address fail on this machine without touching a real network.
    NetworkService::resetInstance(NetworkSettings{QUrl(server.baseUrl().toString() + QStringLiteral("/api"))});
    const auto restore = qScopeGuard([] { NetworkService::resetInstance(); });
    server.goAway();
    window_->resize(1440, 810);
    settle();
    // The picture page comes first because it starts from Home, while buildEditor() ends on the
    // editor's tab. The macro is needed since an ASSERT inside a helper leaves only the helper,
    // not the test.
    ASSERT_NO_FATAL_FAILURE(buildPicturePage());
    ASSERT_NO_FATAL_FAILURE(buildEditor());
    const QList<QSize> sizes{QSize(1440, 810), window_->minimumSize()};
    const QList<SupportedLanguage> all = SupportedLanguageExt::values();
    int checked = 0;
    // Steps by the number of shards, so each language falls to exactly one of them: with 10
    // languages, shard 1 would take 1, 5 and 9.
    for (int i = GetParam(); i < all.size(); i += kShards) {
        awaitSafe(app_->blocs()->languageBloc().handle({all[i]}));
        language_ = tableCode(all[i]);
        for (const QSize& size : sizes) {
            window_->resize(size);
            // An X server applies a resize asynchronously, so the screens are checked only after
            // the window reports the new size.
            ASSERT_TRUE(spinUntil([&] { return window_->size() == size; })) << size.width() << "x" << size.height();
            ASSERT_NO_FATAL_FAILURE(checkEveryScreen());
        }
        ++checked;
    }
    faults_.removeDuplicates();
    // Prints at most the first 200 faults but gives the full number.
    EXPECT_TRUE(faults_.isEmpty()) << faults_.size() << " faults:\n"
                                   << faults_.mid(0, 200).join(QLatin1Char('\n')).toStdString();
    std::cout << "[ layouts  ] " << checked << " languages in " << clock.elapsed() << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(Shards, TranslatedLayouts, ::testing::Range(0, kShards));

}  // namespace
}  // namespace qp::test
