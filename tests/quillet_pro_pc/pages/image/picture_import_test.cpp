// Pictures dropped on or picked for the picture workspace: the limit of 30 with its question,
// unusable files, and pictures that cannot be decoded.
#include "quillet_pro_pc/pages/image/picture_import.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "quillet_pro_pc/widgets/widget_test_support.h"
#include "ui_kit/overlay/smart_dialog.h"

namespace qp::test {
namespace {

// Fixture that gives each test its own temporary folder and a picture session created from
// pictureConfig(). Tests hand files to PictureImport, then read the outcome from the session's
// item list, the current toast or the top dialog route.
class PictureImportTest : public HostWindowTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        state = PictureSessionManager::instance().create(pictureConfig());
    }
    // Disposal is awaited before the singleton is reset, so the manager is not replaced while its
    // sessions are still closing, and the next test starts with a new one.
    void TearDown() override {
        await(PictureSessionManager::instance().dispose());
        PictureSessionManager::resetInstance();
    }
    // The index sets both the file name and the red channel, so reusing an index within a test
    // overwrites the earlier file. The modulo keeps red within 0 to 255: index 4 gives 160, index
    // 7 would give 280 % 256 = 24.
    QString pictureFile(int index, QSize size = QSize(60, 40)) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(index * 40 % 256, 90, 200));
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(index));
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // The QFile closes when it goes out of scope, so the bytes are flushed before the caller uses
    // the path.
    QString otherFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Items that take room (never dithered here).
    void fill(int count) {
        for (int i = 0; i < count; ++i) {
            state->appendItem(PictureContentItem::fastItem(nullptr, nullptr, NpFileImage{{}, 8, 8}, state->settings()));
        }
    }
    // Null means either no route or no such button on the top one, which lets tests poll this
    // until the dialog appears.
    AppButton* dialogButton(const char* name) {
        settle();
        DialogRoute* route = RootNavigator::instance().top();
        return route ? route->findChild<AppButton*>(name) : nullptr;
    }
    // Empty also when a toast of another type is showing, so an empty result only rules out a
    // warning toast.
    QString warning() const {
        auto* toast = dynamic_cast<AppWarningToastContext*>(SmartDialog::currentToast());
        return toast ? toast->message() : QString();
    }
    bool settled() const {
        return !state->isLoadingValue() && ImageContentItemListExt::isProcessFinish(state->imageItems().value());
    }

    // Declared before the session pointer, so it is destroyed after it; the folder is deleted on
    // destruction.
    QTemporaryDir dir;
    std::shared_ptr<PictureImageState> state;
};

TEST_F(PictureImportTest, DroppedPicturesAreAddedInOrderUndecodableOnesSkipped) {
    QList<DropItem> dropped{{pictureFile(0)},
                            {otherFile("notes.txt", "x")},
                            {otherFile("broken.jpg", "no picture")},
                            {pictureFile(1, QSize(30, 90))}};
    auto dropping = PictureImport::dragSource(state.get(), &window_, dropped);
    finish(dropping);
    // The finished drop alone is not taken as proof of decoding; the test also waits until loading
    // has ended and two items remain of the four dropped. Their different sizes then prove the
    // order.
    ASSERT_TRUE(
        spinUntil([this] { return state->imageItems().value().size() == 2 && settled(); }, std::chrono::seconds(20)));
    EXPECT_EQ(state->imageItems().value()[0].image().size(), QSizeF(60, 40));
    EXPECT_EQ(state->imageItems().value()[1].image().size(), QSizeF(30, 90));
    EXPECT_TRUE(warning().isEmpty());
}

TEST_F(PictureImportTest, OnlyUnsupportedFilesOrAFullWorkspaceWarn) {
    auto pdf = PictureImport::dragSource(state.get(), &window_, {{otherFile("label.pdf", "%PDF-1.4")}});
    finish(pdf);
    EXPECT_EQ(warning(), translate(QStringLiteral("Please import a supported image format.")));
    EXPECT_TRUE(state->isEmpty());

    fill(30);
    SmartDialog::dismissToast();
    auto full = PictureImport::dragSource(state.get(), &window_, {{pictureFile(0)}});
    finish(full);
    EXPECT_EQ(warning(), translate(QStringLiteral("已经最大张数")));
    // Both full-workspace checks expect the same text, so a toast left from the drop would let the
    // pick check pass wrongly.
    SmartDialog::dismissToast();
    auto pick = PictureImport::pickSource(state.get(), &window_);
    finish(pick);
    EXPECT_EQ(warning(), translate(QStringLiteral("已经最大张数")));
    EXPECT_EQ(state->imageItems().value().size(), 30);
}

TEST_F(PictureImportTest, MorePicturesThanRoomAskFirst) {
    fill(28);
    QList<DropItem> five;
    for (int i = 0; i < 5; ++i) five << DropItem{pictureFile(i)};

    auto declined = PictureImport::dragSource(state.get(), &window_, five);
    // The import waits for an answer, so the test polls for the button here and calls finish only
    // after the click.
    ASSERT_TRUE(spinUntil([this] { return dialogButton("cancelButton") != nullptr; }));
    const auto messages = RootNavigator::instance().top()->findChildren<MessageText*>();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(
        messages.first()->text(),
        translateWithArgs(QStringLiteral("每次最多可导入%s张图片，超出部分将不会被添加哦？"), {QStringLiteral("30")}));
    click(dialogButton("cancelButton"));
    finish(declined);
    // Declining adds nothing, not even the two pictures that would have fitted.
    EXPECT_EQ(state->imageItems().value().size(), 28);

    auto confirmed = PictureImport::dragSource(state.get(), &window_, five);
    ASSERT_TRUE(spinUntil([this] { return dialogButton("confirmButton") != nullptr; }));
    click(dialogButton("confirmButton"));
    finish(confirmed);
    // Confirming fills the room left: 28 + 2 = 30, and the other three of the five are dropped.
    // Index 28 is the first new item, told apart from the 8 by 8 fillers by its size.
    ASSERT_TRUE(spinUntil([this] { return state->imageItems().value().size() == 30; }, std::chrono::seconds(20)));
    EXPECT_EQ(state->imageItems().value()[28].image().size(), QSizeF(60, 40));
    EXPECT_EQ(state->hasCount(), 0);
}

}  // namespace
}  // namespace qp::test
