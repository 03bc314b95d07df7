/*
 * Builds the side panel as a column of sections and shows or hides them by two facts in PdfState:
 * whether there are pages and whether an FNSKU layout is set. Both are observed, and either change
 * runs refresh(), which also brings the switch in line with the state. Turning the switch on opens
 * the layout dialog and stores the chosen type in the state; turning it off clears the type. The
 * panel keeps no copy of the layout, so a change made elsewhere reaches it the same way.
 */
#include "quillet_pro_pc/pages/image/pdf_operation_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/image/image_scope.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {
constexpr QRgb kFnskuDivider = Palette::kSectionDivider;
constexpr QRgb kFnskuHoverGreen = Palette::kOptionHoverGround;
constexpr QRgb kFnskuFocus = Palette::kPrimary;

// A plain QWidget paints no ground of its own; auto fill makes it paint the palette's Window
// colour, so both settings are needed for the line to show.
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
    // The name comes from text(), so the drawn label and the name for screen readers have one
    // source.
    AccessibleDescriptor::of(this).role(QAccessible::Button).name([this] { return text(); });
}

// Hover and keyboard focus share the same ground; the dotted frame is what tells focus apart.
void FnskuTypeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (underMouse() || hasFocus()) {
        p.fillRect(rect(), QColor::fromRgba(kFnskuHoverGreen));
    }
    if (hasFocus()) {
        p.setPen(QPen(QColor::fromRgba(kFnskuFocus), 1, Qt::DotLine));
        // A one pixel pen draws the right and bottom edges one pixel beyond the rectangle's size.
        // At 560 x 55 the shrunk 559 x 54 outline ends on pixels 559 and 54, the last ones inside
        // the button.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    p.setPen(QColor(0x1A, 0x1A, 0x1A));
    p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Return and the keypad's Enter click and stop here; other keys, Space among them, keep the base
// button's handling.
void FnskuTypeButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---------------------------------------------------------------- panel

namespace {
// The box starts without a parent. Adding the views to its layout makes them its children,
// whatever parent they had, and the box gets its own parent when the caller inserts it into the
// panel's layout.
QWidget* panelSection(QList<QWidget*> views, int gap = 0) {
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(15, 10, 15, 10);
    column->setSpacing(gap);
    for (QWidget* view : views) {
        column->addWidget(view);
    }
    return box;
}
}  // namespace

PdfOperationWidget::PdfOperationWidget(QWidget* parent) : ImageSideStyle(parent) {
    setObjectName(QStringLiteral("PdfOperationWidget"));
    // The parts are made as children of the widget that carries the section layout, so none of
    // them is ever a window of its own.
    QWidget* body = sections()->parentWidget();
    source_ = new ImportFileSelector(body);
    // These two are not kept as members: refresh() reaches them through the section around them.
    auto* more = new SizeMoreWidget(body);
    auto* custom = new CustomSizeSwitch(body);
    geometry_ = new CanvasGeometrySelector(body);
    effect_ = new FilterAndParamsSelector(body);
    fit_ = new ImageBoxFitSelector(body);

    fnskuSection_ = new QWidget(body);
    auto* fnsku = new QHBoxLayout(fnskuSection_);
    fnsku->setContentsMargins(15, 10, 15, 10);
    auto* fnskuText = new QLabel(QStringLiteral("FNSKU"), fnskuSection_);
    fnsku->addWidget(fnskuText);
    fnsku->addStretch(1);
    fnskuSwitch_ = new PSwitch(
        false, [this](bool on) { onFnskuSwitch(on); }, 24, fnskuSection_);
    fnskuSwitch_->setObjectName(QStringLiteral("PdfFnskuSwitch"));
    fnskuSwitch_->setFocusPolicy(Qt::StrongFocus);
    AccessibleDescriptor::of(fnskuSwitch_).name([] { return QStringLiteral("FNSKU"); });
    fnsku->addWidget(fnskuSwitch_);

    // Counting from 0 puts the five sections, in this order, ahead of anything the base class has
    // already placed in the layout.
    int at = 0;
    sourceSection_ = panelSection({source_});
    sections()->insertWidget(at++, sourceSection_);
    sizeSection_ = panelSection({more, custom, geometry_}, 12);
    sections()->insertWidget(at++, sizeSection_);
    effectSection_ = panelSection({effect_});
    sections()->insertWidget(at++, effectSection_);
    fitSection_ = panelSection({fit_});
    sections()->insertWidget(at++, fitSection_);
    sections()->insertWidget(at++, fnskuSection_);

    PdfState* state = pdf();
    state->imageItems().listen(this, [this](const auto&) { refresh(); });
    state->fnskuTypeObservable().listen(this, [this](const auto&) { refresh(); });
    // The first run sets the starting visibility. It must come after every section and the switch
    // exist, because refresh() uses them all.
    refresh();
}

// The cast gives null for any other kind of state and callers use the result unchecked, so the
// panel must be created under a parent whose scope holds a PdfState.
PdfState* PdfOperationWidget::pdf() const { return qobject_cast<PdfState*>(&ImageScope::of(this)); }

void PdfOperationWidget::refresh() {
    PdfState* state = pdf();
    const bool items = !state->isEmpty();
    // Read before anything is hidden, since Qt moves the focus away from a widget that gets
    // hidden.
    const bool hadFocus = QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget());
    // With a layout the pages are cut labels: nothing more is imported until it is cleared.
    sourceSection_->setVisible(!state->hasFnskuType());
    sizeSection_->setVisible(items);
    effectSection_->setVisible(items);
    fitSection_->setVisible(items);
    fnskuSection_->setVisible(items);
    if (fnskuSwitch_->value() != state->hasFnskuType()) {
        fnskuSwitch_->setValue(state->hasFnskuType());
    }
    // A hidden section hands the keyboard to the switch that hid it, or to the next control.
    if (hadFocus && !(QApplication::focusWidget() && QApplication::focusWidget()->isVisible())) {
        // The switch's own section is hidden when there are no pages; then the focus moves on
        // along the tab order instead.
        if (fnskuSwitch_->isVisible()) {
            fnskuSwitch_->setFocus();
        } else {
            focusNextChild();
        }
    }
}

void PdfOperationWidget::onFnskuSwitch(bool on) {
    if (!on) {
        pdf()->setFnskuType(std::nullopt);
        return;
    }
    // The switch follows the state: it shows on only once a layout was chosen.
    QCoro::connect(
        [](QPointer<PdfOperationWidget> self) -> QCoro::Task<void> {
            auto asking = showChooseFnskuTypeDialog(self);
            const std::optional<FnskuType> chosen = co_await std::move(asking);
            // The panel may be destroyed while the dialog is open, and an empty choice leaves the
            // layout as it was.
            if (self && chosen) {
                self->pdf()->setFnskuType(chosen);
            }
        }(QPointer<PdfOperationWidget>(this)),
        this, [] {});
}

QCoro::Task<std::optional<FnskuType>> PdfOperationWidget::showChooseFnskuTypeDialog(QWidget* context) {
    CustomDialogOptions options;
    options.dialogWidth = 600;
    options.dialogHeight = 400;
    options.titleKey = trKey(QStringLiteral("选择FNSKU类型"));
    options.barrierDismissible = true;
    auto asking = PDialog::showCustomDialog<FnskuType>(
        context,
        [](const DialogContext& dialog, const PageContext&) -> QWidget* {
            auto* scroll = new QScrollArea();
            // The list follows the viewport's width, so the entries span the dialog. Twelve
            // entries would need 12 x 55 + 12 x 1 = 672 pixels, more than the dialog's 400, hence
            // the scrolling.
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            // Tab goes straight to the entries instead of stopping at the scroll area.
            scroll->setFocusPolicy(Qt::NoFocus);
            auto* host = new QWidget(scroll);
            host->setObjectName(QStringLiteral("fnskuTypeList"));
            auto* list = new QVBoxLayout(host);
            list->setContentsMargins(0, 0, 0, 0);
            list->setSpacing(0);
            bool first = true;
            for (const FnskuTypeExt::Entry& entry : FnskuTypeExt::kTable) {
                // A line goes before each entry but the first, and one more follows the loop:
                // three entries get two lines between them and one at the end.
                if (!first) {
                    list->addWidget(fnskuDivider(host));
                }
                first = false;
                auto* button = new FnskuTypeButton(entry.value, host);
                const FnskuType type = entry.value;
                // The dialog context is captured by copy, because the click comes long after this
                // builder and its reference parameter are gone.
                QObject::connect(button, &QAbstractButton::clicked, host, [dialog, type] { dialog.pop(type); });
                list->addWidget(button);
            }
            list->addWidget(fnskuDivider(host));
            // Takes up spare height, so a short list stays at the top with its entries close
            // together.
            list->addStretch(1);
            scroll->setWidget(host);
            return scroll;
        },
        options);
    co_return co_await std::move(asking);
}

}  // namespace qp
