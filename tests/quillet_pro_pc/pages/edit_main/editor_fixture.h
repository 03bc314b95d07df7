// Real label tabs for the editor tests: an EditMainScreen shown offscreen in the fixture's window,
// over a real database file, the loopback server and a 1132 x 772 screen (a 600 x 500 work area).
// The held keyboard modifiers are injected.
#pragma once

#include <QApplication>
#include <QTest>
#include <QUuid>

#include "../template_fixture.h"
#include "fluxon_component/platform/screen_adapter.h"
#include "fluxon_module/canvas/canvas_state.h"
#include "quillet_pro_pc/core/font_file_manager.h"
#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/document/canvas_info_ext.h"
#include "quillet_pro_pc/pages/edit_main/canvas_manager/canvas_manager.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/edit_main_screen.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "support/event_loop.h"

namespace qp::test {

// Opens real editor pages and keeps the latest one at hand for a test. SetUp swaps process-wide
// settings (screen metrics, font folder, modifier source), and TearDown puts them back once the
// screens and dialogs have gone. A test calls open(), which builds a tab with its screen and
// points tab_ and labelTab_ at it; the accessors then read that tab. Opening a second tab moves
// the accessors to it and drops the fixture's hold on the first.
class EditorFixture : public TemplateFixture {
  protected:
    void SetUp() override {
        TemplateFixture::SetUp();
        ScreenAdapter::instance().setOverride(ScreenMetrics{QSizeF(1132, 772), 0});
        FontFileManagerString::setFontDownloadFolderPath(dir_.filePath(QStringLiteral("font_root")));
        // The lambda captures this and reads the field at call time, so a test can change
        // modifiers between two actions. It must not outlive the fixture, hence the replacement in
        // TearDown.
        CanvasStateShareDrawManager::keyboardModifiers() = [this] { return modifiers; };
    }

    void TearDown() override {
        // A screen the test has already deleted appears here as a null QPointer, and deleting null
        // does nothing.
        for (const QPointer<EditMainScreen>& screen : screens_) {
            delete screen.data();
        }
        // The fixture's strong reference keeps the last tab alive after its screen is deleted, so
        // it is let go here.
        labelTab_.reset();
        RootNavigator::instance().popUntilFirst();
        // Work posted by the closing screens and dialogs runs now, while the test's font folder
        // and screen metrics still apply.
        QCoreApplication::processEvents();
        CanvasStateShareDrawManager::keyboardModifiers() = [] { return QGuiApplication::queryKeyboardModifiers(); };
        FontFileManagerString::setFontDownloadFolderPath(QString());
        ScreenAdapter::instance().setOverride(std::nullopt);
        TemplateFixture::TearDown();
    }

    // A label of w x h mm with the items.
    static PatternModel label(double w, double h, QList<DrawAttributeItem> items = {},
                              CanvasShape shape = CanvasShape::rectangle) {
        PatternCanvasInfoModel canvas;
        canvas.size = QSizeF(w, h);
        canvas.shapeType = shape;
        return PatternModel::draw(canvas, std::move(items), {.createTime = QStringLiteral("1700000000000")});
    }

    // Opens a tab on the document and waits for its start-up to finish (unless told not to).
    EditMainScreen* open(const PatternModel& document, EnterEditType type = EnterEditType::create,
                         bool waitStarted = true) {
        CanvasArgItem arg;
        arg.enterType = type;
        arg.patternData.name = QStringLiteral("label");
        arg.patternModel = document;
        // A fresh id per call keeps tabs apart where ownership goes by id, as in
        // ExcelState::belongsTo().
        auto* screen =
            new EditMainScreen(LabelTab::create(QUuid::createUuid().toString(QUuid::WithoutBraces), arg), &window_);
        screen->resize(1100, 700);
        screen->show();
        screens_.append(screen);
        if (waitStarted) {
            // A start-up that stops at a dialog would run into this wait, so such tests pass
            // waitStarted = false and answer the dialog themselves.
            EXPECT_TRUE(spinUntil([screen] { return screen->isStarted(); }));
        }
        tab_ = screen->tabID();
        labelTab_ = screen->tab().shared_from_this();
        return screen;
    }

    // The tab opened last.
    LabelTab& tab() const { return *labelTab_; }
    // The accessors dereference labelTab_, so open() must have run first.
    std::shared_ptr<CanvasStateShareDrawManager> draw() const { return labelTab_->drawManager(); }
    std::shared_ptr<CanvasState> state() const { return labelTab_->canvasState(); }
    std::shared_ptr<CanvasManager> canvas() const { return labelTab_->canvasManager(); }
    std::shared_ptr<EditSaveTemplateState> save() const { return labelTab_->saveState(); }
    int records() const { return int(state()->recordList().size()); }
    // Returns a copy: read the item again after a change. An unknown id records a failure and
    // yields a default item, and the test goes on.
    DrawAttributeItem item(const QString& id) const {
        for (const DrawAttributeItem& i : state()->items()) {
            if (i.id == id) {
                return i;
            }
        }
        ADD_FAILURE() << "no item " << id.toStdString();
        return {};
    }
    QStringList selectedIds() const {
        QStringList ids;
        for (const DrawAttributeItem& i : draw()->selectedList()) {
            ids << i.id;
        }
        return ids;
    }

    static DialogRoute* topDialog() {
        const auto routes = RootNavigator::instance().routes();
        return routes.isEmpty() ? nullptr : routes.last();
    }
    static QSize boxSize(DialogRoute* route) {
        auto* surface = qobject_cast<DialogSurface*>(route->surface());
        return surface ? surface->box()->size() : QSize();
    }
    // A missing button ends just this helper, not the calling test.
    static void pressIn(DialogRoute* route, const char* name) {
        QWidget* button = route->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString tab_;
    std::shared_ptr<LabelTab> labelTab_;
    QList<QPointer<EditMainScreen>> screens_;
};

}  // namespace qp::test
