#include "quillet_pro_pc/pages/image/pdf_operation_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/image/ip_picture_image_item.h"
#include "quillet_pro_pc/pages/image/pdf_state_dy.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/dialog/root_navigator.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "ui_kit/accessibility/accessible_descriptor.h"

namespace qp {

namespace {
constexpr QRgb kFnskuDivider = 0xFFE8E8E8;
constexpr QRgb kFnskuHoverGreen = 0xFFE6FAEE;
constexpr QRgb kFnskuFocus = 0xFF00CC55;

QWidget* fnskuDivider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kFnskuDivider));
    line->setPalette(palette);
    return line;
}
}  // namespace

// ---------------------------------------------------------------- layout entries

FnskuTypeButton::FnskuTypeButton(FnskuType type, QWidget* parent) : QAbstractButton(parent), type_(type) {
    setText(FnskuTypeExt::title(type));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(55);
    setAttribute(Qt::WA_Hover);
    AccessibleDescriptor::of(this).role(QAccessible::Button).name([this] { return text(); });
}

void FnskuTypeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (underMouse() || hasFocus()) {
        p.fillRect(rect(), QColor::fromRgba(kFnskuHoverGreen));
    }
    if (hasFocus()) {
        p.setPen(QPen(QColor::fromRgba(kFnskuFocus), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    p.setPen(QColor(0x1A, 0x1A, 0x1A));
    p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void FnskuTypeButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---------------------------------------------------------------- panel

PdfOperationWidget::PdfOperationWidget(QPointer<PdfState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)) {
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    sourceSection_ = new QWidget(this);
    auto* source = new QVBoxLayout(sourceSection_);
    source->setContentsMargins(0, 0, 0, 0);
    source->setSpacing(8);
    sourceLabel_ = new QLabel(sourceSection_);
    sourceLabel_->setWordWrap(true);
    source->addWidget(sourceLabel_);
    import_ = AppButton::grey(
        [this] {
            if (state_) {
                QCoro::connect(PdfStateDy::pickPdfFileSafe(state_, this), this, [] {});
            }
        },
        translate(QStringLiteral("请选择PDF文件")), {}, sourceSection_);
    source->addWidget(import_);
    column->addWidget(sourceSection_);

    fnskuSection_ = new QWidget(this);
    auto* fnsku = new QHBoxLayout(fnskuSection_);
    fnsku->setContentsMargins(0, 0, 0, 0);
    auto* fnskuText = new QLabel(QStringLiteral("FNSKU"), fnskuSection_);
    fnsku->addWidget(fnskuText);
    fnsku->addStretch(1);
    fnskuSwitch_ = new PSwitch(
        false, [this](bool on) { onFnskuSwitch(on); }, 24, fnskuSection_);
    fnskuSwitch_->setFocusPolicy(Qt::StrongFocus);
    AccessibleDescriptor::of(fnskuSwitch_).name([] { return QStringLiteral("FNSKU"); });
    fnsku->addWidget(fnskuSwitch_);
    column->addWidget(fnskuSection_);
    column->addStretch(1);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    reset_ = AppButton::grey(
        [this] {
            if (state_) {
                state_->restorePdfState();
            }
        },
        translate(QStringLiteral("还原")), {}, this);
    print_ = AppButton::primary(
        [this] {
            if (state_ && !state_->isEmpty()) {
                const QList<IpBaseItemPtr> items = ImageStateManager::printItems(*state_);
                AppNavigator::showPrintPreviewDialog(this, std::vector<IpBaseItemPtr>(items.begin(), items.end()));
            }
        },
        translate(QStringLiteral("Print")), {}, this);
    actions->addWidget(reset_);
    actions->addWidget(print_);
    column->addLayout(actions);

    if (state_) {
        state_->imageItems().listen(this, [this](const auto&) { refresh(); });
        state_->currentIndex().listen(this, [this](const int&) { refresh(); });
        state_->fnskuTypeObservable().listen(this, [this](const auto&) { refresh(); });
    }
    refresh();
}

QString PdfOperationWidget::sourceText(const PdfState& state) {
    if (!state.isValidIndex(state.currentIndexValue())) {
        return translate(QStringLiteral("请选择PDF文件"));
    }
    return state.pdfItemAt(state.currentIndexValue()).pdfFile.displayName;
}

void PdfOperationWidget::refresh() {
    if (!state_) {
        return;
    }
    const bool items = !state_->isEmpty();
    sourceSection_->setVisible(!state_->hasFnskuType());
    sourceLabel_->setText(sourceText(*state_));
    fnskuSection_->setVisible(items);
    reset_->setVisible(items);
    print_->setVisible(items);
    if (fnskuSwitch_->value() != state_->hasFnskuType()) {
        fnskuSwitch_->setValue(state_->hasFnskuType());
    }
}

void PdfOperationWidget::onFnskuSwitch(bool on) {
    if (!state_) {
        return;
    }
    if (!on) {
        state_->setFnskuType(std::nullopt);
        return;
    }
    // The switch follows the state: it shows on only once a layout was chosen.
    QCoro::connect(
        [](QPointer<PdfOperationWidget> self) -> QCoro::Task<void> {
            auto asking = showChooseFnskuTypeDialog(self);
            const std::optional<FnskuType> chosen = co_await std::move(asking);
            if (self && self->state_ && chosen) {
                self->state_->setFnskuType(chosen);
            }
        }(QPointer<PdfOperationWidget>(this)),
        this, [] {});
}

QCoro::Task<std::optional<FnskuType>> PdfOperationWidget::showChooseFnskuTypeDialog(QWidget* context) {
    CustomDialogOptions options;
    options.dialogWidth = 600;
    options.dialogHeight = 400;
    options.title = translate(QStringLiteral("选择FNSKU类型"));
    options.barrierDismissible = true;
    auto asking = PDialog::showCustomDialog<FnskuType>(
        context,
        [](const DialogContext& dialog, const PageContext&) -> QWidget* {
            auto* scroll = new QScrollArea();
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setFocusPolicy(Qt::NoFocus);
            auto* host = new QWidget(scroll);
            host->setObjectName(QStringLiteral("fnskuTypeList"));
            auto* list = new QVBoxLayout(host);
            list->setContentsMargins(0, 0, 0, 0);
            list->setSpacing(0);
            bool first = true;
            for (const FnskuTypeExt::Entry& entry : FnskuTypeExt::kTable) {
                if (!first) {
                    list->addWidget(fnskuDivider(host));
                }
                first = false;
                auto* button = new FnskuTypeButton(entry.value, host);
                const FnskuType type = entry.value;
                QObject::connect(button, &QAbstractButton::clicked, host, [dialog, type] { dialog.pop(type); });
                list->addWidget(button);
            }
            list->addWidget(fnskuDivider(host));
            list->addStretch(1);
            scroll->setWidget(host);
            return scroll;
        },
        options);
    co_return co_await std::move(asking);
}

}  // namespace qp
