#include "quillet_pro_pc/pages/image/pdf_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/image/pdf_history.h"
#include "quillet_pro_pc/pages/image/pdf_list_section.h"
#include "quillet_pro_pc/pages/image/pdf_operation_widget.h"
#include "quillet_pro_pc/pages/image/pdf_start_sections.h"
#include "quillet_pro_pc/pages/image/pdf_state_dy.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "ui_kit/accessibility/accessible_descriptor.h"

namespace qp {

namespace {
constexpr QRgb kPagesAccent = 0xFF00CC55;
constexpr QRgb kPagesDark = 0xFF595959;

AppButton* pdfToolButton(const QString& icon, const QString& nameKey, std::function<void()> onTap, QWidget* parent) {
    AppButton* button = AppButton::lightIconButton(MaterialIcon::pixmap(icon, 20, QColor::fromRgba(kPagesDark)),
                                                   std::move(onTap), {}, parent);
    button->setFocusPolicy(Qt::StrongFocus);
    AccessibleDescriptor::of(button).name([nameKey] { return translate(nameKey); });
    button->setToolTip(translate(nameKey));
    return button;
}
}  // namespace

// ---------------------------------------------------------------- pages

PdfPagesView::PdfPagesView(QPointer<PdfState> state, QWidget* parent) : QWidget(parent), state_(std::move(state)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* top = new QHBoxLayout();
    top->addStretch(1);
    close_ = AppButton::grey(
        [this] {
            QCoro::connect(
                [](QPointer<PdfPagesView> self) -> QCoro::Task<void> {
                    YesNoOptions options;
                    options.barrierDismissible = false;
                    auto asking = PDialog::showCancelConfirmDialog(
                        self, translate(QStringLiteral("确定要关闭当前页面吗？")), options);
                    const bool confirmed = co_await std::move(asking);
                    if (confirmed && self && self->state_) {
                        self->state_->close();
                    }
                }(QPointer<PdfPagesView>(this)),
                this, [] {});
        },
        translate(QStringLiteral("Close")), {}, this);
    top->addWidget(close_);
    column->addLayout(top);
    preview_ = new QLabel(this);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setMinimumSize(200, 200);
    column->addWidget(preview_, 1);

    auto* tools = new QHBoxLayout();
    tools->setSpacing(8);
    whiteBorder_ = pdfToolButton(
        QStringLiteral("crop_free"), QStringLiteral("Ai去白边"),
        [this] { QCoro::connect(PdfStateDy::toggleAiCropSafe(state_), this, [] {}); }, this);
    crop_ = pdfToolButton(
        QStringLiteral("crop"), QStringLiteral("PDF Editing"),
        [this] { QCoro::connect(cropCurrentPage(), this, [] {}); }, this);
    rotateLeft_ = pdfToolButton(
        QStringLiteral("rotate_left"), QStringLiteral("Rotate left"),
        [this] {
            if (state_) {
                PdfStateDy::toggleAiRotateLeftSafe(*state_);
            }
        },
        this);
    rotateRight_ = pdfToolButton(
        QStringLiteral("rotate_right"), QStringLiteral("Rotate right"),
        [this] {
            if (state_) {
                PdfStateDy::toggleAiRotateRightSafe(*state_);
            }
        },
        this);
    previous_ = pdfToolButton(
        QStringLiteral("chevron_left"), QStringLiteral("Previous page"),
        [this] {
            if (state_ && state_->currentIndexValue() > 0) {
                state_->setCurrentIndex(state_->currentIndexValue() - 1);
            }
        },
        this);
    next_ = pdfToolButton(
        QStringLiteral("chevron_right"), QStringLiteral("Next page"),
        [this] {
            if (state_ && state_->isValidIndex(state_->currentIndexValue() + 1)) {
                state_->setCurrentIndex(state_->currentIndexValue() + 1);
            }
        },
        this);
    position_ = new QLabel(this);
    tools->addWidget(whiteBorder_);
    tools->addWidget(crop_);
    tools->addWidget(rotateLeft_);
    tools->addWidget(rotateRight_);
    tools->addStretch(1);
    tools->addWidget(previous_);
    tools->addWidget(position_);
    tools->addWidget(next_);
    column->addLayout(tools);

    if (state_) {
        state_->imageItems().listen(this, [this](const auto&) { refresh(); });
        state_->currentIndex().listen(this, [this](const int&) { refresh(); });
        state_->isAiCrop().listen(this, [this](const bool&) { refresh(); });
        state_->rotateOptions().listen(this, [this](const auto&) { refresh(); });
        state_->fnskuTypeObservable().listen(this, [this](const auto&) { refresh(); });
    }
    refresh();
}

QCoro::Task<void> PdfPagesView::cropCurrentPage() {
    QPointer<PdfPagesView> self(this);
    if (!state_ || state_->isEmpty()) {
        co_return;
    }
    const NpFileImage original = state_->originalImage();
    auto editing = AppNavigator::showImageEditorDialogToResult(this, original.fileBytes, false, std::nullopt, true,
                                                               translate(QStringLiteral("PDF Editing")));
    const std::optional<CropImageResult> edited = co_await std::move(editing);
    if (!edited || !self || !self->state_) {
        co_return;
    }
    try {
        co_await self->state_->cropImage(edited->cropResult(original));
    } catch (const std::exception& error) {
        AppLogger::error(QStringLiteral("Cropping a PDF page failed"), &error);
    }
}

void PdfPagesView::refresh() {
    if (state_) {
        crop_->setVisible(!state_->hasFnskuType());
    }
    if (!state_ || state_->isEmpty()) {
        preview_->clear();
        position_->clear();
        return;
    }
    const int index = state_->currentIndexValue();
    const PictureContentItem& item = state_->itemAt(index);
    QPixmap picture;
    picture.loadFromData(item.showViewImage().fileBytes);
    if (!picture.isNull()) {
        preview_->setPixmap(
            picture.scaled(preview_->size().boundedTo(QSize(600, 600)), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    position_->setText(QStringLiteral("%1 / %2").arg(index + 1).arg(state_->printList().size()));
    const auto tint = [](AppButton* button, const QString& icon, bool on) {
        AppButton::Config config = button->config();
        config.icon = MaterialIcon::pixmap(icon, 20, QColor::fromRgba(on ? kPagesAccent : kPagesDark));
        button->setConfig(config);
    };
    tint(whiteBorder_, QStringLiteral("crop_free"), state_->isAiCropValue());
    tint(rotateLeft_, QStringLiteral("rotate_left"), state_->isRotateLeft());
    tint(rotateRight_, QStringLiteral("rotate_right"), state_->isRotateRight());
}

// ---------------------------------------------------------------- screen

PdfStateConfig PdfScreen::initialConfig() {
    CanvasGeometry geometry = CanvasGeometry::rectangle(QSizeF(100, 150));
    return PdfStateConfig::make(PdfDitherSettingsDy::defaultSettings(geometry));
}

PdfScreen::PdfScreen(QWidget* parent) : QWidget(parent) {
    state_ = PdfSessionManager::instance().create(initialConfig());
    QPointer<PdfState> state(state_.get());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* areaHost = new QWidget(this);
    area_ = new QStackedLayout(areaHost);

    start_ = new QWidget(areaHost);
    auto* column = new QVBoxLayout(start_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    tutorial_ = new TutorialSectionWidget(start_);
    column->addWidget(tutorial_);
    add_ = new PdfAddSectionWidget(state, start_);
    column->addWidget(add_);
    auto* listHost = new QWidget(start_);
    auto* listColumn = new QVBoxLayout(listHost);
    listColumn->setContentsMargins(20, 0, 20, 20);
    list_ = new PdfListSectionWidget(state, listHost);
    listColumn->addWidget(list_);
    column->addWidget(listHost, 1);
    area_->addWidget(start_);

    pages_ = new PdfPagesView(state, areaHost);
    area_->addWidget(pages_);
    row->addWidget(areaHost, 1);

    auto* line = new QWidget(this);
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(0xE8, 0xE8, 0xE8));
    line->setPalette(palette);
    row->addWidget(line);
    operation_ = new PdfOperationWidget(state, this);
    row->addWidget(operation_);

    state_->imageItems().listen(this, [this](const QList<PictureContentItem>& items) {
        QWidget* focused = QApplication::focusWidget();
        const bool focusInArea = focused && area_->parentWidget()->isAncestorOf(focused);
        area_->setCurrentWidget(items.isEmpty() ? start_ : static_cast<QWidget*>(pages_));
        if (focusInArea && !area_->currentWidget()->isAncestorOf(QApplication::focusWidget())) {
            for (QWidget* child : area_->currentWidget()->findChildren<QWidget*>()) {
                if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(area_->currentWidget())) {
                    child->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
        }
    });
    area_->setCurrentWidget(state_->isEmpty() ? start_ : static_cast<QWidget*>(pages_));

    QCoro::connect(PdfStateHistoryManager::loadPdfHistory(state), this, [] {});
    QCoro::connect(ImageStateUpdater::loadCanvasSizes(QPointer<ImageState>(state_.get())), this, [] {});
}

PdfScreen::~PdfScreen() {
    state_.reset();
    QCoro::connect(PdfSessionManager::instance().dispose(), QCoreApplication::instance(), [] {});
}

}  // namespace qp
