// The Feedback page with real picture files and a loopback server: the screenshot tiles, the
// question's limit and counter, the checks before sending, what the server receives, and the form
// after success and failure.
#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>

#include "quillet_pro_pc/pages/feedback/feedback_screen.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "shell_pages_fixture.h"

namespace qp::test {
namespace {

// Drives a live feedback form with simulated clicks and keys, then checks both its widgets and the
// requests the fixture's server recorded. Four one-colour pictures are written to disk first, and
// a replaced file chooser hands them out one at a time, so a screenshot can be recognised later by
// the colour of one pixel. A sending test picks pictures, types text, routes an answer for this
// path, then submits and waits for the loading overlay to go. The route must be in place before
// the submit, because the request runs while the helper spins the event loop.
const QString kFeedbackPath = QStringLiteral("/api/printer/feedBack/recordFeedBack");

// A quality of -1 means the format's default. For PNG the number steers compression, not loss, so
// 100 gives the largest file with the same pixels.
QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// The fixed seed gives the same picture on every run, and random pixels compress badly, which
// keeps the size differences between encodings large.
QImage noise(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The OR fills the alpha byte, since RGB32 pixels are expected in the form 0xFFRRGGBB.
            image.setPixel(x, y, random.generate() | 0xFF000000u);
        }
    }
    return image;
}

class FeedbackTest : public ShellPagesFixture {
  protected:
    void SetUp() override {
        ShellPagesFixture::SetUp();
        // Each name serves as file name, as QColor name and later as the argument of looksLike.
        // The order matters: pictures[1] is green and pictures[3] is orange.
        const QStringList colours{"red", "green", "blue", "orange"};
        for (const QString& colour : colours) {
            QImage image(QSize(2400, 1200), QImage::Format_RGB32);
            image.fill(QColor(colour));
            const QString path = dir.filePath(colour + QStringLiteral(".jpg"));
            // A failure here leaves SetUp with page still null. The test body is then skipped but
            // TearDown runs, where deleting null does nothing.
            ASSERT_TRUE(image.save(path));
            pictures.append(path);
        }
        // An empty queue plays the part of a cancelled dialog. Otherwise one path is used up per
        // opening, so a second opening without a refill counts as cancelled.
        ImagePickerHandler::setFileChooser([this](bool) -> QCoro::Task<QStringList> {
            co_return next.isEmpty() ? QStringList() : QStringList{next.takeFirst()};
        });
        page = new FeedbackScreen(&window_);
        page->resize(700, 900);
        page->show();
    }
    // The page is deleted before the base tears down, which also takes it out of its parent
    // window. The chooser captured this fixture, so it is cleared before the fixture goes away.
    void TearDown() override {
        delete page;
        ImagePickerHandler::setFileChooser({});
        ShellPagesFixture::TearDown();
    }

    // Without an index the picture is added; with one it takes that screenshot's place. The queue
    // is overwritten, so leftovers of an earlier pick cannot leak in.
    void pick(std::optional<int> replace, const QString& path) {
        next = {path};
        awaitSafe(page->selectImage(replace));
        settle();
    }
    // The colour of a screenshot, as one of the picked ones (JPEG moves the values a little).
    static bool looksLike(const QByteArray& bytes, const char* name) {
        const QColor seen = QImage::fromData(bytes).pixelColor(5, 5);
        const QColor wanted(QString::fromLatin1(name));
        // The three channel differences are summed, and up to 12 passes. Orange (255,165,0)
        // against green (0,128,0) gives 255 + 37 + 0 = 292, far outside it.
        return std::abs(seen.red() - wanted.red()) + std::abs(seen.green() - wanted.green()) +
                   std::abs(seen.blue() - wanted.blue()) <=
               12;
    }
    // Keys go to the inner editor, so the length limit and change handling run as they would for a
    // user. The text is added to what the field already holds.
    void type(FormTextField* field, const QString& text) { QTest::keyClicks(field->field()->editor(), text); }
    // The wait ends at once if no overlay is up, so it relies on the click having raised it. A
    // timeout leaves this helper but not the calling test.
    void submit() {
        click(page->submitButton());
        ASSERT_TRUE(spinUntil([] { return !SmartDialog::isLoadingShown(); }, std::chrono::seconds(20)));
        settle();
    }

    QStringList pictures;
    QStringList next;
    FeedbackScreen* page = nullptr;
};

TEST_F(FeedbackTest, TilesAddReplaceAndRemoveScreenshotsInTheirPlaces) {
    ASSERT_EQ(page->tiles().size(), 1);
    EXPECT_TRUE(page->tiles()[0]->isUploadTile());
    next = {};
    awaitSafe(page->selectImage(std::nullopt));  // cancelled: nothing added, no overlay left
    EXPECT_FALSE(SmartDialog::isLoadingShown());
    for (int i = 0; i < 3; ++i) {
        pick(std::nullopt, pictures[i]);
    }
    EXPECT_FALSE(SmartDialog::isLoadingShown());
    ASSERT_EQ(page->screenshots().size(), 3);
    // Three picture tiles remain; the upload tile counted at the start has given up its place.
    EXPECT_EQ(page->tiles().size(), 3);  // no upload tile with three screenshots
    const QImage first = QImage::fromData(page->screenshots()[0]);
    // The longer side sets the scale: 1080 / 2400 = 0.45, and 1200 × 0.45 = 540.
    EXPECT_EQ(first.size(), QSize(1080, 540));  // 2400 × 1200 into 1080 × 1080
    EXPECT_TRUE(looksLike(page->screenshots()[1], "green"));

    // Index 1 held green. The count must stay at 3 and blue must stay at index 2, which tells a
    // replacement from a removal plus an append.
    pick(1, pictures[3]);
    ASSERT_EQ(page->screenshots().size(), 3);
    EXPECT_TRUE(looksLike(page->screenshots()[1], "orange"));
    EXPECT_TRUE(looksLike(page->screenshots()[2], "blue"));

    // From the keyboard: the delete button of the first tile.
    AppButton* remove = page->tiles()[0]->deleteButton();
    ASSERT_NE(remove, nullptr);
    remove->setFocus(Qt::TabFocusReason);
    QTest::keyClick(remove, Qt::Key_Space);
    settle();
    ASSERT_EQ(page->screenshots().size(), 2);
    // Red was at index 0, so orange moves down from 1 to 0. Two pictures plus the returned upload
    // tile make three tiles again.
    EXPECT_TRUE(looksLike(page->screenshots()[0], "orange"));
    ASSERT_EQ(page->tiles().size(), 3);
    EXPECT_TRUE(page->tiles().last()->isUploadTile());
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(page->tiles().last());
    ASSERT_NE(named, nullptr);
    EXPECT_FALSE(named->text(QAccessible::Name).isEmpty());
}

TEST_F(FeedbackTest, CompressionKeepsTheSmallerBytes) {
    const QImage busy = noise(QSize(64, 64));
    const QByteArray loosePng = encoded(busy, "PNG", 100);  // stored without compression
    // Quality 1 throws away nearly all detail, so encoding the decoded picture at a better quality
    // yields more bytes.
    const QByteArray roughJpeg = encoded(busy, "JPEG", 1);
    const QByteArray jpeg = encoded(busy, "JPEG", 100);
    struct Case {
        const char* name;
        QByteArray bytes;
        NpFileImageType type;
        bool smaller;
    };
    const std::vector<Case> cases{
        {"loose PNG", loosePng, NpFileImageType::png, true},
        {"roughest JPEG (re-encoding is larger)", roughJpeg, NpFileImageType::jpg, false},
        {"best-quality JPEG", jpeg, NpFileImageType::jpeg, true},
        {"not a picture", QByteArray("no picture at all"), NpFileImageType::png, false},
    };
    for (const Case& c : cases) {
        NpFileImage image;
        image.fileBytes = c.bytes;
        image.type = c.type;
        const QByteArray result = FeedbackScreen::compressImage(image);
        // A smaller result must still decode to the same width and height. In the other cases the
        // input has to come back byte for byte, including bytes that are no picture although the
        // type says png.
        if (c.smaller) {
            EXPECT_LT(result.size(), c.bytes.size()) << c.name;
            EXPECT_EQ(QImage::fromData(result).size(), QImage::fromData(c.bytes).size()) << c.name;
        } else {
            EXPECT_EQ(result, c.bytes) << c.name;
        }
    }
}

TEST_F(FeedbackTest, TheQuestionStopsAt500AndBlankEntriesAreRefused) {
    // Of the 510 keys the last ten must have no effect.
    type(page->questionField(), QString(510, QLatin1Char('q')));
    EXPECT_EQ(page->question().size(), 500);
    EXPECT_EQ(page->counterLabel()->text(), QStringLiteral("500/500"));

    // The field is full at this point, so without clearing it the three spaces would be dropped by
    // the limit.
    page->questionField()->controller()->clear();
    settle();
    type(page->questionField(), QStringLiteral("   "));
    // The contact is valid here, so the warning can come from nothing but the blank question.
    type(page->contactField(), QStringLiteral("me@example.com"));
    click(page->submitButton());
    EXPECT_EQ(toast(), (std::pair<QString, QString>{"warning", "Please input questions or suggestions"}));
    page->contactField()->controller()->clear();
    // The earlier spaces are still in the question, but with letters beside them it is no longer
    // blank and the check moves on to the contact.
    type(page->questionField(), QStringLiteral("It jams"));
    type(page->contactField(), QStringLiteral("  "));
    click(page->submitButton());
    EXPECT_EQ(toast(), (std::pair<QString, QString>{"warning", "Please input email or phone number"}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(SmartDialog::isLoadingShown());
}

TEST_F(FeedbackTest, TheServerReceivesTheFormAndSuccessClearsIt) {
    pick(std::nullopt, pictures[0]);
    pick(std::nullopt, pictures[1]);
    type(page->questionField(), QStringLiteral(" Labels skip "));
    type(page->contactField(), QStringLiteral("me@example.com"));
    type(page->orderField(), QStringLiteral("A-1"));
    server.route("POST", kFeedbackPath, HttpTestResponse::json(R"({"code":200,"data":null})"));
    submit();
    ASSERT_EQ(server.requests().size(), 1u);
    const RecordedRequest& sent = server.requests()[0];
    std::vector<QByteArray> names;
    for (const MultipartPart& part : sent.parts) {
        names.push_back(part.name);
    }
    // The exact order is compared because the checks below address parts by index. Both pictures
    // share one field name, at 6 and 7.
    EXPECT_EQ(names, (std::vector<QByteArray>{"content", "contactWay", "phoneModel", "systemVersion", "orderNum",
                                              "uuid", "feedBackFiles", "feedBackFiles"}));
    EXPECT_EQ(sent.parts[0].data, QByteArray(" Labels skip "));  // as typed
    EXPECT_EQ(sent.parts[1].data, QByteArray("me@example.com"));
    EXPECT_EQ(sent.parts[3].data, QByteArray("12.5.0"));
    EXPECT_EQ(sent.parts[4].data, QByteArray("A-1"));
    // Names are numbered from 0 and end in png, although the picked files were jpg.
    EXPECT_EQ(sent.parts[6].filename, QByteArray("feedback_image_0.png"));
    EXPECT_EQ(sent.parts[7].filename, QByteArray("feedback_image_1.png"));
    EXPECT_EQ(QImage::fromData(sent.parts[7].data).size(), QSize(1080, 540));
    EXPECT_EQ(toast(), (std::pair<QString, QString>{"success", "Save Successful"}));
    // The page's values and the visible field are checked separately, since clearing one does not
    // prove the other was cleared.
    EXPECT_TRUE(page->question().isEmpty());
    EXPECT_TRUE(page->contact().isEmpty());
    EXPECT_TRUE(page->orderNumber().isEmpty());
    EXPECT_TRUE(page->screenshots().isEmpty());
    EXPECT_TRUE(page->questionField()->text().isEmpty());
    EXPECT_EQ(page->counterLabel()->text(), QStringLiteral("0/500"));
    EXPECT_EQ(page->tiles().size(), 1);
}

TEST_F(FeedbackTest, FailuresShowTheirMessageAndKeepTheForm) {
    pick(std::nullopt, pictures[0]);
    type(page->questionField(), QStringLiteral("It jams"));
    type(page->contactField(), QStringLiteral("+1 555"));
    struct Case {
        const char* name;
        HttpTestResponse answer;
        std::pair<QString, QString> toast;
    };
    // The refusals come first because the form is filled once, before the loop. The success clears
    // it, so it has to be the last case.
    const std::vector<Case> cases{
        {"refused with a message",
         HttpTestResponse::json(R"({"code":500,"msg":"Too many requests"})"),
         {"error", "Too many requests"}},
        {"refused without one", HttpTestResponse::json(R"({"code":500})"), {"error", "Save Failed"}},
        {"success with a message", HttpTestResponse::json(R"({"code":200,"msg":"Thanks"})"), {"success", "Thanks"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("POST", kFeedbackPath, c.answer);
        submit();
        EXPECT_EQ(toast(), c.toast);
        if (c.toast.first == "error") {
            EXPECT_EQ(page->question(), QStringLiteral("It jams"));
            EXPECT_EQ(page->contactField()->text(), QStringLiteral("+1 555"));
            EXPECT_EQ(page->screenshots().size(), 1);
        }
    }
    // A gateway failure: the network failure's text, the form kept, the overlay gone.
    type(page->questionField(), QStringLiteral("Again"));
    type(page->contactField(), QStringLiteral("+1 555"));
    // The body is HTML instead of JSON, so there is no msg to show. The test asks for some error
    // text without fixing its wording.
    server.route("POST", kFeedbackPath, HttpTestResponse::text("<html>bad gateway</html>", 502));
    submit();
    EXPECT_EQ(toast().first, QStringLiteral("error"));
    EXPECT_FALSE(toast().second.isEmpty());
    EXPECT_EQ(page->question(), QStringLiteral("Again"));
}

}  // namespace
}  // namespace qp::test
