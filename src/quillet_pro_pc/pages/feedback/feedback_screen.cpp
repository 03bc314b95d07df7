/*
 * Runs the feedback form: typed text flows through the fields' onChanged callbacks into plain
 * members, and picked pictures go into a list of byte arrays from which the tile strip is rebuilt
 * after each change. Submitting reads those members and not the widgets, checks the two required
 * texts, sends copies, and empties the form only on success. Picking and submitting are coroutines
 * that may outlast the screen, so after a wait they touch it only through a QPointer.
 */
#include "quillet_pro_pc/pages/feedback/feedback_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantList>
#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "data_bridge/device/device_info.h"
#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/image_codecs.h"
#include "norvo_picture/utils/worker.h"
#include "quillet_pro_pc/core/network/network_exception.h"
#include "quillet_pro_pc/gen/assets.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/services/apis/help_services.h"
#include "quillet_pro_pc/utils/data_valid_check.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/form/form_item_container.h"
#include "quillet_pro_pc/widgets/form/form_text_field.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"
#include "quillet_pro_pc/widgets/text_field/text_editing_controller.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/keyboard_focus.h"
#include "ui_kit/focus/focus_node.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

// These stay as source texts and are translated where used, which lets retext() produce them again
// in another language.
const QString kQuestion = QStringLiteral("Questions and Suggestions");
const QString kScreenshots = QStringLiteral("Screenshots of Question");
const QString kContact = QStringLiteral("Email or Phone number");
const QString kOrder = QStringLiteral("Order number");
const QString kFeedbackHint = QStringLiteral("Please input");
const QString kUpload = QStringLiteral("Click to upload");
constexpr QRgb kTileBorder = Palette::kLine;
constexpr QRgb kUploadText = Palette::kTextLight;

// The number comes from kMaxScreenshots, so the hint follows the limit that rebuildTiles() and
// selectImage() apply.
QString screenshotsSubtitle() {
    return QStringLiteral(" (") +
           translateWithArgs(QStringLiteral("Upload a maximum of %s images"),
                             QVariantList{QString::number(FeedbackScreen::kMaxScreenshots)}) +
           QLatin1Char(')');
}

// A RIFF file has its tag in bytes 0 to 3, a size in 4 to 7 and its form type in 8 to 11, hence
// the minimum of 12. A WAV file also starts with RIFF but has WAVE at byte 8, so it fails here.
bool isWebp(const QByteArray& bytes) {
    return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
}

}  // namespace

FeedbackUploadImageItem::FeedbackUploadImageItem(std::optional<QByteArray> bytes, int index,
                                                 std::function<void()> onSelect, std::function<void()> onDelete,
                                                 QWidget* parent)
    : PointerLookWidget(parent), bytes_(std::move(bytes)), index_(index), onSelect_(std::move(onSelect)) {
    setFixedSize(kSize, kSize);
    // No bytes means this is the upload tile: it gets no delete button, and onDelete goes unused.
    if (!bytes_) {
        return;
    }
    // Bytes that Qt can't read leave a null image; the tile still exists and can be deleted, and
    // paintEvent() fills it with grey.
    picture_ = QImage::fromData(*bytes_);
    AppButtonLightIconOptions look;
    look.iconSize = 16;
    look.padding = QMargins(0, 0, 0, 0);
    look.tooltip = translate(QStringLiteral("Delete"));
    delete_ = AppButton::lightIconButton(Assets::clearInput().hqImage(16, 16), std::move(onDelete), look, this);
    delete_->setObjectName(QStringLiteral("deleteScreenshot"));
    AccessibleDescriptor::of(delete_).name([] { return translate(QStringLiteral("Delete")); });
    // The button is 16 wide and starts 20 before the right edge, which leaves the same gap of 4
    // there as at the top.
    delete_->setGeometry(kSize - 20, 4, 16, 16);
}

// The index counts from zero and the spoken number from one, so index 0 is read as picture 1.
QString FeedbackUploadImageItem::defaultAccessibleName() const {
    return bytes_ ? translate(kScreenshots) + QLatin1Char(' ') + QString::number(index_ + 1) : translate(kUpload);
}

void FeedbackUploadImageItem::onTapCompleted() {
    if (onSelect_) {
        // The local copy keeps the callable alive while it runs, even if the call leads to the end
        // of this tile and its member.
        auto select = onSelect_;
        select();
    }
}

void FeedbackUploadImageItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The half-pixel inset puts the 1 wide border pen on whole pixels; on the bare rectangle it
    // would straddle two and look blurred.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, 4, 4);
    if (bytes_) {
        // Save and restore confine the clip to the picture, so the focus ring below can still use
        // the full rectangle.
        painter.save();
        painter.setClipPath(outline);
        if (!picture_.isNull()) {
            // Cover: the picture fills the tile, cut at its longer side.
            const QSizeF cover = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            // Centring splits the overhang evenly: in a square box of side s, a 200 by 100 picture
            // is scaled to 2s by s and loses s/2 on the left and on the right.
            const QRectF target(box.center() - QPointF(cover.width() / 2, cover.height() / 2), cover);
            painter.drawImage(target, picture_);
        } else {
            painter.fillRect(box, QColor(0xF5, 0xF5, 0xF5));
        }
        painter.restore();
    } else {
        painter.setPen(QPen(QColor::fromRgba(kTileBorder), 1));
        painter.setBrush(Qt::white);
        painter.drawPath(outline);
        const QPixmap icon = MaterialIcon::pixmap(QStringLiteral("file_upload"), 24, QColor::fromRgba(kUploadText));
        painter.drawPixmap(QPointF((kSize - 24) / 2.0, kSize / 2.0 - 28), icon);
        QFont font = painter.font();
        font.setPixelSize(12);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(kUploadText));
        painter.drawText(QRectF(4, kSize / 2.0 + 2, kSize - 8, 20), Qt::AlignCenter, translate(kUpload));
    }
    // Painted after the content so that it darkens both kinds of tile: black at 24/255, about 9%,
    // when pressed, and at 12/255, about 5%, for other looks that aren't normal.
    if (look() != ButtonLook::normal) {
        painter.fillPath(outline, QColor(0, 0, 0, look() == ButtonLook::pressed ? 0x18 : 0x0C));
    }
    if (showsFocusRing(this)) {
        paintFocusRing(painter, QRectF(rect()), 4);
    }
}

FeedbackScreen::FeedbackScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FeedbackScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
    scroll->setFrameShape(QFrame::NoFrame);
    // The body takes the width of the viewport, so rows fit themselves to it and the horizontal
    // bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    column->setAlignment(Qt::AlignTop);

    // 1. The question, with its counter at the lower right.
    FormTextFieldConfig& questionConfig = questionConfig_;
    // The config is a member because retext() changes its hint and applies it again, callback
    // included.
    questionConfig.hintText = translate(kFeedbackHint);
    questionConfig.maxLines = 8;
    questionConfig.maxLength = kMaxQuestionLength;
    questionConfig.onChanged = [this](const QString& text) {
        question_ = text;
        refreshCounter();
    };
    auto* questionBox = new QWidget;
    auto* questionColumn = new QVBoxLayout(questionBox);
    questionColumn->setContentsMargins(0, 0, 0, 0);
    questionColumn->setSpacing(4);
    questionField_ = new FormTextField(questionConfig, questionBox);
    questionColumn->addWidget(questionField_);
    counter_ = new QLabel(questionBox);
    counter_->setObjectName(QStringLiteral("questionCounter"));
    questionColumn->addWidget(counter_, 0, Qt::AlignRight);
    questionRow_ = FormItemContainer::feedback(translate(kQuestion), questionBox, true, std::nullopt, body);
    column->addWidget(questionRow_);

    // 2. The screenshots.
    auto* strip = new QScrollArea;
    strip->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    strip->setFixedHeight(FeedbackUploadImageItem::kSize + 2);
    tileStrip_ = new QWidget;
    tileLayout_ = new QHBoxLayout(tileStrip_);
    tileLayout_->setContentsMargins(0, 0, 0, 0);
    tileLayout_->setSpacing(12);
    strip->setWidget(tileStrip_);
    screenshotRow_ = FormItemContainer::feedback(translate(kScreenshots), strip, false, screenshotsSubtitle(), body);
    column->addWidget(screenshotRow_);

    // 3. The contact.
    FormTextFieldConfig& contactConfig = contactConfig_;
    contactConfig.hintText = translate(kFeedbackHint);
    contactConfig.height = 44;
    contactConfig.onChanged = [this](const QString& text) { contact_ = text; };
    contactField_ = new FormTextField(contactConfig);
    contactRow_ = FormItemContainer::feedback(translate(kContact), contactField_, true, std::nullopt, body);
    column->addWidget(contactRow_);

    // 4. The order number.
    FormTextFieldConfig& orderConfig = orderConfig_;
    // The copy brings the contact's hint and height but also its callback, which must be replaced,
    // or a typed order number would overwrite contact_.
    orderConfig = contactConfig;
    orderConfig.onChanged = [this](const QString& text) { orderNumber_ = text; };
    orderField_ = new FormTextField(orderConfig);
    orderRow_ = FormItemContainer::feedback(translate(kOrder), orderField_, false, std::nullopt, body);
    column->addWidget(orderRow_);

    // 5. Submit: always enabled; the checks run on click.
    QPointer<FeedbackScreen> self(this);
    // The click handler holds a QPointer, which turns null when the screen is destroyed, so a late
    // click does nothing.
    submit_ = AppButton::primary(
        [self] {
            if (self) {
                self->onSubmit();
            }
        },
        translate(QStringLiteral("Submit")));
    submit_->setObjectName(QStringLiteral("submitFeedback"));
    column->addWidget(submit_);
    scroll->setWidget(body);

    // These two come last because they use the counter label and the tile strip made above.
    refreshCounter();
    rebuildTiles();
}

QList<FeedbackUploadImageItem*> FeedbackScreen::tiles() const {
    return tileStrip_->findChildren<FeedbackUploadImageItem*>(QString(), Qt::FindDirectChildrenOnly);
}

void FeedbackScreen::refreshCounter() {
    // QString::size() counts UTF-16 units, so "Hi" counts 2, and so does a single emoji outside
    // the basic plane.
    counter_->setText(QString::number(question_.size()) + QStringLiteral("/") + QString::number(kMaxQuestionLength));
}

void FeedbackScreen::rebuildTiles() {
    // Read before the old tiles are hidden, since hiding a focused widget moves the focus away.
    // The ancestor test also covers a delete button inside a tile.
    QWidget* focused = focusWidget();
    const bool tileHadFocus = focused && tileStrip_->isAncestorOf(focused);
    // takeAt() hands the layout item to the caller, so it is deleted here, while its widget needs
    // its own removal; the stretch has no widget. Deletion of a tile is deferred because this can
    // run inside the click of that tile's own delete button.
    while (QLayoutItem* item = tileLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QPointer<FeedbackScreen> self(this);
    // Each tile captures its position by value, so the strip must be rebuilt whenever the list
    // changes: after removing 0 of three pictures, the former 1 and 2 have to answer as 0 and 1.
    for (int i = 0; i < screenshots_.size(); ++i) {
        auto* tile = new FeedbackUploadImageItem(
            screenshots_[i], i,
            [self, i] {
                if (self) {
                    self->selectImage(i);
                }
            },
            [self, i] {
                if (self) {
                    self->removeScreenshot(i);
                }
            },
            tileStrip_);
        tileLayout_->addWidget(tile);
    }
    // At the limit there is no upload tile. Its nullopt tells selectImage() to append and not
    // replace.
    if (screenshots_.size() < kMaxScreenshots) {
        auto* upload = new FeedbackUploadImageItem(
            std::nullopt, int(screenshots_.size()),
            [self] {
                if (self) {
                    self->selectImage(std::nullopt);
                }
            },
            {}, tileStrip_);
        upload->setObjectName(QStringLiteral("uploadTile"));
        tileLayout_->addWidget(upload);
    }
    tileLayout_->addStretch(1);
    if (tileHadFocus) {
        // Hidden tiles awaiting deletion are still children of the strip, but children are listed
        // in order of creation, so the last one is from this rebuild.
        if (auto list = tiles(); !list.isEmpty()) {
            list.last()->setFocus(Qt::OtherFocusReason);
        }
    }
}

void FeedbackScreen::removeScreenshot(int index) {
    if (index < 0 || index >= screenshots_.size()) {
        return;
    }
    screenshots_.removeAt(index);
    rebuildTiles();
}

// Encodes the picture again and keeps the result only if it is smaller; each failure path returns
// the picked bytes. It runs on a worker thread, so it must not touch widgets. WebP skips this
// because types other than JPEG are written as PNG.
QByteArray FeedbackScreen::compressImage(const NpFileImage& picked) {
    const QByteArray& original = picked.fileBytes;
    if (original.isEmpty() || isWebp(original)) {
        return original;
    }
    try {
        const cv::Mat decoded = CvImageUtils::imdecodeChecked(original, cv::IMREAD_UNCHANGED);
        const bool jpeg = picked.type == NpFileImageType::jpeg || picked.type == NpFileImageType::jpg;
        std::vector<uchar> encoded;
        // Level 9 is PNG's strongest and slowest compression and loses no pixels; for JPEG no
        // quality is set.
        const std::vector<int> params = jpeg ? std::vector<int>{} : std::vector<int>{cv::IMWRITE_PNG_COMPRESSION, 9};
        if (!ImageCodecs::encode(jpeg ? ".jpg" : ".png", decoded, encoded, params)) {
            return original;
        }
        // A picked file of 300 KB that encodes to 340 KB, or to exactly 300 KB, is kept as it was.
        // The constructor copies the bytes, which it must, as the vector ends with this block.
        if (qsizetype(encoded.size()) < original.size()) {
            return QByteArray(reinterpret_cast<const char*>(encoded.data()), qsizetype(encoded.size()));
        }
    } catch (const std::exception&) {
        // Not decodable: sent as picked.
    }
    return original;
}

// With an index it replaces that screenshot, without one it appends. The QPointer is taken before
// the first wait, while the screen surely exists.
QCoro::Task<void> FeedbackScreen::selectImage(std::optional<int> replaceIndex) {
    QPointer<FeedbackScreen> self(this);
    ImagePickerConfig config;
    config.maxSize = QSize(kScreenshotMaxSide, kScreenshotMaxSide);
    // The picker leaves its loading overlay up, so it also covers the compression; the dismissal
    // further down ends it.
    config.dismissLoadingWhenDone = false;
    auto picking = PcImagePickerUtil::pickSingleImage(this, config);
    const auto picked = co_await std::move(picking);
    if (!picked) {
        co_return;  // cancelled: no overlay is up
    }
    QByteArray bytes;
    try {
        // The picture is copied into the closure, so the worker shares no local variable with this
        // coroutine.
        auto compressing = runOnWorker([image = picked->first] { return compressImage(image); });
        bytes = co_await std::move(compressing);
    } catch (const std::exception&) {
        bytes = picked->first.fileBytes;
    }
    // Dismissed before the screen is tested, otherwise closing the screen during the wait would
    // leave the overlay up.
    co_await KWSmartDialogUtils::dismissLoading();
    if (!self) {
        co_return;
    }
    // The list may have changed during the waits, so the index is tested again. If position 2 was
    // to be replaced but only two pictures remain, the new one is appended; with no valid index
    // and a full list it is dropped.
    if (replaceIndex && *replaceIndex >= 0 && *replaceIndex < screenshots_.size()) {
        screenshots_[*replaceIndex] = bytes;
    } else if (screenshots_.size() < kMaxScreenshots) {
        screenshots_.append(bytes);
    }
    rebuildTiles();
}

// Members and field controllers are both emptied, so the result doesn't depend on whether clearing
// a controller raises onChanged.
void FeedbackScreen::clearForm() {
    question_.clear();
    contact_.clear();
    orderNumber_.clear();
    screenshots_.clear();
    for (FormTextField* field : {questionField_, contactField_, orderField_}) {
        field->controller()->clear();
    }
    refreshCounter();
    rebuildTiles();
}

QCoro::Task<void> FeedbackScreen::onSubmit() {
    if (submitting_) {
        co_return;
    }
    if (!DataValidCheck::isNotEmpty(question_)) {
        AppToast::warning(translate(QStringLiteral("Please input questions or suggestions")));
        co_return;
    }
    if (!DataValidCheck::isNotEmpty(contact_)) {
        AppToast::warning(translate(QStringLiteral("Please input email or phone number")));
        co_return;
    }
    QPointer<FeedbackScreen> self(this);
    // Set after the checks, so their early returns leave it false, and before the first wait, so a
    // second click finds it true.
    submitting_ = true;
    (void)KWSmartDialogUtils::showLoading();
    // The texts go as typed; the form may change only after the answer.
    const QString contact = contact_;
    const QString question = question_;
    const QString order = orderNumber_;
    const std::vector<QByteArray> images(screenshots_.begin(), screenshots_.end());
    try {
        // Inside the try, so a failure to read the system version also ends in a toast and reaches
        // the clean-up below.
        const QString systemVersion = co_await DevicePackageInfo::devicePackageInfo().systemVersion();
        FeedbackService service;
        auto sending = service.recordFeedBack(contact, question, images, order, systemVersion);
        const ApiResponse<Json> answer = co_await std::move(sending);
        if (answer.success) {
            // A failed send keeps the typed text and the pictures for another attempt. The toast
            // doesn't need the screen and is shown even if it has closed.
            if (self) {
                self->clearForm();
            }
            AppToast::success(answer.msg && !answer.msg->isEmpty() ? *answer.msg
                                                                   : translate(QStringLiteral("Save Successful")));
        } else {
            AppToast::error(answer.msg && !answer.msg->isEmpty() ? *answer.msg
                                                                 : translate(QStringLiteral("Save Failed")));
        }
    } catch (const NetworkException& e) {
        // The details are preferred, with the message as fallback when they are absent or empty;
        // other exceptions get the general text below.
        AppToast::error(e.details() && !e.details()->isEmpty() ? *e.details() : e.message());
    } catch (const std::exception&) {
        AppToast::error(translate(QStringLiteral("Data Error")));
    }
    // Placed after the handlers because C++ forbids co_await inside a catch block; one dismissal
    // thus serves success and failure alike.
    co_await KWSmartDialogUtils::dismissLoading();
    if (self) {
        self->submitting_ = false;
    }
}

void FeedbackScreen::retext() {
    questionRow_->setTitle(translate(kQuestion));
    screenshotRow_->setTitle(translate(kScreenshots));
    contactRow_->setTitle(translate(kContact));
    orderRow_->setTitle(translate(kOrder));
    // Reading the config, changing its text and writing it back keeps the button's other settings.
    AppButton::Config look = submit_->config();
    look.text = translate(QStringLiteral("Submit"));
    submit_->setConfig(look);
    if (QLabel* subtitle = screenshotRow_->subTitleLabel()) {
        subtitle->setText(screenshotsSubtitle());
    }
    // The stored configs still hold their onChanged callbacks, so applying them again keeps the
    // fields tied to the members.
    for (auto [field, config] : {std::pair{questionField_, &questionConfig_}, std::pair{contactField_, &contactConfig_},
                                 std::pair{orderField_, &orderConfig_}}) {
        config->hintText = translate(kFeedbackHint);
        field->setConfig(*config);
    }
    // A tile's delete tooltip is translated once, in its constructor, so only new tiles show the
    // new language.
    rebuildTiles();
}

void FeedbackScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retext();
    }
    QWidget::changeEvent(event);
}

}  // namespace qp
