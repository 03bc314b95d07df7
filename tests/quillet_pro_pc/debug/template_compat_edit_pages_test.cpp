// The lab's editing pages on real widgets inside a page navigator, driven by the keyboard: the item
// edit page writing straight into the draft's item, and the custom template page around it.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include "../widgets/widget_test_support.h"
#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/debug/template_compat/pc_template_compat_config.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_custom_page.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_debug_page.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_item_edit_page.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_json_preview_page.h"
#include "support/event_loop.h"
#include "support/screen_grab.h"
#include "template_compat_debug/draft/compat_item_schema.h"
#include "template_compat_debug/draft/template_compat_draft.h"

namespace qp::test {
namespace {

// Reads a dotted path and returns a copy, so the result outlives later edits of the item. A path
// that leads nowhere gives the discarded value, which is a different type from JSON null: a stored
// null is therefore not mistaken for a missing key.
TemplateJson at(const TemplateJson& item, const char* path) {
    const TemplateJson* value = compatReadPath(item, QString::fromLatin1(path));
    return value ? *value : TemplateJson(nlohmann::detail::value_t::discarded);
}

// True when nothing is stored under the path. It asks for the discarded state directly because
// that value is a marker and not something to compare with ==.
bool absent(const TemplateJson& item, const char* path) { return at(item, path).is_discarded(); }

// Shared setup for the page tests: a navigator shown on screen, a draft for the item pages and a
// record of toasts. Item pages edit draft_; custom pages are made without one and carry their own,
// so those tests must go through page->draft().
class TemplateCompatEditPagesTest : public ::testing::Test {
  protected:
    // The configuration goes in before a page is built. Its toast callback captures this fixture,
    // which is why TearDown resets it while the fixture is still alive.
    void SetUp() override {
        TemplateCompatDebugConfig config = PcTemplateCompatConfig::build();
        config.toast = [this](const QString& text) { toasts_ << text; };
        TemplateCompatDebug::configure(config);
        navigator_.resize(760, 780);
        // A plain label lies at the bottom of the stack, so closing a tested page has somewhere to
        // return to and an open item page makes a count of 2.
        navigator_.push([](const PageContext&) -> QWidget* { return new QLabel(QStringLiteral("below")); });
        navigator_.show();
        // Key events and QApplication::focusWidget() depend on an active window, so the navigator
        // is activated and then awaited until it is exposed.
        QApplication::setActiveWindow(&navigator_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator_));
    }
    // Pages are popped here and not left to the destructors: draft_ is declared after navigator_
    // and is destroyed before it, so a page still open would outlast the draft it was given. The
    // configuration is reset last, once the popped pages have been deleted.
    void TearDown() override {
        while (navigator_.pop()) {
        }
        settle();
        TemplateCompatDebug::resetForTesting();
    }

    // Deletes what was handed to deleteLater() and runs pending events. processEvents() alone does
    // not deliver DeferredDelete outside a running event loop, hence the explicit
    // sendPostedEvents(). Three rounds are made because handling one event may post another.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // Pushes an item page for the zero-based index and returns it, or null if the page on top is
    // of another type. The index is not checked here, so a test can pass one beyond the list. Each
    // call adds a page to the stack.
    TemplateCompatItemEditPage* openItem(qsizetype index) {
        navigator_.push(
            [this, index](const PageContext&) -> QWidget* { return new TemplateCompatItemEditPage(&draft_, index); });
        settle();
        return qobject_cast<TemplateCompatItemEditPage*>(navigator_.currentWidget());
    }
    // Pushes a custom page, which starts with a draft of its own; nothing done to it reaches
    // draft_.
    TemplateCompatCustomPage* openCustom() {
        navigator_.push([](const PageContext&) -> QWidget* { return new TemplateCompatCustomPage; });
        settle();
        return qobject_cast<TemplateCompatCustomPage*>(navigator_.currentWidget());
    }
    // Finds a chip by its exact text and gives null when there is none. press() uses its argument
    // unchecked, so a call nested inside press() needs a text that is on the page.
    static QPushButton* chipNamed(const QList<QPushButton*>& chips, const QString& text) {
        for (QPushButton* chip : chips) {
            if (chip->text() == text) {
                return chip;
            }
        }
        return nullptr;
    }
    // Looks the item up in the draft on each call. After a test replaces drawInfo, call this
    // again, because a reference taken earlier points into the old array. The index must be below
    // items().size(); operator[] does not check it.
    TemplateJson& item(qsizetype index) { return *draft_.items()[static_cast<size_t>(index)]; }

    // Replaces the field's text by typing, as a user does.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus(Qt::TabFocusReason);
        if (text.isEmpty() && field->text().isEmpty()) {
            QTest::keyClick(field, Qt::Key_0);  // an empty field is emptied by typing and deleting
        }
        // Selecting everything lets the first key replace the old text. The field then passes
        // through each prefix: typing "25" shows the page "2" and then "25", so an edit may be
        // handled several times before the final state is checked.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Delete);
        } else if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
            QTest::keyClicks(field, text);
        } else {
            // Chinese text arrives from an input method as one committed string.
            QInputMethodEvent commit;
            commit.setCommitString(text);
            // The commit string replaces the selection made above, so the field changes in a
            // single step, without the prefixes that key by key typing produces.
            QApplication::sendEvent(field, &commit);
        }
    }
    // Opens the drop-down's list with Space, walks it to the entry and takes it with Return.
    static void choose(QComboBox* box, int entry) {
        // The ASSERT macros below return from this helper alone; the calling test runs on after a
        // failure, with the failure recorded.
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClick(box, Qt::Key_Space);
        // The list may take a few event loop turns to appear, and keys sent before that would not
        // reach a visible view.
        ASSERT_TRUE(QTest::qWaitFor([box] { return box->view()->isVisible(); }, 5000));
        // Home puts the cursor on the first row whatever was selected before, so the number of
        // Down presses equals the entry's index: entry 3 takes three presses.
        QTest::keyClick(box->view(), Qt::Key_Home);
        for (int i = 0; i < entry; ++i) {
            QTest::keyClick(box->view(), Qt::Key_Down);
        }
        QTest::keyClick(box->view(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([box] { return !box->view()->isVisible(); }, 5000));
        ASSERT_EQ(box->currentIndex(), entry);
    }
    // Presses the button by keyboard and then settles, so that pages it opened or closed and
    // widgets it dropped are dealt with on return. The button itself may be gone by then, so fetch
    // it again from the page before using it further.
    static void press(QAbstractButton* button) {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        settle();
    }
    // Turns an editType code into its position in compatEditTypes(), which is the order choose()
    // needs for the type box. Codes are not positions; a code that is not listed gives -1.
    static int kindEntry(int code) {
        const QList<CompatEditTypeInfo>& kinds = compatEditTypes();
        for (int i = 0; i < kinds.size(); ++i) {
            if (kinds[i].editType == code) {
                return i;
            }
        }
        return -1;
    }

    // Grabs the window, stores the picture under the artifact directory and then counts dark
    // pixels. Saving comes before the count, so a nearly blank picture is still there to look at
    // when the count fails.
    static void saveShot(QWidget& window, const QString& name) {
        const QImage shot = grabScreen(window);
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(saveArtifact(shot, QStringLiteral(QP_ARTIFACT_DIR "/") + name));
        // One predicate is passed, so the result unpacks into one count. More than 200 dark pixels
        // is a coarse test that something was drawn; it does not check the layout.
        const auto [dark] = countPixels(shot, isDarkPixel);
        EXPECT_GT(dark, 200) << "text is on screen";
    }

    // Declared before draft_ and so destroyed after it; TearDown relies on popping the pages to
    // keep them from outliving the draft.
    PageNavigator navigator_;
    // Starts with one text item, 20×10 at (2, 2) on 50×33 paper. The tests take item(0) from it
    // without adding anything first.
    TemplateCompatDraft draft_;
    // Texts of the toasts in the order they came, filled by the callback installed in SetUp.
    QStringList toasts_;
};

// Opens a code whose sides differ and checks that typing one side sets the other, in the field and
// in the item alike.
TEST_F(TemplateCompatEditPagesTest, ATwoDimensionalCodeKeepsEqualSidesWhileItsWidthIsTyped) {
    draft_.addItem(2);
    // Written before the page opens, since the 20×20 code that addItem(2) makes has equal sides
    // and would give no warning. The page does not even out the sides by itself: it opens with the
    // mismatch and warns.
    compatWritePath(item(1), QStringLiteral("size.height"), TemplateJson(15.0));
    TemplateCompatItemEditPage* page = openItem(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("元素 2：2 二维码"));
    EXPECT_EQ(page->hintBanner()->text(), QStringLiteral("二维码宽高强制相等，已套用 20×20 mm"));
    EXPECT_EQ(page->warningBanner()->text(), QStringLiteral("二维码宽高不一致，宽度/高度会互相同步"));
    EXPECT_EQ(page->kindNotes(), QStringList{QStringLiteral("二维码：宽高强制相等")});
    int notified = 0;
    // The page is the context object, so the connection ends with the page.
    QObject::connect(&draft_, &TemplateCompatDraft::changed, page, [&] { ++notified; });

    type(page->widthField(), QStringLiteral("25"));
    EXPECT_EQ(page->heightField()->text(), QStringLiteral("25"));
    // Both sides are stored, not merely shown. A page that updated the other field alone would
    // pass the check above and fail here.
    EXPECT_EQ(at(item(1), "size"), (TemplateJson{{"width", 25.0}, {"height", 25.0}}));
    EXPECT_TRUE(page->warningBanner()->isHidden()) << page->warningBanner()->text().toStdString();
    // No exact count is asked for, because "25" is typed as two keys and each can bring its own
    // notifications.
    EXPECT_GT(notified, 0);
    // The summary writes whole numbers without a fraction, 25.0 as 25, and takes the place (2, 2)
    // from the untouched origin.
    EXPECT_EQ(compatItemSummary(item(1)), QStringLiteral("2 二维码 · 25×25mm · (2, 2)"));
    // The height leads the same way.
    type(page->heightField(), QStringLiteral("12.5"));
    EXPECT_EQ(page->widthField()->text(), QStringLiteral("12.5"));
    EXPECT_EQ(at(item(1), "size.width"), 12.5);
}

// Follows one item through unreadable, out of range and restored numbers. The steps build on each
// other: every field keeps what an earlier step typed, so moving one changes the sums behind the
// later banners.
TEST_F(TemplateCompatEditPagesTest, NumbersThatDoNotParseRemoveTheirKeyAndTheChecksFollow) {
    TemplateCompatItemEditPage* page = openItem(0);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->errorBanner()->isHidden());
    EXPECT_TRUE(page->warningBanner()->isHidden());
    EXPECT_TRUE(page->hintBanner()->isHidden());

    // An unreadable number takes away its own key and leaves its neighbour, so origin remains with
    // y alone.
    type(page->xField(), QStringLiteral("abc"));
    EXPECT_TRUE(absent(item(0), "origin.x"));
    EXPECT_EQ(at(item(0), "origin.y"), 2.0);
    // Without x the overflow to the right is tested on the width alone.
    type(page->widthField(), QStringLiteral("49"));
    EXPECT_TRUE(page->warningBanner()->isHidden());
    // The blanks around the number are ignored. With x back, 2 + 49 = 51 exceeds 50 and the
    // horizontal warning appears.
    type(page->xField(), QStringLiteral(" 2 "));
    EXPECT_EQ(page->warningBanner()->text(), QStringLiteral("横向超出纸张（纸宽 50mm）"));
    // The height is still 10, so 30 + 10 = 40 exceeds 33. The second warning is joined to the
    // first with a full-width semicolon.
    type(page->yField(), QStringLiteral("30"));
    EXPECT_EQ(page->warningBanner()->text(), QStringLiteral("横向超出纸张（纸宽 50mm）；纵向超出纸张（纸高 33mm）"));

    type(page->widthField(), QString());
    // A negative number does parse, so the height stays in the item as -1 and is reported by its
    // value, while the emptied width is reported because its key is gone.
    type(page->heightField(), QStringLiteral("-1"));
    EXPECT_TRUE(absent(item(0), "size.width"));
    EXPECT_EQ(page->errorBanner()->text(), QStringLiteral("宽度必须大于 0；高度必须大于 0"));
    // The numbers leave no overflow either: there is no width to add to x, and 30 + (-1) = 29
    // stays within 33.
    EXPECT_TRUE(page->warningBanner()->isHidden());
    // The draft reports the same two errors as the page, with the item's one-based number in
    // front.
    EXPECT_EQ(draft_.itemErrors(),
              (QStringList{QStringLiteral("元素 1 宽度必须大于 0"), QStringLiteral("元素 1 高度必须大于 0")}));

    type(page->heightField(), QStringLiteral("5"));
    type(page->widthField(), QStringLiteral("5"));
    type(page->angleField(), QStringLiteral("-30"));
    type(page->idField(), QStringLiteral("first"));
    // Negative angles are kept as typed and not brought into a range such as 0 to 360.
    EXPECT_EQ(at(item(0), "angle"), -30.0);
    EXPECT_EQ(at(item(0), "id"), "first");
    draft_.setPaperWidth(0);
    // Editing a field makes the page check again after the paper was changed through the draft.
    type(page->widthField(), QStringLiteral("6"));
    // Unset paper takes the place of the overflow warnings: the paper height is still 33 and 30 +
    // 5 = 35 is beyond it, yet this text stands alone.
    EXPECT_EQ(page->warningBanner()->text(), QStringLiteral("纸张宽高未设置，先回自定义页修正纸张"));
}

// Each case starts from a fresh text item and switches its kind through the type box. Id, origin,
// angle and colour must survive; size and payload must become those of the new kind.
TEST_F(TemplateCompatEditPagesTest, ChangingTheKindRebuildsTheItemAndKeepsItsPlace) {
    const struct {
        int code;
        TemplateJson size;
        const char* payload;  // the kind's object, or null for none
        const char* control;  // a control of the kind's section, or null for the generic note
        // The toast expected after the change, or null when the kind shows none.
        const char* toast;
    } cases[] = {
        {2,
         {{"width", 20.0}, {"height", 20.0}},
         "codeItem",
         "codeItem.barCodeType",
         "二维码宽高强制相等，已套用 20×20 mm"},
        {5, {{"width", 20.0}, {"height", 10.0}}, "shapeItem", "shapeItem.shapeType", nullptr},
        {99, {{"width", 20.0}, {"height", 10.0}}, nullptr, nullptr, nullptr},
        {4,
         {{"width", 25.0}, {"height", 8.0}},
         "dateItem",
         "dateItem.showYmd",
         "日期按 25×8 mm 起步，字号过大时会被裁剪"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Restores a single text item, because the case before left one of another kind.
        draft_.root()["drawInfo"] = TemplateJson::array({compatNewItem(0, QStringLiteral("item-1"))});
        // Values unlike the defaults show that they were carried over: a new item has x 2, so
        // finding 7 afterwards cannot come from a rebuild. y is left at 2.
        compatWritePath(item(0), QStringLiteral("origin.x"), TemplateJson(7.0));
        compatWritePath(item(0), QStringLiteral("angle"), TemplateJson(45));
        compatWritePath(item(0), QStringLiteral("color"), TemplateJson("FF112233"));
        toasts_.clear();
        TemplateCompatItemEditPage* page = openItem(0);
        ASSERT_NE(page, nullptr);
        choose(page->editTypeBox(), kindEntry(c.code));
        // Taken after the choice, so it refers to the item as the change left it.
        const TemplateJson& changed = item(0);
        EXPECT_EQ(at(changed, "editType"), c.code);
        EXPECT_EQ(at(changed, "id"), "item-1");
        EXPECT_EQ(at(changed, "size"), c.size);
        EXPECT_EQ(at(changed, "origin"), (TemplateJson{{"x", 7.0}, {"y", 2.0}}));
        EXPECT_EQ(at(changed, "angle"), 45);
        EXPECT_EQ(at(changed, "color"), "FF112233");
        // Of the four kinds tried, the two-dimensional code alone keeps the text payload beside
        // its own; the others must drop it.
        EXPECT_EQ(changed.contains("textItem"), c.code == 2);
        if (c.payload) {
            EXPECT_EQ(at(changed, c.payload), compatDefaultPayload(c.code)[c.payload]);
            EXPECT_NE(page->kindControl(QString::fromLatin1(c.control)), nullptr);
        } else {
            // Without a payload there is no object to compare, so the number of keys shows that
            // nothing of the old kind is left behind.
            EXPECT_EQ(changed.size(), compatNewItem(c.code, QStringLiteral("item-1")).size());
            EXPECT_EQ(page->kindNotes(),
                      QStringList{QStringLiteral(
                          "99 未知类型 没有专属模型字段，通用字段见上方；需要额外字段时用下面的高级 JSON 兜底。")});
        }
        // The text controls follow the payload, so kind 2 shows them next to its code controls.
        EXPECT_EQ(page->kindControl(QStringLiteral("textItem.content")) != nullptr, c.code == 2);
        EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("元素 1：") + compatEditTypeInfo(c.code).label);
        EXPECT_EQ(page->widthField()->text(), compatNumberText(c.size["width"].get<double>()));
        // The advanced text is regenerated on a change of kind even while its section has not been
        // opened.
        EXPECT_EQ(page->advancedField()->toPlainText(), QString::fromStdString(changed.dump(2)));
        EXPECT_EQ(toasts_, c.toast ? QStringList{QString::fromUtf8(c.toast)} : QStringList());
        // 99 counts as listed although its label says unknown: it has an entry in the type box, so
        // the notice stays hidden.
        EXPECT_TRUE(page->unknownNotice()->isHidden());
        // Rebuilding the kind's section must not leave the keyboard user without a focused widget.
        EXPECT_NE(QApplication::focusWidget(), nullptr);
        // The page is closed and deleted before the next case replaces the array that holds its
        // item.
        navigator_.pop();
        settle();
    }
}

TEST_F(TemplateCompatEditPagesTest, AKindOutsideTheListShowsNoSelectionAndTheNotice) {
    // The code is stored as a string with blanks on purpose; the title and the notice show that it
    // is still read as 42.
    compatWritePath(item(0), QStringLiteral("editType"), TemplateJson(" 42 "));
    TemplateCompatItemEditPage* page = openItem(0);
    ASSERT_NE(page, nullptr);
    // 42 has no entry, so the box shows none at all and does not fall back to the first one, which
    // would suggest another kind.
    EXPECT_EQ(page->editTypeBox()->currentIndex(), -1);
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("元素 1：42 未知类型"));
    EXPECT_FALSE(page->unknownNotice()->isHidden());
    EXPECT_EQ(page->unknownNotice()->text(), QStringLiteral("当前 editType=42 不在已知列表里（未知类型兜底）"));
    EXPECT_EQ(page->kindNotes(),
              QStringList{QStringLiteral(
                  "42 未知类型 没有专属模型字段，通用字段见上方；需要额外字段时用下面的高级 JSON 兜底。")});
}

// Each kind's fields write their paths: texts as typed, numbers and integers parsed (a text that
// does not parse removes the key), drop-downs the entry's index, switches the truth value.
TEST_F(TemplateCompatEditPagesTest, KindFieldsWriteTheirPaths) {
    // The whole object that ticking the spreadsheet mark writes; the same value is put in by hand
    // further down to test unticking.
    const TemplateJson excelMark = {{"fileId", "debug-excel-file"},
                                    {"sheetName", {{"originName", "Sheet1"}, {"displayName", "Sheet1"}}},
                                    {"cellName", {{"originName", "A1"}, {"displayName", "A1"}}},
                                    {"showCellName", true}};
    // Stands in the table for "the key must be gone". It is recognised by its state below and not
    // compared with a stored value.
    const TemplateJson removed(nlohmann::detail::value_t::discarded);
    const struct {
        int kind;
        // The name under which the page hands out the control. It can differ from the written
        // path: the font name control writes the whole fontRef object, trimmed name included, and
        // a blank name removes that object.
        const char* control;
        const char* written;  // the path the control writes
        // For toggles the expected value also tells the starting state: isRealTime ends false and
        // so starts on, showHms ends true and so starts off.
        QString typed;        // a text to type, or "#n" for a drop-down entry, or "toggle"
        TemplateJson expected;
    } cases[] = {
        {0, "textItem.content", "textItem.content", QStringLiteral("你好"), "你好"},
        {0,
         "textItem.fontRef.name",
         "textItem.fontRef",
         QStringLiteral("  Noto Sans "),
         {{"source", "upload"}, {"name", "Noto Sans"}, {"fileName", "Noto Sans"}}},
        {0, "textItem.fontRef.name", "textItem.fontRef", QStringLiteral("   "), removed},
        {0, "textItem.sizeCalcMode", "textItem.sizeCalcMode", QStringLiteral("#1"), 1},
        {0, "textItem.textOrientation", "textItem.textOrientation", QStringLiteral("#3"), 3},
        {0, "textItem.textStyle.fontSize", "textItem.textStyle.fontSize", QStringLiteral("12.5"), 12.5},
        {6, "textItem.excelDataItem", "textItem.excelDataItem", QStringLiteral("toggle"), excelMark},
        {1, "codeItem.barCodeType", "codeItem.barCodeType", QStringLiteral("#8"), 8},
        {3, "serialNumberItem.interval", "serialNumberItem.interval", QStringLiteral("3"), 3},
        {3, "serialNumberItem.interval", "serialNumberItem.interval", QStringLiteral("2.5"), removed},
        {3, "serialNumberItem.startNumber", "serialNumberItem.startNumber", QStringLiteral("007"), "007"},
        {4, "dateItem.showHms", "dateItem.showHms", QStringLiteral("toggle"), true},
        {4, "dateItem.isRealTime", "dateItem.isRealTime", QStringLiteral("toggle"), false},
        {5, "shapeItem.shapeType", "shapeItem.shapeType", QStringLiteral("#5"), 5},
        {5, "shapeItem.roundedCorner", "shapeItem.roundedCorner", QStringLiteral("x"), removed},
        {5, "shapeItem.isDash", "shapeItem.isDash", QStringLiteral("toggle"), true},
        {9, "materialItem.typeId", "materialItem.typeId", QStringLiteral("4"), 4},
        {8, "pictureItem.imageModel.ditherAlg", "pictureItem.imageModel.ditherAlg", QStringLiteral("2"), 2},
        {8, "pictureItem.imageModel.ditherAlg", "pictureItem.imageModel.ditherAlg", QString(), removed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " <- " + c.typed.toStdString());
        // Each case gets a new item of its kind, so a key missing afterwards was removed by this
        // case's typing and not by an earlier one.
        draft_.root()["drawInfo"] = TemplateJson::array({compatNewItem(c.kind, QStringLiteral("item-1"))});
        TemplateCompatItemEditPage* page = openItem(0);
        ASSERT_NE(page, nullptr);
        QWidget* control = page->kindControl(QString::fromLatin1(c.control));
        // Stops before the casts below, which pass their result on without another check.
        ASSERT_NE(control, nullptr);
        if (auto* box = qobject_cast<QComboBox*>(control)) {
            // mid(1) drops the "#", so "#8" chooses entry 8. Choosing by position works as the
            // expected value is that same index.
            choose(box, c.typed.mid(1).toInt());
        } else if (auto* toggle = qobject_cast<QCheckBox*>(control)) {
            press(toggle);
        } else {
            // What remains is a line edit. "2.5" for an integer field goes through "2" first, so
            // the removal expected at the end also shows that the earlier valid value does not
            // linger. "007" stays a string and keeps its zeros.
            type(qobject_cast<QLineEdit*>(control), c.typed);
        }
        // A missing key needs its own branch, since at() gives the marker value there and an
        // equality check on it would prove nothing.
        if (c.expected.is_discarded()) {
            EXPECT_TRUE(absent(item(0), c.written)) << item(0).dump();
        } else {
            EXPECT_EQ(at(item(0), c.written), c.expected) << item(0).dump();
        }
        navigator_.pop();
        settle();
    }
    // Turning the spreadsheet mark off again removes it.
    draft_.root()["drawInfo"] = TemplateJson::array({compatNewItem(6, QStringLiteral("item-1"))});
    // Must precede openItem(), as the check box takes its state from the item when the page is
    // built.
    compatWritePath(item(0), QStringLiteral("textItem.excelDataItem"), excelMark);
    auto* mark = qobject_cast<QCheckBox*>(openItem(0)->kindControl(QStringLiteral("textItem.excelDataItem")));
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isChecked());
    press(mark);
    EXPECT_TRUE(absent(item(0), "textItem.excelDataItem"));
}

// Feeds the advanced editor texts it must refuse, then one it must take over. A refused text
// leaves the item as it was and shows no toast.
TEST_F(TemplateCompatEditPagesTest, AdvancedJsonReplacesTheItemOnlyWithAnObject) {
    TemplateCompatItemEditPage* page = openItem(0);
    ASSERT_NE(page, nullptr);
    // The section starts folded, and hidden widgets take no keyboard focus, so it has to be opened
    // before typing.
    press(page->advancedToggle());
    ASSERT_TRUE(page->advancedField()->isVisible());
    // A copy and not a reference, since it is compared with the item after each attempt.
    const TemplateJson before = item(0);
    // The first two texts are valid JSON but no objects; the third breaks off and fails in the
    // parser. For that one a prefix is compared, because the parser's own message follows it.
    const struct {
        QString text;
        QString error;  // a prefix of the error shown
    } refused[] = {
        {QStringLiteral("[1, 2]"), TemplateCompatItemEditPage::kMustBeObject},
        {QStringLiteral("\"text\""), TemplateCompatItemEditPage::kMustBeObject},
        {QStringLiteral("{\"id\": "), QStringLiteral("JSON 解析失败：")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text.toStdString());
        page->advancedField()->setFocus();
        // With all text selected, typing replaces the refused text of the round before.
        page->advancedField()->selectAll();
        QTest::keyClicks(page->advancedField(), c.text);
        press(page->applyButton());
        EXPECT_TRUE(page->advancedErrorLabel()->isVisible());
        EXPECT_TRUE(page->advancedErrorLabel()->text().startsWith(c.error))
            << page->advancedErrorLabel()->text().toStdString();
        EXPECT_EQ(item(0), before);
        EXPECT_TRUE(toasts_.isEmpty());
    }
    // Generating writes the item back into the editor, which discards the refused text and clears
    // its error.
    press(page->generateButton());
    EXPECT_TRUE(page->advancedErrorLabel()->isHidden());
    EXPECT_EQ(page->advancedField()->toPlainText(), QString::fromStdString(before.dump(2)));

    // Leaves out origin and shapeItem and adds an unknown key, to test what happens to gaps and
    // extras.
    const TemplateJson shape = {{"id", "s"}, {"editType", 5}, {"size", {{"width", 8}, {"height", 4.5}}}, {"extra", 1}};
    page->advancedField()->setPlainText(QString::fromStdString(shape.dump()));
    press(page->applyButton());
    // The object is stored exactly as given: the unknown key stays and no defaults are filled in
    // for what is missing.
    EXPECT_EQ(item(0), shape);
    EXPECT_TRUE(page->advancedErrorLabel()->isHidden());
    EXPECT_EQ(toasts_, QStringList{QStringLiteral("已应用元素 JSON")});
    EXPECT_EQ(page->idField()->text(), QStringLiteral("s"));
    EXPECT_EQ(page->heightField()->text(), QStringLiteral("4.5"));
    // An absent origin shows as an empty field, not as 0.
    EXPECT_EQ(page->xField()->text(), QString());
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("元素 1：5 形状"));
    auto* shapeType = qobject_cast<QComboBox*>(page->kindControl(QStringLiteral("shapeItem.shapeType")));
    ASSERT_NE(shapeType, nullptr);
    EXPECT_EQ(shapeType->currentIndex(), 1) << "an absent shape type shows the rectangle";
}

// Covers the three buttons that leave an item page: duplicate swaps in the copy's page, delete
// removes the item and closes, done just closes.
TEST_F(TemplateCompatEditPagesTest, DuplicateReplacesThePageAndDeleteClosesIt) {
    TemplateCompatItemEditPage* page = openItem(0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(navigator_.count(), 2);
    press(page->duplicateButton());
    // Must hold before the checks below, which use the second item.
    ASSERT_EQ(draft_.items().size(), 2u);
    EXPECT_EQ(navigator_.count(), 2) << "the copy's page takes this page's place";
    auto* copy = qobject_cast<TemplateCompatItemEditPage*>(navigator_.currentWidget());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, page);
    EXPECT_EQ(copy->titleLabel()->text(), QStringLiteral("元素 2：0 文本"));
    EXPECT_EQ(copy->idField()->text(), QStringLiteral("item-2"));
    // The copy is moved down from 2 to 14, so it does not lie on top of the original.
    EXPECT_EQ(copy->yField()->text(), QStringLiteral("14"));
    // The copy's page writes into the copy.
    type(copy->idField(), QStringLiteral("copy"));
    EXPECT_EQ(at(item(1), "id"), "copy");
    EXPECT_EQ(at(item(0), "id"), "item-1");

    // Pressed on the copy's page, so the second item goes and the first must still be there. The
    // count falls to 1 because the first page was replaced earlier and is not waiting underneath.
    press(copy->deleteButton());
    EXPECT_EQ(draft_.items().size(), 1u);
    EXPECT_EQ(at(item(0), "id"), "item-1");
    EXPECT_EQ(navigator_.count(), 1);

    TemplateCompatItemEditPage* again = openItem(0);
    press(again->doneButton());
    EXPECT_EQ(navigator_.count(), 1);
    EXPECT_EQ(draft_.items().size(), 1u);
}

// An index past the end gives the page a default text item that belongs to no draft. Typing,
// changing the kind and duplicating all work on the page but must leave the draft untouched.
TEST_F(TemplateCompatEditPagesTest, AnIndexOutsideTheListEditsADetachedItem) {
    const TemplateJson before = draft_.root();
    TemplateCompatItemEditPage* page = openItem(5);
    ASSERT_NE(page, nullptr);
    // The title still counts from the index given: 5 becomes 6.
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("元素 6：0 文本"));
    EXPECT_EQ(page->idField()->text(), QStringLiteral("item"));
    type(page->idField(), QStringLiteral("lost"));
    type(page->widthField(), QStringLiteral("70"));
    choose(page->editTypeBox(), kindEntry(5));
    // The edits do arrive in the page's own item, and the id survives the change of kind just
    // made.
    EXPECT_EQ(at(page->item(), "id"), "lost");
    EXPECT_EQ(draft_.root(), before);
    press(page->duplicateButton());
    EXPECT_EQ(draft_.root(), before);
}

// Pins the starting values of a new custom page; other tests here count on them, such as paper of
// 50×33 and a first item of 20×10.
TEST_F(TemplateCompatEditPagesTest, AFreshCustomPageShowsTheDraftsFirstItemAndNoBanner) {
    TemplateCompatCustomPage* page = openCustom();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("V1-自定义-模板"));
    EXPECT_EQ(page->versionField()->text(), QStringLiteral("1.1.0"));
    EXPECT_EQ(page->minReaderField()->text(), QStringLiteral("1.1.0"));
    EXPECT_EQ(page->widthField()->text(), QStringLiteral("50"));
    EXPECT_EQ(page->heightField()->text(), QStringLiteral("33"));
    EXPECT_EQ(page->writerAppBox()->currentText(), QStringLiteral("label"));
    EXPECT_EQ(page->shapeBox()->currentText(), QStringLiteral("矩形"));
    EXPECT_FALSE(page->printBgBox()->isChecked());
    QStringList papers;
    for (QPushButton* chip : page->paperChips()) {
        papers << chip->text();
    }
    EXPECT_EQ(papers, (QStringList{QStringLiteral("50×33"), QStringLiteral("100×150"), QStringLiteral("70×38"),
                                   QStringLiteral("50×70"), QStringLiteral("40×30"), QStringLiteral("60×40")}));
    ASSERT_EQ(page->featureChips().size(), 10);
    for (QPushButton* chip : page->featureChips()) {
        // Compares both ways at once: this feature must be checked and the other nine must not.
        EXPECT_EQ(chip->isChecked(), chip->text() == QStringLiteral("pattern.rotationBaseBox"));
    }
    ASSERT_EQ(page->itemCards().size(), 1);
    EXPECT_EQ(page->itemCards()[0]->accessibleName(), QStringLiteral("0 文本 · 20×10mm · (2, 2)"));
    // The card puts the summary in its name and the id in its description, which is how the later
    // tests tell an original from its copy.
    EXPECT_EQ(page->itemCards()[0]->accessibleDescription(), QStringLiteral("id: item-1"));
    for (QLabel* banner : {page->paperBanner(), page->itemErrorBanner(), page->itemWarningBanner()}) {
        EXPECT_TRUE(banner->isHidden()) << banner->text().toStdString();
    }
    ASSERT_EQ(page->fixtureChips().size(), templateCompatFixtures().size());
    EXPECT_EQ(page->fixtureChips().last()->text(), templateCompatFixtures().last().id);
}

// Edits paper, features and the remaining fields in turn, comparing the draft's JSON and the
// banners after each. The feature steps build on one another.
TEST_F(TemplateCompatEditPagesTest, TheCustomPagesFieldsWriteTheDraftAndItsBannersFollow) {
    TemplateCompatCustomPage* page = openCustom();
    ASSERT_NE(page, nullptr);
    TemplateCompatDraft* draft = page->draft();
    type(page->widthField(), QStringLiteral("0"));
    EXPECT_EQ(page->paperBanner()->text(), QStringLiteral("纸张宽度必须大于 0"));
    // With a width of 0 the item is not also reported as too wide; the paper error stands alone.
    EXPECT_TRUE(page->itemWarningBanner()->isHidden());
    type(page->widthField(), QStringLiteral("15"));
    EXPECT_TRUE(page->paperBanner()->isHidden());
    // The item spans 2 + 20 = 22, which is more than 15. The list's banner puts the item's number
    // before the text.
    EXPECT_EQ(page->itemWarningBanner()->text(), QStringLiteral("元素 1 横向超出纸张（纸宽 15mm）"));
    type(page->heightField(), QStringLiteral("abc"));
    // Unreadable text makes the paper height 0, which then counts as an error.
    EXPECT_EQ(draft->paperHeight(), 0);
    EXPECT_EQ(page->paperBanner()->text(), QStringLiteral("纸张高度必须大于 0"));
    // A paper chip sets both measures at once, in the fields and in the draft, and that clears the
    // error and the warning left by the steps above.
    press(chipNamed(page->paperChips(), QStringLiteral("100×150")));
    EXPECT_EQ(page->widthField()->text(), QStringLiteral("100"));
    EXPECT_EQ(page->heightField()->text(), QStringLiteral("150"));
    EXPECT_EQ(at(draft->root(), "canvasInfo.size"), (TemplateJson{{"width", 100.0}, {"height", 150.0}}));
    EXPECT_TRUE(page->paperBanner()->isHidden());
    EXPECT_TRUE(page->itemWarningBanner()->isHidden());

    press(chipNamed(page->featureChips(), QStringLiteral("canvas.printBg")));
    // canvas.printBg was added later but stands first, so the stored order is not the order of
    // pressing.
    EXPECT_EQ(at(draft->root(), "requiredFeatures"), (TemplateJson{"canvas.printBg", "pattern.rotationBaseBox"}));
    type(page->extraFeatureField(), QStringLiteral("x.first"));
    // The field holds one extra feature at a time: the new text replaces x.first, its blanks are
    // trimmed, and no half-typed prefix stays in the list.
    type(page->extraFeatureField(), QStringLiteral(" x.second "));
    EXPECT_EQ(at(draft->root(), "requiredFeatures"),
              (TemplateJson{"canvas.printBg", "pattern.rotationBaseBox", "x.second"}));
    press(chipNamed(page->featureChips(), QStringLiteral("pattern.rotationBaseBox")));
    // The chip is looked up again after the press, so the check reads the one now on the page.
    EXPECT_FALSE(chipNamed(page->featureChips(), QStringLiteral("pattern.rotationBaseBox"))->isChecked());
    EXPECT_EQ(at(draft->root(), "requiredFeatures"), (TemplateJson{"canvas.printBg", "x.second"}));

    type(page->nameField(), QStringLiteral("我的模板"));
    type(page->versionField(), QStringLiteral(" 2.0.0 "));
    type(page->minReaderField(), QStringLiteral("1.2.0"));
    choose(page->writerAppBox(), 2);
    choose(page->shapeBox(), 1);
    press(page->printBgBox());
    EXPECT_EQ(draft->name(), QStringLiteral("我的模板"));
    EXPECT_EQ(at(draft->root(), "version"), "2.0.0");
    EXPECT_EQ(at(draft->root(), "minReaderVersion"), "1.2.0");
    // This box writes the entry's text, whereas the shape box below writes the entry's index.
    EXPECT_EQ(at(draft->root(), "writerApp"), "zom");
    EXPECT_EQ(at(draft->root(), "canvasInfo.shapeType"), 1);
    EXPECT_EQ(at(draft->root(), "canvasInfo.isPrintBgImage"), true);
}

// Goes through the sheet twice, first leaving it with Escape and then choosing a kind, and follows
// the new item from the list to its page and back.
TEST_F(TemplateCompatEditPagesTest, TheKindSheetAddsTheChosenKindAndOpensItsPage) {
    TemplateCompatCustomPage* page = openCustom();
    ASSERT_NE(page, nullptr);
    // Searches the window anew on each call, so it finds the sheet now open and gives null once
    // the sheet has been deleted.
    const auto sheet = [page] { return page->window()->findChild<TemplateCompatKindSheet*>(); };
    press(page->addItemButton());
    ASSERT_NE(sheet(), nullptr);
    QListWidget* kinds = sheet()->list();
    ASSERT_EQ(kinds->count(), 15);
    EXPECT_EQ(kinds->item(14)->text(), QStringLiteral("-1 默认类型"));
    EXPECT_EQ(QApplication::focusWidget(), kinds);
    QTest::keyClick(kinds, Qt::Key_Escape);
    // Closing deletes the sheet later, not at once; without settling, the search could still find
    // it.
    settle();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(page->draft()->items().size(), 1u);
    // Leaving without a choice returns the focus to the button that opened the sheet.
    EXPECT_EQ(QApplication::focusWidget(), page->addItemButton());
    EXPECT_EQ(navigator_.currentWidget(), page);

    press(page->addItemButton());
    ASSERT_NE(sheet(), nullptr);
    // The second sheet has a list of its own; the earlier pointer belonged to the one already
    // deleted.
    kinds = sheet()->list();
    // The sheet starts on its first row, so two steps down reach the third entry.
    QTest::keyClick(kinds, Qt::Key_Down);
    QTest::keyClick(kinds, Qt::Key_Down);
    EXPECT_EQ(kinds->currentItem()->text(), QStringLiteral("2 二维码"));
    QTest::keyClick(kinds, Qt::Key_Return);
    settle();
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_EQ(page->draft()->items().size(), 2u);
    // A reference into the draft's list, used at once and before anything else is added or
    // removed.
    const TemplateJson& added = *page->draft()->items()[1];
    EXPECT_EQ(at(added, "editType"), 2);
    EXPECT_EQ(at(added, "size"), (TemplateJson{{"width", 20.0}, {"height", 20.0}}));
    auto* edit = qobject_cast<TemplateCompatItemEditPage*>(navigator_.currentWidget());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->titleLabel()->text(), QStringLiteral("元素 2：2 二维码"));

    // The list below follows the item page at once.
    type(edit->widthField(), QStringLiteral("30"));
    // Typing only the width changes both numbers here, since the new item is a two-dimensional
    // code.
    EXPECT_EQ(page->itemCards()[1]->accessibleName(), QStringLiteral("2 二维码 · 30×30mm · (2, 2)"));
    press(edit->doneButton());
    EXPECT_EQ(navigator_.currentWidget(), page);
    // A card opens its item by keyboard.
    press(page->itemCards()[0]);
    edit = qobject_cast<TemplateCompatItemEditPage*>(navigator_.currentWidget());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->titleLabel()->text(), QStringLiteral("元素 1：0 文本"));
}

// Adds and removes items from the list and checks where the focus lands each time, down to the
// empty list.
TEST_F(TemplateCompatEditPagesTest, TheItemListDuplicatesAndDeletesAndKeepsTheFocus) {
    TemplateCompatCustomPage* page = openCustom();
    ASSERT_NE(page, nullptr);
    press(page->duplicateButtons()[0]);
    ASSERT_EQ(page->itemCards().size(), 2);
    EXPECT_EQ(page->itemCards()[1]->accessibleName(), QStringLiteral("0 文本 · 20×10mm · (2, 14)"));
    EXPECT_EQ(page->itemCards()[1]->accessibleDescription(), QStringLiteral("id: item-2"));
    // The buttons are fetched again after the list has changed, and the one for the same row must
    // hold the focus, so a keyboard user can go on from there.
    EXPECT_EQ(QApplication::focusWidget(), page->duplicateButtons()[0]);

    press(page->deleteButtons()[1]);
    ASSERT_EQ(page->itemCards().size(), 1);
    EXPECT_EQ(page->itemCards()[0]->accessibleDescription(), QStringLiteral("id: item-1"));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Removes the last item, which leaves no card or row button to focus; the add button has to
    // take over.
    press(page->deleteButtons()[0]);
    EXPECT_TRUE(page->itemCards().isEmpty());
    ASSERT_NE(page->emptyNote(), nullptr);
    EXPECT_EQ(page->emptyNote()->text(), QStringLiteral("暂无元素，先「新增元素」"));
    EXPECT_EQ(QApplication::focusWidget(), page->addItemButton());
    // An empty list is no item or paper error here; the preview's upload refuses it.
    EXPECT_TRUE(page->itemErrorBanner()->isHidden());
    EXPECT_TRUE(page->paperBanner()->isHidden());
}

// Opens the preview from the draft and from two fixtures. The signal's three arguments, JSON text,
// name and note, are compared along with the page that appears.
TEST_F(TemplateCompatEditPagesTest, ThePreviewOpensWithTheDraftOrACopiedFixture) {
    TemplateCompatCustomPage* page = openCustom();
    ASSERT_NE(page, nullptr);
    QSignalSpy opened(page, &TemplateCompatCustomPage::previewOpened);
    type(page->nameField(), QStringLiteral("草稿"));
    press(page->previewButton());
    ASSERT_EQ(opened.size(), 1);
    // Compared while the preview is open, with the draft unchanged since the button was pressed.
    EXPECT_EQ(opened[0][0].toString(), page->draft()->prettyJson());
    EXPECT_EQ(opened[0][1].toString(), QStringLiteral("草稿"));
    EXPECT_EQ(opened[0][2].toString(), QStringLiteral("当前草稿：1 个元素，上传走原样字节。"));
    auto* preview = qobject_cast<TemplateCompatJsonPreviewPage*>(navigator_.currentWidget());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->nameField()->text(), QStringLiteral("草稿"));
    EXPECT_EQ(preview->jsonText(), page->draft()->prettyJson());
    navigator_.pop();
    settle();

    // Copy of the draft taken before the fixtures are opened, to show afterwards that opening them
    // does not load them into the draft.
    const TemplateJson before = page->draft()->root();
    const QList<TemplateCompatFixture> fixtures = templateCompatFixtures();
    for (const QString id : {QStringLiteral("E07"), QStringLiteral("12")}) {
        SCOPED_TRACE(id.toStdString());
        const auto fixture = std::find_if(fixtures.begin(), fixtures.end(), [&](const auto& f) { return f.id == id; });
        // Checked before the iterator is used, since an id that is not in the list would leave it
        // at the end.
        ASSERT_NE(fixture, fixtures.end());
        press(chipNamed(page->fixtureChips(), id));
        // The draft's own preview was the first signal, so fewer than two means that the chip
        // opened nothing and last() would still be the old one.
        ASSERT_GE(opened.size(), 2);
        // The JSON handed over is the fixture's bytes read as UTF-8.
        EXPECT_EQ(opened.last()[0].toString(), QString::fromUtf8(fixture->bytes));
        EXPECT_EQ(opened.last()[1].toString(), fixture->title + QStringLiteral("-副本"));
        EXPECT_EQ(opened.last()[2].toString(),
                  QStringLiteral("从预设 ") + id +
                      QStringLiteral(" 复制，已格式化为只读 JSON；可直接上传，也可开高级模式改。"));
        auto* preview = qobject_cast<TemplateCompatJsonPreviewPage*>(navigator_.currentWidget());
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->nameField()->text(), fixture->title + QStringLiteral("-副本"));
        navigator_.pop();
        settle();
    }
    EXPECT_EQ(page->draft()->root(), before);
    EXPECT_TRUE(toasts_.isEmpty());
}

// The fixture list's "新建自定义模板" pushes a custom template page, each visit with a fresh draft.
TEST_F(TemplateCompatEditPagesTest, TheFixtureListOpensAFreshCustomPage) {
    navigator_.push([](const PageContext&) -> QWidget* { return new TemplateCompatDebugPage; });
    settle();
    auto* list = qobject_cast<TemplateCompatDebugPage*>(navigator_.currentWidget());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->newCustomButton()->text(), QStringLiteral("新建自定义模板"));
    // Two visits are needed: the first leaves an extra item behind, and the second would show it
    // if the draft were shared.
    for (int visit = 0; visit < 2; ++visit) {
        press(list->newCustomButton());
        auto* custom = qobject_cast<TemplateCompatCustomPage*>(navigator_.currentWidget());
        ASSERT_NE(custom, nullptr);
        EXPECT_EQ(custom->draft()->root(), TemplateCompatDraft::baseRoot());
        EXPECT_NE(QApplication::focusWidget(), nullptr);
        custom->draft()->addItem(5);  // left behind with the page
        navigator_.pop();
        settle();
        EXPECT_EQ(navigator_.currentWidget(), list);
    }
}

// Drawn by an X server: the custom template page with a paper error, two items and a warning
// (artifacts/template_compat_custom_xvfb.png).
class TemplateCompatCustomPageXvfb : public TemplateCompatEditPagesTest {};

TEST_F(TemplateCompatCustomPageXvfb, ThePageIsDrawnWithItsFieldsAndBanners) {
    TemplateCompatCustomPage* page = openCustom();
    ASSERT_NE(page, nullptr);
    // A second item, so the list shows two cards. Both items are 20 wide at x 2 and overflow the
    // width of 15 typed next.
    page->draft()->addItem(2);
    type(page->widthField(), QStringLiteral("15"));
    // The checks elsewhere ask whether a banner is hidden; a picture needs it truly visible on
    // screen, so this waits for that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->itemWarningBanner()->isVisible(); }, 5000));
    page->nameField()->setFocus();
    // Gives pending events, repaints among them, a turn before the window is grabbed.
    QTest::qWait(0);
    saveShot(navigator_, QStringLiteral("template_compat_custom_xvfb.png"));
}

// The draft goes with the custom template page; an item page still open writes into a copy.
TEST_F(TemplateCompatEditPagesTest, AnItemPageOutlivingItsDraftEditsACopy) {
    // Made on the heap so the test can end its life while the page is still open; draft_ lives as
    // long as the fixture.
    auto* draft = new TemplateCompatDraft;
    navigator_.push([draft](const PageContext&) -> QWidget* { return new TemplateCompatItemEditPage(draft, 0); });
    settle();
    auto* page = qobject_cast<TemplateCompatItemEditPage*>(navigator_.currentWidget());
    ASSERT_NE(page, nullptr);
    type(page->widthField(), QStringLiteral("30"));
    // Deleted at once and not through deleteLater(), so the very next key already finds the page
    // without its draft.
    delete draft;
    type(page->heightField(), QStringLiteral("12"));
    // The width typed before the deletion is still there beside the new height, so the page's copy
    // carries the earlier edits and does not start from defaults.
    EXPECT_EQ(at(page->item(), "size"), (TemplateJson{{"width", 30.0}, {"height", 12.0}}));
    // The paper size went with the draft, so the page reports it as not set.
    EXPECT_EQ(page->warningBanner()->text(), QStringLiteral("纸张宽高未设置，先回自定义页修正纸张"));
}

// Drawn by an X server: a two-dimensional code with unequal sides, its banners and fields
// (artifacts/template_compat_item_edit_xvfb.png).
class TemplateCompatItemEditXvfb : public TemplateCompatEditPagesTest {};

TEST_F(TemplateCompatItemEditXvfb, ThePageIsDrawnWithItsBanners) {
    draft_.addItem(2);
    // Makes the sides 20 and 40, which differ, and 2 + 40 = 42 also runs past paper 33 high. It is
    // set before the page opens, so no typing evens out the sides.
    compatWritePath(item(1), QStringLiteral("size.height"), TemplateJson(40.0));
    TemplateCompatItemEditPage* page = openItem(1);
    ASSERT_NE(page, nullptr);
    // The banner must be on screen before the grab, or the picture would lack what it is meant to
    // show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->warningBanner()->isVisible(); }, 5000));
    QTest::qWait(0);
    saveShot(navigator_, QStringLiteral("template_compat_item_edit_xvfb.png"));
}

}  // namespace
}  // namespace qp::test
