// The PDF workspace: page settings, label-sheet cutting, the file list with its ticks and history,
// the automatic tools, opening real PDFs (written here with QPdfWriter, rendered by the PDF
// helper of the build) with passwords, layouts from file names, crops and print items.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../../../norvo_picture/pdf_test_support.h"
#include "../../persist/persist_fixture.h"
#include "data_bridge/models/image_edit_module/color_matrix_option.h"
#include "fluxon_component/channel/method_channel.h"
#include "fluxon_component/timing/timer_source.h"
#include "pdf_sheets.h"
#include "quillet_pro_pc/core/database/pdf_history_dao.h"
#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/image/ip_pdf_item.h"
#include "quillet_pro_pc/pages/image/ip_picture_image_item.h"
#include "quillet_pro_pc/pages/image/pdf_history.h"
#include "quillet_pro_pc/pages/image/pdf_state_dy.h"
#include "quillet_pro_pc/services/platform/macos_security_bookmark.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "support/event_loop.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp::test {
namespace {

using enum FnskuType;

// PNG is lossless, so pixels that went through here can be compared exactly after decoding. The
// returned array copies the bytes, since the vector ends with the function.
QByteArray png(const cv::Mat& mat) {
    std::vector<uchar> bytes;
    cv::imencode(".png", mat, bytes);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

cv::Mat decodeAsStored(const QByteArray& bytes) {
    // This matrix is only a header over the caller's bytes, without a copy. The const_cast is
    // there because the constructor takes a mutable pointer; imdecode just reads through it.
    const cv::Mat raw(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<char*>(bytes.constData()));
    // IMREAD_UNCHANGED keeps the stored channel count. The default mode would turn a grey picture
    // into three channels, and the check for CV_8UC1 in the cutting test could not hold.
    return cv::imdecode(raw, cv::IMREAD_UNCHANGED);
}

// A 1414 x 2000 colour page of 3 x 7 framed labels (w x h pixels at the pitches from left, top).
cv::Mat colourSheet(int left, int top, int w, int h, int pitchX, int pitchY) {
    // OpenCV takes rows before columns, so 2000 is the height and 1414 the width.
    cv::Mat m(2000, 1414, CV_8UC3, cv::Scalar(255, 255, 255));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 7; ++j) {
            cv::rectangle(m, cv::Rect(left + i * pitchX, top + j * pitchY, w, h), cv::Scalar(40, 0, 0), 1);
            // The numbers run down each column before moving right, the same order in which the
            // cuts are expected: column 1, row 2 is X09.
            cv::putText(m, "X0" + std::to_string(i * 7 + j),
                        cv::Point(left + i * pitchX + 20, top + j * pitchY + h / 2), cv::FONT_HERSHEY_SIMPLEX, 1.0,
                        cv::Scalar(0, 0, 90), 2);
        }
    }
    return m;
}

// ---------------------------------------------------------------- settings and cutting

TEST(PdfPageSettings, TrimAndTurnTakePartInEqualityAndRebuild) {
    // The starting point has the trim on and a clockwise turn. Each copy below changes one of the
    // two, so a comparison that ignored either field would fail here.
    const PdfDitherSettings base(PictureDitherSettingsDy::defaultSettings(CanvasGeometry::rectangle({50, 30})), true,
                                 RotateOptions::clockwise90);
    PdfDitherSettings otherTurn = base;
    otherTurn.rotateOptions = RotateOptions::counterClockwise90;
    PdfDitherSettings noTrim = base;
    noTrim.isAi = false;
    EXPECT_EQ(base, PdfDitherSettings(base));
    EXPECT_FALSE(base == otherTurn);
    EXPECT_TRUE(base.needsRebuild(otherTurn));
    EXPECT_TRUE(base.needsRebuild(noTrim));
    EXPECT_FALSE(base.needsRebuild(base));
    // The border options exist only while the trim is on: `base` gives insets of 6 on each side,
    // `noTrim` gives no value at all.
    ASSERT_TRUE(base.cropBorderOptions().has_value());
    EXPECT_EQ(base.cropBorderOptions()->insets, QMarginsF(6, 6, 6, 6));
    EXPECT_FALSE(noTrim.cropBorderOptions().has_value());
    EXPECT_TRUE(base.toString().startsWith(QStringLiteral("PdfSettings:\nbase:")));
    EXPECT_TRUE(base.toString().contains(QStringLiteral("\nisAi: true\nrotateOptions: ")));
    EXPECT_TRUE(base.toString().contains(QStringLiteral("clockwise90\n")));
}

TEST(PdfLabelCut, LabelsAreGreyCutsGrownByTheMarginColumnByColumn) {
    // Frames of 380 x 210 pixels from (100, 150): the detector reports 379 x 209 rectangles.
    const cv::Mat page = colourSheet(100, 150, 380, 210, 410, 229);
    // The reference is converted from the same page with OpenCV's own grey conversion, so the cuts
    // can be compared with regions of it pixel by pixel.
    cv::Mat grey;
    cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    const QList<QByteArray> labels =
        await(PdfLabelCut::processFnskuImage(png(page), fnsku_21_up_labels_63_5_x_38_1_mm_on_A4));
    ASSERT_EQ(labels.size(), 21);
    // `k` walks the flat result while `i` and `j` walk the grid, with the row as the inner loop. A
    // result ordered row by row would fail at k = 1, where column 0, row 1 is expected.
    int k = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 7; ++j, ++k) {
            const cv::Mat label = decodeAsStored(labels[k]);
            ASSERT_EQ(label.type(), CV_8UC1);
            // A 20-pixel margin on each side moves the corner by -20 and adds 40 to each
            // dimension. Column 1, row 0 is thus expected at (490, 130) with a size of 419 x 249.
            const cv::Rect expected(100 + i * 410 - 20, 150 + j * 229 - 20, 379 + 40, 209 + 40);
            ASSERT_EQ(label.size(), expected.size()) << "column " << i << " row " << j;
            // The infinity norm is the largest single pixel difference, so 0 means the cut is an
            // untouched copy of the grey page. The sizes are asserted first because norm needs
            // matrices of equal size.
            EXPECT_EQ(cv::norm(label, grey(expected), cv::NORM_INF), 0) << "column " << i << " row " << j;
        }
    }
}

TEST(PdfLabelCut, MarginsStopAtThePageEdgesAndPagesWithoutLabelsGiveNone) {
    // The grid fills the page from edge to edge (3 x 471 = 1413 of 1414 pixels, 7 x 285 of 2000).
    const cv::Mat page = colourSheet(0, 0, 471, 285, 471, 285);
    cv::Mat grey;
    cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    // The detector is asked directly here, so that the expected cuts below follow from its
    // rectangles and not from an assumption about how it reports frames lying on the page edge.
    const QList<EdgeRect> rects =
        await(FnskuUtil::getLabelRectsInPageAsync(grey, fnsku_21_up_labels_63_5_x_38_1_mm_on_A4));
    const QList<QByteArray> labels =
        await(PdfLabelCut::processFnskuImage(png(page), fnsku_21_up_labels_63_5_x_38_1_mm_on_A4));
    ASSERT_EQ(labels.size(), rects.size());
    ASSERT_EQ(labels.size(), 21);
    bool clippedLeft = false, clippedRight = false;
    for (int k = 0; k < rects.size(); ++k) {
        const EdgeRect& r = rects[k];
        // Repeats the clamping rule by hand: each side moves out by 20 pixels but stops at the
        // 1414 x 2000 page. A label found at x = 5 would start at 0, not at -15.
        const double left = std::max(r.left - 20, 0.0);
        const double top = std::max(r.top - 20, 0.0);
        const double right = std::min(r.right + 20, 1414.0);
        const double bottom = std::min(r.bottom + 20, 2000.0);
        // Records that a clamp really took effect. Without these two flags the loop would also
        // pass if the detected labels all lay far enough inside the page, and the edge rule would
        // go untested.
        clippedLeft = clippedLeft || (left == 0 && r.left < 20);
        clippedRight = clippedRight || (right == 1414 && r.right + 20 > 1414);
        const cv::Rect expected(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                                static_cast<int>(bottom - top));
        const cv::Mat label = decodeAsStored(labels[k]);
        ASSERT_EQ(label.size(), expected.size()) << k;
        EXPECT_EQ(cv::norm(label, grey(expected), cv::NORM_INF), 0) << k;
    }
    // Labels at the left edge start at x = 0; labels at the right edge end at the page's width.
    EXPECT_TRUE(clippedLeft);
    EXPECT_TRUE(clippedRight);

    const cv::Mat blank(2000, 1414, CV_8UC3, cv::Scalar(255, 255, 255));
    // Two inputs without labels: a page that decodes but holds no frames, and bytes that are no
    // picture at all. Both must end in an empty list instead of an error.
    EXPECT_TRUE(await(PdfLabelCut::processFnskuImage(png(blank), fnsku_21_up_labels_63_5_x_38_1_mm_on_A4)).isEmpty());
    EXPECT_TRUE(
        await(PdfLabelCut::processFnskuImage(QByteArray("not a picture"), fnsku_21_up_labels_63_5_x_38_1_mm_on_A4))
            .isEmpty());
}

// ---------------------------------------------------------------- the workspace

// A bookmark layer standing in for the platform's: a bookmark is "bm:" + path; paths in `moved`
// resolve to their new place, paths in `stale` resolve stale.
struct FakeBookmarks {
    // The channel takes the messenger's address, so the messenger is declared first: members are
    // built in this order and destroyed in reverse.
    BinaryMessenger messenger;
    MethodChannel channel{&messenger, QString::fromLatin1(MacosSecurityBookmark::kChannelName)};
    QHash<QString, QString> moved;
    QSet<QString> stale;
    QStringList accessing;
    QStringList stopped;

    FakeBookmarks() {
        MacosSecurityBookmark::setMessenger(&messenger);
        // The handler captures `this` and reads the hashes at call time, so a test can fill
        // `moved` and `stale` after construction. The object must stay where it is while the
        // handler is registered.
        channel.setMethodCallHandler([this](const MethodCall& call, MethodResult& result) {
            const QVariantMap args = call.arguments.toMap();
            const QString path = args.value(QStringLiteral("path")).toString();
            if (call.method == QLatin1String("createBookmark")) {
                result.success(QStringLiteral("bm:") + path);
            } else if (call.method == QLatin1String("resolveBookmark")) {
                // Cuts the three characters of "bm:" to get the path back, so "bm:/x/a.pdf"
                // becomes "/x/a.pdf".
                QString from = args.value(QStringLiteral("bookmarkData")).toString().mid(3);
                // When the arguments are a plain string and not a map, `args` is empty and so is
                // `from`; the bookmark is then read from the arguments themselves.
                if (from.isEmpty()) {
                    from = call.arguments.toString().mid(3);
                }
                // A path without an entry in `moved` resolves to itself. Moving and going stale
                // are independent, so a test can set either or both for one file.
                result.success(QVariantMap{{QStringLiteral("path"), moved.value(from, from)},
                                           {QStringLiteral("isStale"), stale.contains(from)}});
            } else if (call.method == QLatin1String("startAccessing")) {
                accessing << path;
                result.success(true);
            } else {
                // This branch takes any method not named above, so the end of an access is
                // recorded here by its path.
                stopped << path;
                result.success(QVariant());
            }
        });
    }
    // The destructor body runs before the members go, so the bookmark code lets go of the
    // messenger while it still exists.
    ~FakeBookmarks() { MacosSecurityBookmark::setMessenger(nullptr); }
};

// Gives each test its own database, temporary folder, window and workspace. The navigator, the
// dialogs and the session manager are reached through shared instances or static calls, so what
// SetUp connects to them has to be undone in TearDown.
class PdfWorkspaceTest : public PersistFixture {
  protected:
    void SetUp() override {
        PersistFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        initDatabaseService();
        window.resize(1200, 800);
        window.show();
        RootNavigator::instance().setHost(&window);
        KWSmartDialogUtils::builder()(&window, &window);
        // The 100 x 150 canvas matters later: the print-size check on cut labels uses these
        // numbers as its upper bounds.
        state = PdfSessionManager::instance().create(
            PdfStateConfig::make(PdfDitherSettingsDy::defaultSettings(CanvasGeometry::rectangle(QSizeF(100, 150)))));
    }
    void TearDown() override {
        // Sessions are disposed first, while the window, the navigator host and the database are
        // still there for work that is finishing.
        await(PdfSessionManager::instance().dispose());
        PdfSessionManager::resetInstance();
        RootNavigator::instance().popUntilFirst();
        SmartDialog::dismissToast();
        SmartDialog::dismissLoading();
        // Deferred deletes are sent explicitly because processEvents alone does not carry them out
        // when no outer event loop is running. Widgets waiting for deletion would otherwise
        // outlast this step and meet a window that is being destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        SmartDialog::install(nullptr, {}, {});
        // The window is a member of the fixture and dies with it, so the navigator must not keep
        // its address for the next test.
        RootNavigator::instance().setHost(nullptr);
        PersistFixture::TearDown();
    }

    PdfFile fileAt(const QString& name) {
        const QString path = dir.filePath(name);
        // An existing file is left as it is, so asking twice for a name gives the same path with
        // unchanged content. The new file is just a header line: enough to be listed, not to be
        // rendered. The bookmark has the form FakeBookmarks understands.
        if (!QFile::exists(path)) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4\n");
        }
        return PdfFile::fromPath(path, QStringLiteral("bm:") + path);
    }
    QStringList names() const {
        QStringList list;
        for (const PdfFile& f : state->pdfFileList()) {
            list << f.displayName;
        }
        return list;
    }
    std::pair<QString, QString> toast() const {
        // With no toast up the pointer is null, each dynamic_cast yields null and the function
        // falls through to a pair of empty strings. Tests can therefore compare the result without
        // checking for a toast first.
        QWidget* shown = SmartDialog::currentToast();
        if (dynamic_cast<AppSuccessToastContext*>(shown)) {
            return {QStringLiteral("success"), static_cast<AppToastContext*>(shown)->message()};
        }
        if (dynamic_cast<AppWarningToastContext*>(shown)) {
            return {QStringLiteral("warning"), static_cast<AppToastContext*>(shown)->message()};
        }
        if (dynamic_cast<AppErrorToastContext*>(shown)) {
            return {QStringLiteral("error"), static_cast<AppToastContext*>(shown)->message()};
        }
        return {};
    }
    // Both conditions are needed: loading may be over while items are still being processed, and
    // items may be finished while further pages are loading.
    bool settled() const {
        return !state->isLoadingValue() && ImageContentItemListExt::isProcessFinish(state->imageItems().value());
    }
    void waitSettled() {
        // A failed ASSERT returns from this helper only. The calling test goes on and reports its
        // own failures after a timeout.
        ASSERT_TRUE(spinUntil([this] { return settled(); }, std::chrono::seconds(60)));
    }
    // Lists the files and opens them with a scripted password answer.
    void open(const QStringList& paths, PdfState::PasswordCallback password = {}) {
        QList<int> positions;
        for (const QString& path : paths) {
            state->addOrGetPdfFile(PdfFile::fromPath(path));
        }
        // Positions are looked up after all the files are listed, because each new file goes to
        // the front and shifts the earlier ones. Adding {one, two} gives the list [two, one], so
        // the positions become {1, 0} and the files open in the order given by the caller.
        for (const QString& path : paths) {
            for (int i = 0; i < state->fileCount(); ++i) {
                if (state->pdfFileList().at(i).path == path) {
                    positions << i;
                }
            }
        }
        // Waiting for the opening is not enough on its own, as dithering can still be running;
        // waitSettled covers that part.
        await(state->prepareEditSessionForPdfFiles(positions, std::move(password)));
        waitSettled();
    }
    QList<QSize> sizes() const {
        QList<QSize> list;
        for (const PictureContentItem& item : state->imageItems().value()) {
            list << QSize(item.image().width, item.image().height);
        }
        return list;
    }

    // Toasts stay up until the next one replaces them: the tests read them after opening files, which
    // on a busy machine can outlast their display time.
    ManualTimerSource clock;
    // Declared after the clock it refers to, so it is destroyed before it. Of the members below,
    // `state` goes first and the window after it.
    ScopedTimerSource useClock{clock};
    QTemporaryDir dir;
    QWidget window;
    std::shared_ptr<PdfState> state;
};

TEST_F(PdfWorkspaceTest, TicksFollowTheirFiles) {
    // The names are added backwards because each new file lands at the front; the list then reads
    // a to f and positions match the alphabet.
    for (const char* name : {"f.pdf", "e.pdf", "d.pdf", "c.pdf", "b.pdf", "a.pdf"}) {
        state->addOrGetPdfFile(fileAt(QString::fromLatin1(name)));
    }
    EXPECT_FALSE(state->addOrGetPdfFile(fileAt(QStringLiteral("c.pdf"))));  // known path: nothing
    ASSERT_EQ(names(), QStringList({"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"}));
    EXPECT_FALSE(state->isAllSelectedFile());

    state->toggleSelect(5);
    state->toggleSelect(2);
    state->toggleSelect(9);  // no such file
    // The ticks come back in the order they were set, not sorted by position, and position 9 has
    // left no trace.
    EXPECT_EQ(state->selectedIndexes(), QList<int>({5, 2}));
    // Removes d.pdf at position 3: the tick on f.pdf drops from 5 to 4, while the one on c.pdf at
    // 2 lies before the gap and stays.
    state->removePdfFile(3, {});
    EXPECT_EQ(state->selectedIndexes(), QList<int>({4, 2}));
    // This time the removed file is ticked itself. The tick on c.pdf disappears and the one on
    // f.pdf moves from 4 to 3, its place in [a, b, e, f].
    state->removePdfFile(2, {});
    EXPECT_EQ(state->selectedIndexes(), QList<int>({3}));

    // A new file at the front raises the ticks.
    state->addOrGetPdfFile(fileAt(QStringLiteral("new.pdf")));
    EXPECT_EQ(state->selectedIndexes(), QList<int>({4}));
    EXPECT_TRUE(state->isSelected(4));

    // Removing the ticked files goes from the highest position down.
    state->clearSelection();
    // The list is now [new, a, b, e, f], so the ticks are on a.pdf and e.pdf. Taking out position
    // 3 first leaves position 1 valid; the other way round, e.pdf would have moved to 2 before its
    // turn.
    state->toggleSelect(1);
    state->toggleSelect(3);
    QList<PdfFile> removed;
    state->removeSelectedFiles([&](const QList<PdfFile>& files) { removed = files; });
    ASSERT_EQ(removed.size(), 2);
    EXPECT_EQ(removed[0].name, QStringLiteral("e.pdf"));
    EXPECT_EQ(removed[1].name, QStringLiteral("a.pdf"));
    EXPECT_FALSE(state->hasSelectedFiles());

    state->selectAll();
    EXPECT_TRUE(state->isAllSelectedFile());
    state->removeSelectedFiles({});
    EXPECT_EQ(state->fileCount(), 0);
    EXPECT_FALSE(state->isAllSelectedFile());  // an empty list is never all ticked
}

TEST_F(PdfWorkspaceTest, HistoryKeepsTheListAcrossRestartsWithoutPasswords) {
    FakeBookmarks bookmarks;
    for (const char* name : {"A.pdf", "B.pdf", "C.pdf"}) {
        state->addOrGetPdfFile(fileAt(QString::fromLatin1(name)));
        // Saves the growing list after each addition, so files already stored are saved again. The
        // history must still end with one row for each of them.
        await(PdfStateHistoryManager::savePdfFiles(state->pdfFileList()));
    }
    PdfStateDy::renamePdfFileSafe(*state, 0, QStringLiteral("Invoice.pdf"));
    EXPECT_EQ(toast(), std::make_pair(QStringLiteral("success"), translate(QStringLiteral("Edit Success"))));
    // The list has three files, so position 7 is out of range: the rename reports an error instead
    // of touching an entry.
    PdfStateDy::renamePdfFileSafe(*state, 7, QStringLiteral("x.pdf"));
    EXPECT_EQ(toast(), std::make_pair(QStringLiteral("error"), translate(QStringLiteral("Edit Failed"))));
    const PdfFile renamed = state->pdfFileList().first();
    // A rename changes the display name alone. The file's own name stays C.pdf, and the query
    // below relies on that to find the row.
    EXPECT_EQ(renamed.name, QStringLiteral("C.pdf"));

    // A restart: a new workspace reads the history.
    await(PdfSessionManager::instance().dispose());
    state = PdfSessionManager::instance().create(
        PdfStateConfig::make(PdfDitherSettingsDy::defaultSettings(CanvasGeometry::rectangle(QSizeF(100, 150)))));
    // The rename's save, started without waiting, reaches the table.
    ASSERT_TRUE(spinUntil([&] {
        // Reads the table directly, past the workspace, so the wait ends only when the new name is
        // stored. Loading the history earlier could bring back the old name.
        auto db = raw(QStringLiteral("default_user"));
        SQLite::Statement q(*db, "SELECT display_name FROM pdf_history WHERE name = 'C.pdf'");
        return q.executeStep() && q.getColumn(0).getString() == "Invoice.pdf";
    }));
    await(PdfStateHistoryManager::loadPdfHistory(QPointer<PdfState>(state.get())));
    ASSERT_TRUE(spinUntil([&] { return names() == QStringList({"Invoice.pdf", "B.pdf", "A.pdf"}); }));
    EXPECT_EQ(state->pdfFileList().first().name, QStringLiteral("C.pdf"));
    // A reloaded file gets a new id, so an id kept from before the restart cannot be used to find
    // the file again.
    EXPECT_NE(state->pdfFileList().first().id, renamed.id);
    // Loading starts the access to each of the three bookmarked files once.
    EXPECT_EQ(bookmarks.accessing.size(), 3);
    // The rows are read through the DAO because the file list would not show what was stored. A
    // missing password and an empty one both count as none.
    for (const PdfHistoryData& row : await(PdfHistoryDao::current().getAllPdfHistory())) {
        EXPECT_FALSE(row.password.has_value() && !row.password->isEmpty()) << row.path.toStdString();
    }

    // Deleting one file removes its row and ends the access.
    await(PdfStateDy::removePdfFileSafe(QPointer<PdfState>(state.get()), 1));
    EXPECT_EQ(toast(), std::make_pair(QStringLiteral("success"), translate(QStringLiteral("Delete Success"))));
    EXPECT_EQ(bookmarks.stopped, QStringList({dir.filePath(QStringLiteral("B.pdf"))}));
    EXPECT_EQ(await(PdfHistoryDao::current().getAllPdfHistory()).size(), 2u);
    // Two files are left, so position 5 does not exist and the deletion reports an error. The call
    // after it finds no ticks and warns instead.
    await(PdfStateDy::removePdfFileSafe(QPointer<PdfState>(state.get()), 5));
    EXPECT_EQ(toast(), std::make_pair(QStringLiteral("error"), translate(QStringLiteral("Delete Failed"))));
    await(PdfStateDy::removeSelectedFilesSafe(QPointer<PdfState>(state.get())));
    EXPECT_EQ(toast(), std::make_pair(QStringLiteral("warning"), translate(QStringLiteral("请先选择要删除的文件"))));
}

TEST_F(PdfWorkspaceTest, MovedAndStaleBookmarksKeepOneRowPerFile) {
    FakeBookmarks bookmarks;
    const PdfFile a = fileAt(QStringLiteral("a.pdf"));
    const PdfFile b = fileAt(QStringLiteral("b.pdf"));
    await(PdfStateHistoryManager::savePdfFiles({a, b}));
    // a.pdf is both moved and stale, b.pdf only stale. This separates the two effects: the path
    // changes for the first file, the bookmark is dropped for both.
    bookmarks.moved.insert(a.path, dir.filePath(QStringLiteral("moved.pdf")));
    bookmarks.stale.insert(a.path);
    bookmarks.stale.insert(b.path);
    const QList<PdfFile> files = await(PdfStateHistoryManager::readPdfHistory());
    ASSERT_EQ(files.size(), 2);
    QStringList paths;
    for (const PdfFile& f : files) {
        paths << f.path;
        EXPECT_FALSE(f.bookmarkData.has_value());  // a stale bookmark is dropped
    }
    EXPECT_TRUE(paths.contains(dir.filePath(QStringLiteral("moved.pdf"))));
    EXPECT_TRUE(paths.contains(b.path));
    // The next save keeps one row for each file.
    await(PdfStateHistoryManager::savePdfFiles(files));
    // The row of the moved file was stored under its old path. If that row survived beside the new
    // one, the count would be three.
    EXPECT_EQ(await(PdfHistoryDao::current().getAllPdfHistory()).size(), 2u);
    EXPECT_EQ(await(PdfStateHistoryManager::readPdfHistory()).size(), 2);
}

TEST_F(PdfWorkspaceTest, StoredToolPreferencesAndTheirToggles) {
    struct Case {
        std::optional<double> stored;
        std::optional<RotateOptions> read;
    };
    // Values without a matching turn read as none: 90 and 0 are such cases, while -180 and 2 each
    // name a turn. The case with nothing stored comes last, so the key is absent when the defaults
    // are checked afterwards.
    for (const Case& c : {Case{90, std::nullopt}, Case{0, std::nullopt}, Case{-180, RotateOptions::counterClockwise180},
                          Case{2, RotateOptions::counterClockwise90}, Case{std::nullopt, std::nullopt}}) {
        if (c.stored) {
            await(StorageService::instance().setDouble(QStringLiteral("pdf_rotate_options"), *c.stored));
        } else {
            await(StorageService::instance().remove(QStringLiteral("pdf_rotate_options")));
        }
        // A failure prints the stored number, or -1 when nothing was stored; -1 is not one of the
        // cases.
        EXPECT_EQ(PdfStorage::rotateOptions(), c.read) << c.stored.value_or(-1);
    }
    // Defaults: the trim on and a quarter turn counter-clockwise when nothing is stored.
    const PdfDitherSettings defaults = PdfDitherSettingsDy::defaultSettings(CanvasGeometry::rectangle({100, 150}));
    EXPECT_TRUE(defaults.isAi);
    EXPECT_EQ(defaults.rotateOptions, RotateOptions::counterClockwise90);

    // With no items the toggles change nothing, yet the value is stored and the trim's message shown.
    state->applyRotateOptionsValue(std::nullopt);
    PdfStateDy::toggleAiRotateRightSafe(*state);
    EXPECT_EQ(state->rotateOptionsValue(), std::nullopt);
    // The store holds 0 here, which reads as no turn. That differs from an absent key, for which
    // the defaults choose the counter-clockwise turn.
    EXPECT_EQ(StorageService::instance().getDouble(QStringLiteral("pdf_rotate_options")), 0.0);
    await(PdfStateDy::toggleAiCropSafe(QPointer<PdfState>(state.get())));
    EXPECT_TRUE(state->isAiCropValue());
    EXPECT_EQ(StorageService::instance().getBool(QStringLiteral("pdf_ai_border")), true);
    EXPECT_EQ(toast(), std::make_pair(QStringLiteral("success"), translate(QStringLiteral("Ai去白边"))));

    // With an item: right twice leaves none (stored 0); right then left leaves left (stored 2).
    const cv::Mat page(400, 300, CV_8UC1, cv::Scalar(255));
    // One white page is enough to make the toggles act. It is added under the current settings, so
    // each later change gives it something to be rebuilt for.
    state->appendPdfItem(PDFImageContentItem::create(await(NpFileImageExt::fromFileBytes(png(page))),
                                                     fileAt(QStringLiteral("x.pdf")), state->pdfSettings()));
    PdfStateDy::toggleAiRotateRightSafe(*state);
    EXPECT_TRUE(state->isRotateRight());
    PdfStateDy::toggleAiRotateRightSafe(*state);
    EXPECT_EQ(state->rotateOptionsValue(), std::nullopt);
    EXPECT_EQ(StorageService::instance().getDouble(QStringLiteral("pdf_rotate_options")), 0.0);
    PdfStateDy::toggleAiRotateRightSafe(*state);
    // Pressing left while right is on replaces the turn directly, without passing through none.
    PdfStateDy::toggleAiRotateLeftSafe(*state);
    EXPECT_TRUE(state->isRotateLeft());
    EXPECT_EQ(StorageService::instance().getDouble(QStringLiteral("pdf_rotate_options")), 2.0);
    await(PdfStateDy::toggleAiCropSafe(QPointer<PdfState>(state.get())));
    EXPECT_FALSE(state->isAiCropValue());
    EXPECT_EQ(StorageService::instance().getBool(QStringLiteral("pdf_ai_border")), false);
    EXPECT_EQ(toast(), std::make_pair(QStringLiteral("success"), translate(QStringLiteral("Turn off Ai"))));
    waitSettled();
    // The page was rebuilt under the last settings.
    const PDFImageContentItem rebuilt = state->pdfItemAt(0);
    EXPECT_FALSE(rebuilt.needsRebuild(state->pdfSettings()));
    // The pair holds the trim and the turn used for the last result. Several toggles came in quick
    // succession, so this shows that the final combination won and not one from the middle.
    EXPECT_EQ(rebuilt.lastResultPdfSettings, std::make_pair(false, std::optional(RotateOptions::counterClockwise90)));
}

TEST_F(PdfWorkspaceTest, SheetsNamedForALayoutAreCutAndTheSwitchRestoresThePages) {
    const QString one = write24Up(dir, QStringLiteral("24-up labels 70 x 36 mm on A4 (1).pdf"), 1);
    // The second page of this file is blank. It counts among the uncut pages but adds no labels,
    // which keeps the two totals apart: 3 pages, 48 labels.
    const QString two = write24Up(dir, QStringLiteral("24-up labels 70 x 36 mm on A4 (2).pdf"), 2, {1});
    open({one, two});
    // Two printed pages of 24 labels; the blank page gives none.
    EXPECT_EQ(state->fnskuTypeValue(), fnsku_24_up_labels_70_x_36_mm_on_A4);
    ASSERT_EQ(state->imageItems().value().size(), 48);
    const QList<PDFImageContentItem> pages = state->originalImageItems();
    // The uncut pages are kept beside the labels, the blank one included. Their ids are compared
    // later to show that the same items return, not newly rendered ones.
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(state->pdfItemAt(0).pdfFile.path, one);
    EXPECT_EQ(state->pdfItemAt(47).pdfFile.path, two);
    for (const QSize& size : sizes()) {
        // About 70 x 36 mm at 2000 / 297 pixels per mm, plus the margins.
        EXPECT_NEAR(size.width(), 70 * 2000 / 297.0 + 40, 30);
        // At about 6.73 pixels per millimetre this expects roughly 511 x 282 pixels with the
        // margins. The drawn frames are 4 points smaller than the labels, about 9.5 pixels, so the
        // tolerance of 30 has to cover that as well.
        EXPECT_NEAR(size.height(), 36 * 2000 / 297.0 + 40, 30);
    }

    // Off: exactly the pages, the first current; on again: cut anew.
    state->setFnskuType(std::nullopt);
    ASSERT_EQ(state->imageItems().value().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(state->pdfItemAt(i).id(), pages[i].id());
    }
    EXPECT_EQ(state->currentIndexValue(), 0);
    await(state->setFnskuTypeAsync(fnsku_24_up_labels_70_x_36_mm_on_A4));
    waitSettled();
    EXPECT_EQ(state->imageItems().value().size(), 48);
    // The layout already set cuts nothing.
    const QString firstId = state->pdfItemAt(0).id();
    await(state->setFnskuTypeAsync(fnsku_24_up_labels_70_x_36_mm_on_A4));
    EXPECT_EQ(state->pdfItemAt(0).id(), firstId);

    // Print items: one per label, up to date ones carry their results.
    waitSettled();
    const QList<IpBaseItemPtr> items = ImageStateManager::printItems(*state);
    ASSERT_EQ(items.size(), 48);
    for (int i = 0; i < items.size(); ++i) {
        // The items arrive as base pointers; the cast proves that each is a PDF item and gives
        // access to its page, whose id must match the canvas item at the same position.
        auto* label = dynamic_cast<IpPdfItem*>(items[i].get());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->page().id(), state->pdfItemAt(i).id());
    }
    // The canvas result itself, not a new dithering of the label.
    const ImageAfterDither shown = await(items[5]->ditherResultAsync());
    // Compares the addresses of the pixel buffers, not their contents. Equal addresses mean that
    // the result is shared; a second dithering could give equal pixels but not the same buffer.
    EXPECT_EQ(shown.mat().data, state->pdfItemAt(5).item.currentResult()->afterDither.mat().data);
    // Under other settings a label is dithered afresh when asked, at the print size of its layout.
    PdfDitherSettings other = state->pdfSettings();
    // Flipping the trim makes the label's result outdated for these settings, which forces the
    // print item to produce its own.
    other.isAi = !other.isAi;
    const auto fresh = PDFImageContentItemDy::ipPdfItem(state->pdfItemAt(5), other);
    const ImageAfterDither redone = await(fresh->ditherResultAsync());
    EXPECT_GT(redone.width(), 0);
    // Both results are alive at this point, so differing addresses do mean two separate buffers.
    EXPECT_NE(redone.mat().data, state->pdfItemAt(5).item.currentResult()->afterDither.mat().data);
    // The upper bounds are the 100 x 150 mm canvas from SetUp, with a tiny allowance for
    // floating-point rounding.
    EXPECT_LE(fresh->printParams().printSizeOnPaperInMM.width(), 100.0 + 1e-9);
    EXPECT_LE(fresh->printParams().printSizeOnPaperInMM.height(), 150.0 + 1e-9);

    // Reset with a layout set: the uncut pages come back first, then the layout goes.
    state->restorePdfState();
    EXPECT_FALSE(state->hasFnskuType());
    ASSERT_EQ(state->imageItems().value().size(), 3);
    EXPECT_EQ(state->pdfItemAt(0).id(), pages[0].id());
    waitSettled();
    await(state->setFnskuTypeAsync(fnsku_24_up_labels_70_x_36_mm_on_A4));
    waitSettled();
    ASSERT_EQ(state->imageItems().value().size(), 48);

    // Close: back to the list with its files and ticks, no layout, tools as configured.
    state->toggleSelect(1);
    // Clears the turn so that closing has a changed value to put back when the configured settings
    // hold one.
    state->applyRotateOptionsValue(std::nullopt);
    state->close();
    EXPECT_TRUE(state->isEmpty());
    EXPECT_EQ(state->fileCount(), 2);
    EXPECT_EQ(state->selectedIndexes(), QList<int>({1}));
    EXPECT_FALSE(state->hasFnskuType());
    EXPECT_EQ(state->rotateOptionsValue(), state->pdfConfig().initialSettings.rotateOptions);
    EXPECT_TRUE(ImageStateManager::printItems(*state).isEmpty());
}

TEST_F(PdfWorkspaceTest, FilesThatDoNotAgreeOnALayoutAreNotCut) {
    // Both files have the same drawn content and differ in name alone, so it is the names that
    // decide: one that points to no layout is enough to leave both files uncut.
    const QString sheet = write24Up(dir, QStringLiteral("24-up labels 70 x 36 mm on A4 (1).pdf"), 1);
    const QString invoice = write24Up(dir, QStringLiteral("invoice.pdf"), 1);
    open({sheet, invoice});
    EXPECT_FALSE(state->hasFnskuType());
    EXPECT_EQ(state->imageItems().value().size(), 2);
}

TEST_F(PdfWorkspaceTest, ASheetWithoutLabelsKeepsThePagesAndWarns) {
    // The name asks for a layout, yet both pages are blank. The cut finds nothing, so the layout
    // is given up again while the two pages stay open.
    const QString empty = write24Up(dir, QStringLiteral("24-up labels 70 x 36 mm on A4 (1).pdf"), 2, {0, 1});
    open({empty});
    EXPECT_FALSE(state->hasFnskuType());
    EXPECT_EQ(state->imageItems().value().size(), 2);
    EXPECT_FALSE(state->isLoadingValue());
    EXPECT_EQ(toast(), std::make_pair(QStringLiteral("warning"),
                                      translate(QStringLiteral("No labels were found for this sheet type"))));
}

TEST_F(PdfWorkspaceTest, PasswordsAreAskedPerOpeningAndAFailedFileLeavesTheOthers) {
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    // The fixture is copied into the temporary folder, so the test works on a file of its own.
    ASSERT_TRUE(QFile::copy(kPdfFixtures + "/a4_page_protected.pdf", locked));
    const QString plain = write24Up(dir, QStringLiteral("plain.pdf"), 1);
    const QString damaged = writeFile(dir, QStringLiteral("damaged.pdf"), QByteArray("%PDF-1.4 broken"));

    // Wrong, then right: the pages open.
    QStringList answers{QStringLiteral("wrong"), kProtectedPassword};
    int asked = 0;
    open({locked}, [&](PdfFile) -> QCoro::Task<std::optional<QString>> {
        ++asked;
        co_return answers.takeFirst();
    });
    // Two questions: the wrong answer led to another one, the right answer ended them.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(state->imageItems().value().size(), 1);

    // Given up, and a damaged file: their messages; the plain file still opens.
    state->close();
    // The locked file was opened a moment ago with the right password and still has to be asked
    // about again. The callback gives no answer this time, so its page must not appear.
    open({locked, damaged, plain}, [](PdfFile) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    EXPECT_EQ(state->imageItems().value().size(), 1);
    EXPECT_EQ(state->pdfItemAt(0).pdfFile.path, plain);
    for (const PdfHistoryData& row : await(PdfHistoryDao::current().getAllPdfHistory())) {
        EXPECT_FALSE(row.password.has_value());
    }

    // A listed file gone from disk: its message, still listed, nothing opened.
    state->close();
    ASSERT_TRUE(QFile::remove(plain));
    // The position is searched by path because files added later move earlier ones along. It stays
    // -1 if the file is not listed.
    int position = -1;
    for (int i = 0; i < state->fileCount(); ++i) {
        if (state->pdfFileList().at(i).path == plain) {
            position = i;
        }
    }
    await(PdfStateDy::enterEditModeSafe(QPointer<PdfState>(state.get()), &window, {position}));
    EXPECT_EQ(toast(),
              std::make_pair(QStringLiteral("error"), translateWithArgs(QStringLiteral("The %s does not exist"),
                                                                        {QStringLiteral("plain.pdf")})));
    EXPECT_TRUE(state->isEmpty());
    // Failing to open a file does not remove it from the list: locked, damaged and plain are still
    // there.
    EXPECT_EQ(state->fileCount(), 3);
}

TEST_F(PdfWorkspaceTest, ThePromptShowsItsErrorLineFromTheSecondAskAndCancelEndsTheOpening) {
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    ASSERT_TRUE(QFile::copy(kPdfFixtures + "/a4_page_protected.pdf", locked));
    const QString plain = write24Up(dir, QStringLiteral("plain.pdf"), 1);
    state->addOrGetPdfFile(PdfFile::fromPath(plain));
    // Added second, the locked file sits at position 0 and is opened before the plain one. The
    // order matters, because the test wants to see the next file open after the prompt was
    // cancelled.
    state->addOrGetPdfFile(PdfFile::fromPath(locked));
    // The task is kept and not awaited: it cannot finish until the prompt is answered, and the
    // test itself has to do that.
    auto opening = PdfStateDy::enterEditModeSafe(QPointer<PdfState>(state.get()), &window, {0, 1});
    const auto prompt = [] { return RootNavigator::instance().top(); };
    ASSERT_TRUE(spinUntil([&] { return prompt() != nullptr; }, std::chrono::seconds(30)));
    auto* error = prompt()->findChild<QWidget*>(QStringLiteral("errorText"));
    // On the first question the error line may be missing altogether or merely hidden; both are
    // accepted.
    EXPECT_TRUE(error == nullptr || !error->isVisible());
    auto* field = prompt()->findChild<AppTextField*>(QStringLiteral("inputField"));
    ASSERT_NE(field, nullptr);
    field->editor()->setFocus();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("wrong"));
    auto* confirm = prompt()->findChild<QWidget*>(QStringLiteral("confirmButton"));
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    // A guarded pointer, since the first prompt may be deleted while the test waits. The wait
    // needs a prompt that exists and is a different one, so it cannot end on the old dialog or in
    // the gap between the two.
    QPointer<QWidget> first = prompt();
    ASSERT_TRUE(spinUntil([&] { return prompt() != nullptr && prompt() != first.data(); }, std::chrono::seconds(30)));
    // Looked up again, as the earlier pointer belongs to the first prompt.
    error = prompt()->findChild<QWidget*>(QStringLiteral("errorText"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    // Cancel: the file's message, and the next file still opens.
    QTest::keyClick(prompt(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return opening.isReady(); }, std::chrono::seconds(60)));
    waitSettled();
    EXPECT_EQ(state->imageItems().value().size(), 1);
    // The mark for an open password dialog must be cleared by cancelling as well; position 0 is
    // the locked file.
    EXPECT_FALSE(state->isPdfPasswordDialogOpen(state->pdfFileList().at(0).id));
}

TEST_F(PdfWorkspaceTest, PagesAreShownOneByOneAsTheyArriveInPageOrderTheFirstDithered) {
    std::vector<PdfTestPage> pages;
    QList<QSize> expected;
    for (int i = 0; i < 6; ++i) {
        // The widths run from 144 to 504 points in steps of 72, so the list of sizes alone reveals
        // a page that is missing, doubled or out of order.
        const QSizeF points(144 + 72 * i, 72);  // every page of its own width
        pages.push_back({points, [](QPainter& p) { p.fillRect(QRectF(10, 10, 40, 20), Qt::black); }});
        expected << PdfPageRender::sizesOf(points).bitmap;
    }
    const QString doc = writePdf(dir, QStringLiteral("six.pdf"), pages);
    // A snapshot taken when the item list grows: its new length, whether loading was still on, and
    // whether the first page already had a result.
    struct Seen {
        int count;
        bool loading;
        bool firstDithered;
    };
    QList<Seen> seen;
    QObject watching;  // the state outlives this test's locals: the listener goes with them
    state->imageItems().listen(&watching, [&](const QList<PictureContentItem>& items) {
        // Only growth is noted. Notifications that leave the length unchanged would otherwise add
        // entries and break the count of six.
        if (items.size() > (seen.isEmpty() ? 0 : seen.last().count)) {
            seen << Seen{int(items.size()), state->isLoadingValue(), items[0].currentResult() != nullptr};
        }
    });
    open({doc});
    EXPECT_EQ(sizes(), expected);
    ASSERT_EQ(seen.size(), 6);
    for (int i = 0; i < 6; ++i) {
        // If two pages had arrived together, the count would jump, for example from 1 to 3, and
        // there would be fewer than six entries.
        EXPECT_EQ(seen[i].count, i + 1) << "page " << i;  // one page at a time, never all at once
        EXPECT_TRUE(seen[i].firstDithered) << "page " << i;
    }
    // The indicator goes with the first page; the rest arrive while the page can be used.
    EXPECT_FALSE(seen[1].loading);
}

TEST_F(PdfWorkspaceTest, PressingAFileRowAgainWhileItOpensAddsNoPageTwice) {
    std::vector<PdfTestPage> pages;
    QList<QSize> expected;
    for (int i = 0; i < 3; ++i) {
        const QSizeF points(144 + 72 * i, 72);
        pages.push_back({points, nullptr});
        expected << PdfPageRender::sizesOf(points).bitmap;
    }
    const QString doc = writePdf(dir, QStringLiteral("three.pdf"), pages);
    state->addOrGetPdfFile(PdfFile::fromPath(doc));
    const QPointer<PdfState> target(state.get());
    // Two presses in one turn of the event loop, and one more once the first page is shown.
    auto first = PdfStateDy::enterEditModeSafe(target, &window, {0});
    // The first task has not been awaited when the second call is made, so both presses belong to
    // the same opening.
    auto second = PdfStateDy::enterEditModeSafe(target, &window, {0});
    // Waits for the first page and not for the end, so the third press meets a workspace that
    // already holds items.
    ASSERT_TRUE(spinUntil([&] { return !state->isEmpty(); }, std::chrono::seconds(60)));
    auto third = PdfStateDy::enterEditModeSafe(target, &window, {0});
    await(std::move(first));
    await(std::move(second));
    await(std::move(third));
    waitSettled();
    // Three sizes in page order: if any of the extra presses had started an opening of its own,
    // pages would appear twice.
    EXPECT_EQ(sizes(), expected);

    // Once that session has ended, the file opens again after a close.
    state->close();
    await(PdfStateDy::enterEditModeSafe(target, &window, {0}));
    waitSettled();
    EXPECT_EQ(sizes(), expected);
}

TEST_F(PdfWorkspaceTest, ClosingWhilePagesArriveAddsNothingMore) {
    // Twelve pages leave time to close the document in the middle of its arrival.
    const QString doc = write24Up(dir, QStringLiteral("many.pdf"), 12);
    state->addOrGetPdfFile(PdfFile::fromPath(doc));
    int addedAfterClose = 0;
    bool closed = false;
    QObject watching;
    state->imageItems().listen(&watching, [&](const QList<PictureContentItem>& items) {
        // Empty lists are not counted, since closing itself empties the items; only a page that
        // shows up after `closed` is set raises the number.
        addedAfterClose += (closed && !items.isEmpty()) ? 1 : 0;
    });
    auto opening = state->prepareEditSessionForPdfFiles({0}, {});
    ASSERT_TRUE(spinUntil([&] { return !state->isEmpty(); }, std::chrono::seconds(60)));
    // Guards the scenario: had all twelve pages arrived by now, closing would interrupt nothing
    // and the checks below would prove little.
    ASSERT_LT(state->imageItems().value().size(), 12);
    state->close();
    closed = true;
    ASSERT_TRUE(spinUntil([&] { return opening.isReady(); }, std::chrono::seconds(60)));
    await(std::move(opening));
    // What was on its way when the close came is dropped too.
    QTimer pause;
    pause.setSingleShot(true);
    // For 300 milliseconds the event loop keeps running, so deliveries that were already queued
    // get their chance to do harm before the checks.
    pause.start(300);
    ASSERT_TRUE(spinUntil([&] { return !pause.isActive(); }));
    EXPECT_TRUE(state->isEmpty());
    EXPECT_EQ(addedAfterClose, 0);
    EXPECT_FALSE(state->isLoadingValue());
    // The store of decoded pictures must be empty too, not just the visible list; otherwise pages
    // of the closed document would stay in memory.
    EXPECT_EQ(state->decodedPictures()->size(), 0);

    // The file opens again whole.
    open({doc});
    EXPECT_EQ(state->imageItems().value().size(), 12);
}

TEST_F(PdfWorkspaceTest, AFileWithAPageThatCannotBeRenderedAddsNoneOfItsPages) {
    // Its third page is a tenth of a point wide: less than one pixel.
    const QString thin = writeFile(dir, QStringLiteral("thin.pdf"),
                                   handWrittenPdf({"/MediaBox [0 0 144 72]", "/MediaBox [0 0 144 72]",
                                                   "/MediaBox [0 0 0.1 72]", "/MediaBox [0 0 144 72]"}));
    const QString plain = write24Up(dir, QStringLiteral("plain.pdf"), 2);
    // The toast may be gone by the time the other file is in: every toast shown is noted.
    QList<std::pair<QString, QString>> toasts;
    QTimer watch;
    // Looks at the current toast every 10 milliseconds and notes it when it differs from the last
    // one noted, so a toast that stays up is recorded once.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (SmartDialog::currentToast() && (toasts.isEmpty() || toasts.last() != toast())) {
            toasts << toast();
        }
    });
    watch.start(10);
    open({thin, plain});
    // Only the two pages of the plain file count. The thin file's first two pages have a normal
    // size, so they show that one bad page holds back the whole file.
    ASSERT_EQ(state->imageItems().value().size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(state->pdfItemAt(i).pdfFile.path, plain);
    }
    EXPECT_TRUE(toasts.contains(std::make_pair(
        QStringLiteral("error"),
        translateWithArgs(QStringLiteral("Failed to open %s, please try re-importing"), {QStringLiteral("thin.pdf")}))))
        << toasts.size();
}

TEST_F(PdfWorkspaceTest, BatchCropDithersEveryPageFromItsOriginalAndASingleCropDropsTheTemplate) {
    const QString doc = write24Up(dir, QStringLiteral("doc.pdf"), 2);
    open({doc});
    ASSERT_EQ(state->imageItems().value().size(), 2);
    CropResult batch;
    // The identity matrix leaves the colours alone, so the crop rectangle is the part of this
    // template that changes the picture.
    batch.cropTemplate.filterTemplate.combinedColorMatrix = ColorMatrixOption::identity().toList();
    batch.cropTemplate.baseTransformOptions.cropRect = EdgeRect::fromLTRB(0, 0, 0.5, 0.5);
    batch.isApplyingToAll = true;
    await(state->cropBatch(batch));
    waitSettled();
    for (int i = 0; i < 2; ++i) {
        const PDFImageContentItem page = state->pdfItemAt(i);
        ASSERT_TRUE(page.cropTransformTemplate.has_value());
        ASSERT_TRUE(page.item.currentResult());
        // Cropping from an earlier result would make repeated crops add up. The result therefore
        // has to name the page's own picture as its source, and the template on the item must be
        // the one that was used.
        EXPECT_EQ(page.item.currentResult()->image, page.item.image());  // from the original page
        EXPECT_EQ(page.item.currentResult()->cropTemplate, page.cropTransformTemplate);
    }
    // A single crop of page 1: the edited picture, no template.
    const NpFileImage edited = await(NpFileImageExt::fromFileBytes(png(cv::Mat(300, 200, CV_8UC1, cv::Scalar(0)))));
    const std::optional<PictureContentItem> cropped =
        await(state->applyCropAndDitherToItem(edited, 1, state->itemAt(1)));
    ASSERT_TRUE(cropped.has_value());
    // The crop returns a new item and leaves the list alone; the test puts it in place, after
    // which page 1 can be read back.
    state->replaceItemAt(1, *cropped);
    const PDFImageContentItem single = state->pdfItemAt(1);
    EXPECT_FALSE(single.cropTransformTemplate.has_value());
    EXPECT_EQ(single.item.currentResult()->image, edited);
    // The cropped item counts as up to date, so a later pass under the same settings does not
    // replace the edit with the original page.
    EXPECT_FALSE(single.needsRebuild(state->pdfSettings()));
    EXPECT_TRUE(state->pdfItemAt(0).cropTransformTemplate.has_value());
}

TEST_F(PdfWorkspaceTest, LimitAndDroppedPaths) {
    // More candidates than room: the question; confirmed the first ones, declined nothing.
    QList<int> offered;
    const auto limitTo = [&](bool confirm) {
        // `confirm` is copied because it is a parameter of the outer lambda and ends when that
        // returns, while the inner one is called later. `offered` lives in the test and is taken
        // by reference.
        return [&, confirm](QList<int> positions) -> QCoro::Task<QList<int>> {
            offered = positions;
            co_return confirm ? positions.mid(0, 2) : QList<int>{};
        };
    };
    int added = 0;
    const QString a = write24Up(dir, QStringLiteral("A.PDF"), 1);
    const QString txt = writeFile(dir, QStringLiteral("notes.txt"), QByteArray("text"));
    const QString b = write24Up(dir, QStringLiteral("b.pdf"), 1);
    const QString c = write24Up(dir, QStringLiteral("c.pdf"), 1);
    await(state->addPdfFilesByPaths({a, txt, dir.filePath(QStringLiteral("gone.pdf"))}, limitTo(true), [&] { ++added; },
                                    {}));
    waitSettled();
    // One candidate out of three paths: the text file and the missing file were dropped before the
    // question. A.PDF passes, so the extension is matched regardless of case.
    EXPECT_EQ(offered, QList<int>({0}));
    EXPECT_EQ(names(), QStringList({"A.PDF"}));
    EXPECT_EQ(added, 1);
    await(state->addPdfFilesByPaths({a, b, c}, limitTo(false), [&] { ++added; }, {}));
    // Declining returns no positions, so the list stays at one file.
    EXPECT_EQ(state->fileCount(), 1);
    await(state->addPdfFilesByPaths({a, b, c}, limitTo(true), [&] { ++added; }, {}));
    waitSettled();
    // A listed again adds its pages without a second row; only B is newly listed.
    EXPECT_EQ(names(), QStringList({"b.pdf", "A.PDF"}));
    // The second call did not raise the count, as it was declined; the first and the third raised
    // it by one each.
    EXPECT_EQ(added, 2);
    // One page from the first call, then one each from A.PDF and b.pdf. c.pdf was third among the
    // candidates and fell outside the two that were confirmed.
    EXPECT_EQ(state->imageItems().value().size(), 3);

    // The question itself, answered through the dialog.
    auto asking = PdfStateDy::processFileLimit(&window, {0, 1, 2}, 2);
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }));
    // Escape declines the question, which gives an empty list and not the first two positions.
    QTest::keyClick(RootNavigator::instance().top(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return asking.isReady(); }));
    EXPECT_TRUE(await(std::move(asking)).isEmpty());
    // Two files with a limit of two fit exactly, so the positions come back as they were, without
    // a dialog that somebody would have to answer.
    EXPECT_EQ(await(PdfStateDy::processFileLimit(&window, {0, 1}, 2)), QList<int>({0, 1}));
}

TEST(PdfFileNames, RenameRulesAndFileRecords) {
    EXPECT_EQ(PdfStateDy::renameInitialText(QStringLiteral("Label.pdf")), QStringLiteral("Label"));
    EXPECT_EQ(PdfStateDy::renameInitialText(QStringLiteral("Label.PDF")), QStringLiteral("Label"));
    // The typed text is trimmed and gets the extension when it has none. An extension in capitals
    // is kept as typed, and text made of blanks alone gives no name.
    EXPECT_EQ(PdfStateDy::renamedDisplayName(QStringLiteral(" Invoice ")), QStringLiteral("Invoice.pdf"));
    EXPECT_EQ(PdfStateDy::renamedDisplayName(QStringLiteral("a.PDF")), QStringLiteral("a.PDF"));
    EXPECT_EQ(PdfStateDy::renamedDisplayName(QStringLiteral("   ")), std::nullopt);

    PdfFile file;
    file.id = QStringLiteral("i");
    file.path = QStringLiteral("/tmp/x/y.pdf");
    file.addedAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(file.addedAtFormatted(), QStringLiteral("2026-03-04 05:06:07"));
    EXPECT_EQ(file.directoryPath(), QStringLiteral("/tmp/x"));
    file.bookmarkData = QStringLiteral("secret-bookmark");
    const std::string json = file.toJson().dump();
    // The bookmark is set on the record but must not appear anywhere in its JSON text, whatever
    // the key.
    EXPECT_EQ(json.find("secret-bookmark"), std::string::npos);
    // The creation time was never set, so it is written as null instead of being filled from
    // `addedAt`.
    EXPECT_TRUE(file.toJson()["createdAt"].is_null());
}

}  // namespace
}  // namespace qp::test
