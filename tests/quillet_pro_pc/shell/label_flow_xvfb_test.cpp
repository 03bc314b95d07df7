// A person's whole label flow on the real application under an X server: "New Label" 50 x 30,
// items added by keys, a drag, two aligned, a rotation undone, a zoom, the first save with a name,
// closing and reopening the template (the same document and the same canvas), an exported PNG
// and the print preview. The screen is kept as artifacts/label_flow_xvfb*.png.
#include <QBuffer>
#include <QFileDialog>
#include <QLineEdit>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <opencv2/imgcodecs.hpp>

#include "fluxon_module/canvas/canvas_state.h"
#include "fluxon_module/canvas/item_geometry.h"
#include "quillet_pro_pc/document/pattern_data_ext.h"
#include "quillet_pro_pc/document/pattern_model.h"
#include "quillet_pro_pc/pages/edit_main/canvas/canvas_gesture_widget.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/edit_main_screen.h"
#include "quillet_pro_pc/pages/edit_main/label_size_dialog/edit_canvas_info_widget.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/pages/edit_main/quick_bar/little_edit_bar_pc.h"
#include "quillet_pro_pc/pages/edit_main/shortcuts/edit_main_shortcuts.h"
#include "quillet_pro_pc/panels/label_size_form.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/canvas_scale_widget.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"
#include "quillet_pro_pc/widgets/form/form_text_field.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "shell_fixture.h"
#include "support/event_loop.h"
#include "ui_kit/gesture/tap_and_long_press_button.h"

namespace qp::test {
namespace {

// Returns the picture already encoded, because the test writes these bytes to disk as the file
// that the image picker hands over.
QByteArray solidPng(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs the real application with its outside contacts replaced by static hooks: the size recorder,
// the file chooser and the image editor. The mouse and item helpers work on view_ and draw_, which
// are null until attach() is called and belong to the editor it was last given, so it has to be
// called again after a label is reopened.
class LabelFlowXvfb : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // Skipping here leaves the hooks untouched and savedRecorder_ empty. TearDown still runs
        // after a skip, which is why it tests the recorder before putting it back.
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "needs an X server (ctest -R quillet_pro_pc.label_flow_xvfb)";
        }
        savedRecorder_ = LabelSizeForm::recordLabelSize;
        LabelSizeForm::recordLabelSize = [this](const CanvasInfoData& row) { recorded << row; };
        picture_ = QDir(home_.path()).filePath(QStringLiteral("picture.png"));
        QFile file(picture_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(solidPng(80, 40));
        file.close();
        // Answers every request with the one prepared file, so no file dialog opens when the
        // picture item is added.
        ImagePickerHandler::setFileChooser(
            [this](bool) -> QCoro::Task<QStringList> { co_return QStringList{picture_}; });
        // The folder the export dialog is expected to start in. It has to exist, because
        // canonicalPath(), used for the comparison later, is empty for a missing folder.
        QDir(home_.path()).mkpath(QStringLiteral("Downloads"));
        QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
        startApp();
        // After the start-up, which installs the real editor: the editor's confirm at once.
        AppNavigator::setImageEditorContent(
            [](const DialogContext& dialog, const PageContext&, ImageCropConfig config) {
                auto* page = new QWidget();
                // The zero timer lets the builder return its page before the dialog is popped. The
                // dialog and the config are copied because the builder's own arguments are gone by
                // then, and having page as the context drops the call if the page is deleted
                // first.
                QTimer::singleShot(0, page, [dialog, config] {
                    dialog.pop(CropImageResult{config.imageBytes, {}, false});
                });
                return page;
            });
        window_ = WindowManager::instance().window();
        QApplication::setActiveWindow(window_);
        ASSERT_TRUE(spinUntil([this] { return window_->isVisible(); }));
        settle();
    }
    void TearDown() override {
        if (savedRecorder_) {
            LabelSizeForm::recordLabelSize = savedRecorder_;
        }
        // The chooser captures this fixture, so it must be taken out before the fixture is
        // destroyed.
        ImagePickerHandler::setFileChooser({});
        AppNavigator::setImageEditorContent({});
        ShellFixture::TearDown();
    }

    MainTabBloc& tabs() { return app_->blocs()->mainTabBloc(); }
    // Looks at visibility because the window can hold more than one editor; gives null while none
    // is shown, which the test uses to wait for one.
    EditMainScreen* visibleEditor() const {
        for (EditMainScreen* s : window_->findChildren<EditMainScreen*>()) {
            if (s->isVisible()) {
                return s;
            }
        }
        return nullptr;
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // Keys go to the focused widget, as they would for a person, and to the main screen's
        // listener when nothing has the focus, since keyClick needs a widget to send to.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : app_->mainScreen()->listener();
        QTest::keyClick(target, k, m);
        settle();
    }
    // buttons is what is still held after the event, so a press passes LeftButton and a release
    // NoButton. sendEvent delivers at once, so the canvas has handled the event on return.
    void mouse(QEvent::Type type, QPointF local, Qt::MouseButtons buttons, Qt::KeyboardModifiers m = {}) {
        QMouseEvent event(type, local, view_->mapToGlobal(local), Qt::LeftButton, buttons, m);
        QApplication::sendEvent(view_, &event);
    }
    void click(QPointF local) {
        mouse(QEvent::MouseButtonPress, local, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, local, Qt::NoButton);
        settle();
    }
    void drag(QPointF from, QPointF to) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The pointer travels in quarters, ending on the target: a drag by (60, 40) passes (15,
        // 10), (30, 20) and (45, 30). The canvas thus sees real movement between press and
        // release.
        for (int i = 1; i <= 4; ++i) {
            mouse(QEvent::MouseMove, from + (to - from) * i / 4, Qt::LeftButton);
        }
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
        settle();
    }
    // Turns millimetres on the label into pixels of the canvas widget at the current zoom, so a
    // result kept from before a zoom no longer marks the same place. Negative values lie above and
    // to the left of the label.
    QPointF at(QPointF mm) const { return view_->viewport().toScreen(mm); }
    // Gives a copy of the first item of the kind, so it has to be called again to see a change. A
    // missing item is recorded as a failure and a default item is returned, which lets the test
    // run on.
    DrawAttributeItem itemOfKind(EditType kind) const {
        for (const DrawAttributeItem& i : draw_->showDrawList()) {
            if (i.editType == kind) {
                return i;
            }
        }
        ADD_FAILURE() << "no item of kind " << int(kind);
        return {};
    }
    QPointF centreOf(EditType kind) const { return at(DrawAttributesItemArg::rect(itemOfKind(kind)).center()); }
    void attach(EditMainScreen* screen) {
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(spinUntil([screen] { return screen->isStarted(); }, std::chrono::seconds(20)));
        // The canvas shown now (the unit's rebuild may leave an old one waiting for deletion).
        ASSERT_TRUE(spinUntil([&] {
            // Cleared on each pass so that a canvas found earlier, and hidden or deleted since, is
            // not kept.
            view_ = nullptr;
            for (CanvasGestureWidget* v : screen->findChildren<CanvasGestureWidget*>()) {
                if (v->isVisible()) {
                    view_ = v;
                }
            }
            return view_ != nullptr;
        }));
        draw_ = screen->tab().drawManager();
        settle();
    }
    // A fixed pixel format makes two grabs comparable pixel by pixel.
    QImage grabCanvas() const { return view_->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Selecting everything first makes the typed text replace what the field already holds. Real
    // key events are sent so that the field's own input handling runs.
    static void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    AppWindow* window_ = nullptr;
    CanvasGestureWidget* view_ = nullptr;
    std::shared_ptr<CanvasStateShareDrawManager> draw_;
    QString picture_;
    std::function<void(const CanvasInfoData&)> savedRecorder_;
    QList<CanvasInfoData> recorded;
};

TEST_F(LabelFlowXvfb, CreateEditSaveReopenExportAndPrint) {
    // Ctrl+N: "New Label" with the size dialog; name, 50 x 30, Create.
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }));
    auto* sizes = RootNavigator::instance().top()->findChild<EditCanvasInfoWidget*>();
    ASSERT_NE(sizes, nullptr);
    ASSERT_TRUE(spinUntil([sizes] { return !sizes->isLoading(); }, std::chrono::seconds(20)));
    typeInto(sizes->nameField()->field()->lineEdit(), QStringLiteral("Shelf label"));
    typeInto(sizes->widthField()->lineEdit(), QStringLiteral("50"));
    typeInto(sizes->heightField()->lineEdit(), QStringLiteral("30"));
    settle();
    EXPECT_EQ(QSizeF(sizes->canvasInfo().width, sizes->canvasInfo().height), QSizeF(50, 30));
    QTest::mouseClick(sizes->createButton(), Qt::LeftButton, {}, sizes->createButton()->rect().center());
    // One tab exists before any label is open, so the new label makes two. It sits at index 1,
    // where the save step looks for its record.
    ASSERT_TRUE(spinUntil([this] { return tabs().state().tabs->size() == 2; }, std::chrono::seconds(10)));
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0].type, CanvasInfoEnterType::edit);
    EXPECT_FALSE(recorded[0].localId.isEmpty());
    ASSERT_TRUE(spinUntil([this] { return visibleEditor() != nullptr; }, std::chrono::seconds(10)));
    EditMainScreen* screen = visibleEditor();
    attach(screen);
    const CanvasInfoData size = screen->tab().saveState()->canvasInfoModel();
    EXPECT_EQ(QSizeF(size.width, size.height), QSizeF(50, 30));
    EXPECT_EQ(size.name, "Shelf label");

    // T, Q, O, D, S, P, each after a click on the empty work area that gives the keys back.
    const QPointF empty = at({-4, -4});
    // Each new item is put in its own place (new items all start at the top left).
    const QList<std::pair<Qt::Key, QPointF>> adds{{Qt::Key_T, {1, 1}},  {Qt::Key_Q, {36, 1}},  {Qt::Key_O, {1, 14}},
                                                  {Qt::Key_D, {22, 1}}, {Qt::Key_S, {22, 24}}, {Qt::Key_P, {42, 20}}};
    for (const auto& [k, place] : adds) {
        // Counted anew for each key, so the wait below is for exactly one more item. An add may
        // finish later than its key press: the picture first passes through the chooser and the
        // editor.
        const int before = int(draw_->showDrawList().size());
        click(empty);
        key(k);
        ASSERT_TRUE(
            spinUntil([&] { return int(draw_->showDrawList().size()) == before + 1; }, std::chrono::seconds(10)))
            << "key " << k;
        // No item is named here, so this acts on the current one, which right after an add is the
        // new item. It has to come before the next click on the empty area.
        draw_->updatePositionOrSize(place.x(), place.y());
    }
    click(empty);

    // Drag the QR code; Ctrl-click the barcode and the QR code and left-align them; rotate; undo.
    const QPointF qrBefore = itemOfKind(EditType::twoCode).origin;
    click(centreOf(EditType::twoCode));
    // The offset is in pixels of the widget, not millimetres, so how far the code moves depends on
    // the zoom; the check only asks that its origin changed.
    drag(centreOf(EditType::twoCode), centreOf(EditType::twoCode) + QPointF(60, 40));
    EXPECT_NE(itemOfKind(EditType::twoCode).origin, qrBefore);
    click(empty);
    const auto modifiersBefore = CanvasStateShareDrawManager::keyboardModifiers();
    click(centreOf(EditType::oneCode));
    // The draw manager asks this hook for the held modifiers, so Ctrl is faked here for the one
    // click that adds to the selection. The hook is static and is put back straight after, or
    // later clicks would count as Ctrl-clicks too.
    CanvasStateShareDrawManager::keyboardModifiers() = [] { return Qt::KeyboardModifiers(Qt::ControlModifier); };
    click(centreOf(EditType::twoCode));
    CanvasStateShareDrawManager::keyboardModifiers() = modifiersBefore;
    ASSERT_EQ(draw_->selectedList().size(), 2);
    auto* quick = screen->findChild<LittleEditBarPc*>();
    // Buttons are taken by position: 0 aligns left and 10 rotates. A change of order in the bar
    // has to be followed here.
    QTest::mouseClick(quick->buttons()[0], Qt::LeftButton, {}, quick->buttons()[0]->rect().center());
    // Compares the boxes around the rotated items and not their origins, since the aligned edge is
    // the one seen on the canvas.
    EXPECT_DOUBLE_EQ(DrawAttributesItemArg::rotatedAabb(itemOfKind(EditType::oneCode)).left(),
                     DrawAttributesItemArg::rotatedAabb(itemOfKind(EditType::twoCode)).left());
    const double angle = itemOfKind(EditType::oneCode).angle;
    QTest::mouseClick(quick->buttons()[10], Qt::LeftButton, {}, quick->buttons()[10]->rect().center());
    EXPECT_NE(itemOfKind(EditType::oneCode).angle, angle);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(itemOfKind(EditType::oneCode).angle, angle);
    QTest::mouseClick(view_->scaleControl()->scaleUpButton(), Qt::LeftButton);
    settle();

    // Ctrl+S: the first save takes the label's name and writes the template.
    click(empty);
    key(Qt::Key_S, Qt::ControlModifier);
    // Tells a failed save from keys that went elsewhere: the message names the widget that held
    // the focus.
    EXPECT_TRUE(QApplication::focusWidget() != nullptr &&
                QApplication::focusWidget()->inherits("qp::EditMainShortcutsListener"))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    std::shared_ptr<AppTabLabelData> record;
    ASSERT_TRUE(spinUntil(
        [&] {
            // The list is read again on each pass because the state can change while spinning.
            // value(1) gives null when there is no such tab, and localId stays empty until the
            // template has been written.
            record = std::dynamic_pointer_cast<AppTabLabelData>(tabs().state().tabs->value(1));
            return record && !record->patternData.localId.isEmpty();
        },
        std::chrono::seconds(20)));
    const PatternModel saved = draw_->patternModel();
    // Taken after the zoom step and the save; this is the picture the reopened canvas is measured
    // against.
    const QImage before = grabCanvas();
    QScreen* display = QGuiApplication::primaryScreen();
    EXPECT_TRUE(display->grabWindow(window_->winId()).save(QStringLiteral(QP_ARTIFACT_DIR "/label_flow_xvfb.png")));

    // Export: Qt's own save dialog starts in Downloads with the size's name; the PNG is 400 x 240.
    Actions::invoke(screen->titleBarSlot(), SaveAsImageIntent{});
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            dialog = window_->findChild<QFileDialog*>(QStringLiteral("SaveAsImageDialog"));
            return dialog != nullptr && dialog->isVisible();
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(QDir(dialog->directory().absolutePath()).canonicalPath(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).canonicalPath());
    const QString exported = QDir(home_.path()).filePath(QStringLiteral("exported.png"));
    dialog->selectFile(exported);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(exported); }));
    const cv::Mat png = cv::imread(exported.toStdString(), cv::IMREAD_GRAYSCALE);
    // The export has 8 pixels per millimetre: 50 x 8 = 400 and 30 x 8 = 240. The zoom on screen
    // does not enter into it.
    EXPECT_EQ(png.cols, 400);
    EXPECT_EQ(png.rows, 240);

    // Close (unchanged since the save: at once) and reopen the saved template.
    click(empty);
    key(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([this] { return tabs().state().tabs->size() == 1; }, std::chrono::seconds(10)));
    // record is a shared pointer held by the test, so the saved template's data is still there
    // after its tab has closed.
    const auto document = awaitSafe(PatternDataModelArg::patternModelToData(record->patternData));
    ASSERT_TRUE(document);
    AppNavigator::createAndChangeToLabelTabScreen(window_, EnterEditType::localMinePattern, record->patternData,
                                                  std::make_shared<const PatternModel>(*document));
    ASSERT_TRUE(spinUntil([this] { return visibleEditor() != nullptr; }, std::chrono::seconds(10)));
    EditMainScreen* reopened = visibleEditor();
    attach(reopened);
    const QList<DrawAttributeItem> reread = draw_->patternModel().drawInfo;
    // The loop indexes both lists by the same number, so unequal lengths must stop the test here.
    ASSERT_EQ(reread.size(), saved.drawInfo.size());
    for (int i = 0; i < reread.size(); ++i) {
        EXPECT_EQ(reread[i].toJson().dump(), saved.drawInfo[i].toJson().dump()) << i;
    }
    // The same single zoom step as before the first grab; without it the two pictures would be at
    // different scales.
    QTest::mouseClick(view_->scaleControl()->scaleUpButton(), Qt::LeftButton);
    settle();
    const QImage after = grabCanvas();
    ASSERT_EQ(after.size(), before.size());
    int differing = 0;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            const QRgb a = after.pixel(x, y), b = before.pixel(x, y);
            // Adds one for each pixel whose grey differs by more than 48, so slight differences in
            // smoothing are ignored: 200 against 150 counts, 200 against 152 does not.
            differing += std::abs(qGray(a) - qGray(b)) > 48;
        }
    }
    // The reopened tab draws the empty text item's hint ("Please input content"), which the tab
    // being edited leaves out; everything else is the same canvas.
    EXPECT_LT(differing, after.width() * after.height() * 3 / 200);
    EXPECT_TRUE(after.save(QStringLiteral(QP_ARTIFACT_DIR "/label_flow_xvfb_reopened.png")));

    // Print: the preview opens.
    click(at({-6, -6}));
    key(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }, std::chrono::seconds(10)));
    EXPECT_EQ(PDialog::shownTitle(RootNavigator::instance().top()),
              "Printing Preview");  // the English text of "Print Preview"
}

}  // namespace
}  // namespace qp::test
