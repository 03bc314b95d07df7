/*
 * Builds the print preview and keeps it in step with two sources: the preview bloc, which holds
 * the job's settings, and the printer bloc, which holds the chosen printer. User input does not
 * change the widgets' view of the job directly: a control adds an event to the preview bloc, the
 * bloc emits a new state, and onState spreads it over the form and the picture pane. The pane
 * loads a page's picture asynchronously and drops results that arrive too late. Work that can
 * outlive the dialog, such as printing or a settings dialog, holds a QPointer and checks it before
 * touching the widgets again.
 */
#include "quillet_pro_pc/pages/print_preview/print_preview_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTransform>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/extensions/context_ext.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/print_preview/canvas_page_indicator.h"
#include "quillet_pro_pc/pages/print_preview/print_preview_print_action.h"
#include "quillet_pro_pc/render/canvas_size_preview.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/choice_group.h"

namespace qp {

namespace {

// How long the "sent" notice stays visible, in milliseconds.
constexpr int kNoticeMs = 2000;

// Picks the paper outline drawn around the preview from the printer's settings row. Black mark and
// tattoo paper share the black outline. Without a row there is no paper type to show, so the
// result is empty. The switch has no default branch, which lets compilers warn when a paper type
// is added but not mapped here.
std::optional<RealPaperType> borderFor(const std::optional<PrinterSettingData>& row) {
    if (!row) {
        return std::nullopt;
    }
    switch (row->paperType) {
        case PaperType::gap:
            return RealPaperType::gap;
        case PaperType::noGap:
            return RealPaperType::continuous;
        case PaperType::blackMark:
        case PaperType::tattoo:
            return RealPaperType::black;
    }
    return std::nullopt;
}

// Reads the connected printer's dots per millimetre from its template and falls back to the
// default when there is no printer, no template or a figure that is not positive. Callers
// therefore get a usable resolution without checking each link themselves.
int connectedDpi(const PrinterBlocState& state) {
    const PrinterDeviceModelPtr now = state.connectedPrinterNow();
    if (now && now->printerInfoTemplate && now->printerInfoTemplate->dotsPerMM > 0) {
        return now->printerInfoTemplate->dotsPerMM;
    }
    return IpBaseItem::kDefaultDpi;
}

// Turns a quarter-turn count into degrees: 0 gives 0°, 3 gives 270°.
QString directionName(int n) { return QStringLiteral("%1°").arg(n * 90); }

// One arrow image serves the four directions: the upward arrow is turned clockwise by 90 degrees
// per step, so 1 points right and 2 points down. A null pixmap is returned as it is, since there
// is nothing to turn.
QPixmap directionIcon(int n, QColor color) {
    const QPixmap up = MaterialIcon::pixmap(QStringLiteral("arrow_upward"), 16, color);
    return up.isNull() ? up : up.transformed(QTransform().rotate(90.0 * n), Qt::SmoothTransformation);
}

// The label has no text and no parent yet. The layout it is added to gives it a parent, and
// retranslate fills in the words.
QLabel* greyTitle() {
    auto* label = new QLabel();
    label->setStyleSheet(QStringLiteral("color: #808080; font-size: 12px;"));
    return label;
}

}  // namespace

// ---------------------------------------------------------------- printer box

PrintPreviewConnectedButton::PrintPreviewConnectedButton(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("printPreviewPrinterButton"));
    setFocusPolicy(Qt::StrongFocus);
    // Assistive technology presses the box through this action. It emits the same signal as the
    // mouse and the keyboard, so the three ways in behave alike.
    AccessibleDescriptor::of(this).role(QAccessible::Button).action(QAccessibleActionInterface::pressAction(), [this] {
        emit tapped();
    });
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 8, 4);
    name_ = new QLabel(this);
    row->addWidget(name_, 1);
    arrow_ = new QLabel(this);
    arrow_->setPixmap(MaterialIcon::pixmap(QStringLiteral("chevron_right"), 18, QColor(0x80, 0x80, 0x80)));
    row->addWidget(arrow_);
    settings_ = AppButton::primary([this] { emit settingsTapped(); }, translate(QStringLiteral("Settings")));
    settings_->setObjectName(QStringLiteral("printerSettingsButton"));
    row->addWidget(settings_);
}

// Called for each printer state and again on a language change, because the fallback name and the
// "Settings" caption are translated here.
void PrintPreviewConnectedButton::setPrinterState(const PrinterBlocState& state) {
    const std::optional<QString> name = state.currentSelectOrConnectedPrinterName();
    name_->setText(name ? *name : translate(QStringLiteral("Printer not connected")));
    arrow_->setVisible(!state.connectedPrinter && !state.selectedMacSystemPrinter);
    // A system queue earns the "Settings" button only if its PPD information has arrived and lists
    // at least one option, grouped or ungrouped. Otherwise the settings dialog would have nothing
    // to offer.
    const bool queueWithOptions =
        state.selectedMacSystemPrinter && state.macSystemPrinterPPDInfo &&
        (!state.macSystemPrinterPPDInfo->groups.empty() || !state.macSystemPrinterPPDInfo->ungroupedOptions.empty());
    settings_->setVisible(bool(state.connectedPrinter) || queueWithOptions);
    AppButton::Config config = settings_->config();
    config.text = translate(QStringLiteral("Settings"));
    settings_->setConfig(config);
    // Must follow the setText above, since the spoken name is put together from the label's
    // current text.
    setAccessibleName(translate(QStringLiteral("Printer")) + QStringLiteral(": ") + name_->text());
}

// Acts on release and only inside the box, so a user who pressed by mistake can drag away and let
// go without opening anything.
void PrintPreviewConnectedButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit tapped();
    }
}

void PrintPreviewConnectedButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit tapped();
        return;
    }
    // Other keys go to the base class, which ignores them and so lets them travel on to the parent
    // widget.
    QWidget::keyPressEvent(event);
}

void PrintPreviewConnectedButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border colour is the box's sign of keyboard focus, as the widget paints itself and gets
    // no focus frame from a style.
    p.setPen(QPen(hasFocus() ? QColor(0x00, 0xCC, 0x55) : QColor(0xE6, 0xE6, 0xE6), 1));
    p.setBrush(QColor(0xF5, 0xF5, 0xF5));
    // Moving the edges in by half a pixel centres the one-pixel pen on whole pixels. Without it
    // the antialiased border would be smeared over two pixels and cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

// ---------------------------------------------------------------- preview pane

PrintPreviewImagePane::PrintPreviewImagePane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("printPreviewPane"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF2, 0xF2, 0xF2));
    setPalette(pal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    outline_ = new CanvasSizePreview(CanvasGeometry{}, this);
    column->addWidget(outline_, 1);
    message_ = new QLabel(this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->hide();
    column->addWidget(message_);
    indicator_ = new CanvasPageIndicator(
        0, 1, [this](int page) { emit pageChosen(page); }, this);
    // The indicator keeps its space while hidden, so the outline above does not change size when a
    // job goes from one page to several.
    QSizePolicy keep = indicator_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    indicator_->setSizePolicy(keep);
    column->addWidget(indicator_, 0, Qt::AlignHCenter);
    // The outline calls this when it paints. The lambda reads state_ and picture_ at that moment,
    // so changing them and calling update() is enough to show a new page.
    outline_->setBuilder([this](QPainter& p, const CanvasSizePreviewLayout& layout) {
        const IpBaseItemPtr item = state_.currentPreviewItem();
        if (picture_.isNull() || !item) {
            return;
        }
        const QSizeF shown = layout.previewCanvasSize();
        // The picture is stored unturned, so its rectangle has to be worked out for the unturned
        // canvas. Example: a label shown as 300 x 200 at 90 degrees is 200 x 300 before turning.
        const QSizeF unturned = layout.flipped() ? shown.transposed() : shown;
        const QRectF at = layout.previewImagePositionOnCanvas(item->printParams());
        p.save();
        // Turns about the centre of the canvas. With the 300 x 200 example the origin moves to
        // (150, 100), turns by 90 degrees, then moves back by (100, 150). The unturned corner (0,
        // 0) lands on (300, 0), the top right, and the 200 x 300 area exactly covers the shown
        // canvas. The order of the three calls matters.
        p.translate(shown.width() / 2, shown.height() / 2);
        p.rotate(90.0 * layout.direction);
        p.translate(-unturned.width() / 2, -unturned.height() / 2);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(at, picture_);
        p.restore();
    });
}

// Copies the state first, because the paint builder reads the current item from it. With no
// current item the outline keeps its last geometry.
void PrintPreviewImagePane::setState(const PrintPreviewState& state) {
    state_ = state;
    const IpBaseItemPtr item = state.currentPreviewItem();
    if (item) {
        outline_->setGeometryModel(item->geometry());
    }
    outline_->setDirection(PDirectionTypeExt::quarterTurns(state.direction));
    outline_->setPaperType(borderFor(state.printerSettingData));
    const int total = int(state.previewItems.size());
    // An empty preview list still reports one page, so the indicator is not given a count of zero.
    // It is hidden in that case anyway.
    indicator_->setPage(state.currentPreviewIndex, std::max(1, total));
    indicator_->setVisible(total > 1);
    loadPicture(item);
    outline_->update();
}

// Chooses between three cases for the item: its picture is already held, it is being made, or it
// must be started. States arrive often, also for changes that leave the page alone, so repeated
// calls for the same item must be cheap.
void PrintPreviewImagePane::loadPicture(IpBaseItemPtr item) {
    if (!item) {
        picture_ = QImage();
        return;
    }
    const std::optional<NpFileImage> held = item->previewImageModel();
    if (held) {
        // Decodes again only for another item, a missing picture or a visible error message.
        // Otherwise the decoded image is kept.
        if (item != shownItem_ || picture_.isNull() || message_->isVisible()) {
            picture_ = QImage::fromData(held->fileBytes);
            message_->hide();
        }
        shownItem_ = item;
        // Raising the number disowns a load still running for an earlier item, so it cannot
        // overwrite this picture when it finishes.
        ++loadGeneration_;
        return;
    }
    // Same item, no picture and no error means a load is under way, and starting another would
    // repeat the work. After a failure the message is visible, so the next state falls through and
    // tries again.
    if (item == shownItem_ && picture_.isNull() && !message_->isVisible()) {
        return;  // being made
    }
    shownItem_ = item;
    picture_ = QImage();
    message_->hide();
    const int generation = ++loadGeneration_;
    QPointer<PrintPreviewImagePane> self(this);
    // The coroutine gets its data as parameters, not captures. Parameters are copied into the
    // coroutine frame, while captures would live in this temporary lambda object and be gone after
    // the first suspension.
    [](IpBaseItemPtr item, QPointer<PrintPreviewImagePane> self, int generation) -> QCoro::Task<void> {
        QString error;
        QImage picture;
        try {
            auto previewing = item->previewImageModelAsync();
            const NpFileImage preview = co_await std::move(previewing);
            picture = QImage::fromData(preview.fileBytes);
        } catch (const std::exception& e) {
            // The task is not awaited, so an exception leaving it would reach nobody. It is turned
            // into text for the message label instead.
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
        // After the wait the pane may be destroyed or may have moved on to another page. The
        // pointer is tested first, since the number lives in the pane. Example: load 4 finishes
        // after load 5 began, 4 differs from 5, and its result is dropped.
        if (!self || self->loadGeneration_ != generation) {
            co_return;
        }
        if (!error.isEmpty()) {
            self->message_->setText(QStringLiteral("Error: ") + error);
            self->message_->setAccessibleName(self->message_->text());
            self->message_->show();
        } else {
            self->picture_ = picture;
        }
        // No new state follows a finished load, so the repaint has to be asked for here.
        self->outline_->update();
    }(item, self, generation);
}

// ---------------------------------------------------------------- dialog

PrintPreviewDialog::PrintPreviewDialog(DialogContext dialogContext, std::vector<IpBaseItemPtr> items,
                                       PrinterBloc& printerBloc, PrintPreviewBloc::SettingRowReader settingRow,
                                       QWidget* parent)
    : QWidget(parent), dialogContext_(std::move(dialogContext)), printerBloc_(printerBloc) {
    // The dialog keeps a reference to the printer bloc, which must therefore outlive it. The
    // preview bloc is its own.
    setObjectName(QStringLiteral("printPreviewDialog"));
    // Must come before build(), which reads the item count from the bloc to set the limits of the
    // item range.
    bloc_ = std::make_unique<PrintPreviewBloc>(std::move(items), std::move(settingRow));
    build();
    connect(bloc_.get(), &PrintPreviewBloc::stateChanged, this, &PrintPreviewDialog::onState);
    connect(&printerBloc_, &PrinterBloc::stateChanged, this, &PrintPreviewDialog::onPrinterState);
    // Recorded before the first onPrinterState call, so that call sees no change and adds no
    // event. The connection event is added once, below, after the initial event.
    hadPrinter_ = bool(printerBloc_.state().connectedPrinter);
    onPrinterState(printerBloc_.state());
    // Applies the bloc's present state at once, as the signal reports later changes only. Events
    // added below are handled on later turns of the event loop.
    onState(bloc_->state());
    bloc_->add(PrintPreviewInitialEvent{});
    bloc_->add(PrintPreviewEventConnectedPrinterChanged{connectedDpi(printerBloc_.state())});
}

PrintPreviewDialog::~PrintPreviewDialog() {
    if (bloc_) {
        // Closes the bloc before the members are destroyed. openSettings checks for a closed bloc
        // before it adds an event.
        bloc_->close();
    }
}

// Puts a grey title above a control. The new label is handed back through the reference, so
// retranslate can set its text later.
QWidget* PrintPreviewDialog::titled(QLabel*& title, QWidget* child) {
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    title = greyTitle();
    column->addWidget(title);
    column->addWidget(child);
    return box;
}

void PrintPreviewDialog::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The order of the pages is fixed: onState selects index 0 for the loading view and index 1
    // for the preview.
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_, 1);

    auto* loading = new QWidget();
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar();
    // An empty range makes the progress bar show endless activity instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    stack_->addWidget(loading);

    splitter_ = new QSplitter(Qt::Horizontal);
    stack_->addWidget(splitter_);

    auto* settings = new QWidget();
    auto* settingsColumn = new QVBoxLayout(settings);
    settingsColumn->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea();
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget();
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(24, 16, 24, 16);
    rows->setSpacing(18);

    printerButton_ = new PrintPreviewConnectedButton();
    connect(printerButton_, &PrintPreviewConnectedButton::tapped, this,
            [this] { (void)AppNavigator::showPrinterActionsDialog(this); });
    connect(printerButton_, &PrintPreviewConnectedButton::settingsTapped, this, &PrintPreviewDialog::openSettings);
    rows->addWidget(titled(printerTitle_, printerButton_));

    auto* directionRow = new QWidget();
    auto* directionLine = new QHBoxLayout(directionRow);
    directionLine->setContentsMargins(0, 0, 0, 0);
    // The loop index is the direction number, in quarter turns, and also the position in
    // directions_. onState relies on this to find the button to check.
    for (int n = 0; n < 4; ++n) {
        auto* button = new QToolButton();
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setIcon(directionIcon(n, QColor(0x1A, 0x1A, 0x1A)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setText(directionName(n));
        button->setAccessibleName(directionName(n));
        button->setObjectName(QStringLiteral("direction%1").arg(n));
        button->setMinimumHeight(32);
        // Listens to clicked, which setChecked does not emit. With toggled, the update in onState
        // would send the direction back to the bloc as a new event.
        connect(button, &QToolButton::clicked, this,
                [this, n] { bloc_->add(PrintPreviewDirectionChanged{PDirectionTypeExt::fromDirectionType(n)}); });
        directions_[size_t(n)] = button;
        directionLine->addWidget(button);
    }
    directionLine->addStretch(1);
    new ChoiceGroup(directionRow, {directions_.begin(), directions_.end()},
                    [] { return translate(QStringLiteral("Print Direction")); });
    rows->addWidget(titled(directionTitle_, directionRow));

    auto rangeRow = [](QLabel*& startTitle, QLabel*& endTitle, FormNumberRangeField* field) {
        auto* box = new QWidget();
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        auto* titles = new QHBoxLayout();
        startTitle = greyTitle();
        endTitle = greyTitle();
        titles->addWidget(startTitle, 1);
        titles->addWidget(endTitle, 1);
        column->addLayout(titles);
        column->addWidget(field);
        return box;
    };
    // The starting values match the bloc's own defaults, pages 1 to 5, so field and state agree
    // before the first edit.
    pageRange_ = new FormNumberRangeField({1, 5}, {1, 999}, {1, 999}, [this](FormNumberRangeField::Range r) {
        bloc_->add(PrintPreviewEventUpdateStartEndPage{int(r.first), int(r.second)});
    });
    pageRangeRow_ = rangeRow(pageStartTitle_, pageEndTitle_, pageRange_);
    rows->addWidget(pageRangeRow_);
    // Keeps the range valid for an empty list, where the limits would otherwise run from 1 to 0.
    const int n = std::max(1, int(bloc_->items().size()));
    itemRange_ =
        new FormNumberRangeField({1, double(n)}, {1, double(n)}, {1, double(n)}, [this](FormNumberRangeField::Range r) {
            bloc_->add(PrintPreviewEventUpdatePrintRange{int(r.first), int(r.second)});
        });
    itemRangeRow_ = rangeRow(itemStartTitle_, itemEndTitle_, itemRange_);
    rows->addWidget(itemRangeRow_);

    auto* copiesRow = new QWidget();
    auto* copiesLine = new QHBoxLayout(copiesRow);
    copiesLine->setContentsMargins(0, 0, 0, 0);
    FormNumberFieldConfig copiesConfig;
    copiesConfig.min = QStringLiteral("1");
    copiesConfig.max = QStringLiteral("999");
    copiesConfig.initNumber = 1;
    copiesConfig.defaultOnParseFailure = QStringLiteral("1");
    copiesConfig.onChanged = [this](double value) {
        // Cuts off fractions and then holds the count at one or more: 2.9 becomes 2, and 0.5
        // becomes 0 and then 1.
        bloc_->add(PrintPreviewPrintCountChanged{std::max(1, int(value))});
    };
    copies_ = new FormNumberField(copiesConfig);
    copiesLine->addWidget(copies_, 1);
    collateBox_ = new QWidget();
    auto* collateLine = new QHBoxLayout(collateBox_);
    collateLine->setContentsMargins(12, 0, 0, 0);
    collateTitle_ = greyTitle();
    collate_ = new PSwitch(true, [this](bool on) { bloc_->add(PrintPreviewEventUpdatePrintByCollate{on}); });
    collateLine->addWidget(collateTitle_);
    collateLine->addWidget(collate_);
    copiesLine->addWidget(collateBox_);
    rows->addWidget(titled(copiesTitle_, copiesRow));
    rows->addStretch(1);
    scroll->setWidget(form);
    settingsColumn->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(24, 8, 24, 16);
    cancel_ = AppButton::grey([this] { dialogContext_.pop(); }, translate(QStringLiteral("Cancel")));
    print_ = AppButton::primary([this] { onPrint(); }, translate(QStringLiteral("Print")));
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(print_, 1);
    settingsColumn->addLayout(buttons);

    notice_ = new QWidget();
    notice_->setObjectName(QStringLiteral("sentNotice"));
    auto* noticeLine = new QHBoxLayout(notice_);
    noticeLine->setContentsMargins(24, 6, 24, 6);
    noticeText_ = new QLabel();
    printCenter_ = AppButton::textGreen([] { PrintPreviewPrintAction::openMacPrintCenter(); },
                                        translate(QStringLiteral("Open System Print Center")));
    noticeLine->addWidget(noticeText_, 1);
    noticeLine->addWidget(printCenter_);
    notice_->hide();
    // The name is read from the label when asked for, so it follows the translated text.
    AccessibleDescriptor::of(notice_).role(QAccessible::AlertMessage).name([this] { return noticeText_->text(); });
    settingsColumn->addWidget(notice_);

    splitter_->addWidget(settings);
    pane_ = new PrintPreviewImagePane();
    connect(pane_, &PrintPreviewImagePane::pageChosen, this,
            [this](int page) { bloc_->add(PrintPreviewEventUpdateCurrentPreviewIndex{page}); });
    splitter_->addWidget(pane_);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    splitter_->setChildrenCollapsible(false);

    setTabOrder(printerButton_, directions_[0]);
    // Runs last because it writes to nearly every widget made above, and the grey titles have no
    // text until then.
    retranslate();
}

void PrintPreviewDialog::retranslate() {
    printerTitle_->setText(translate(QStringLiteral("Printer")));
    directionTitle_->setText(translate(QStringLiteral("Print Direction")));
    for (QLabel* l : {pageStartTitle_, itemStartTitle_}) {
        l->setText(translate(QStringLiteral("Start Page")));
    }
    for (QLabel* l : {pageEndTitle_, itemEndTitle_}) {
        l->setText(translate(QStringLiteral("End Page")));
    }
    pageRange_->setFieldLabels(translate(QStringLiteral("Start Page")), translate(QStringLiteral("End Page")));
    itemRange_->setFieldLabels(translate(QStringLiteral("Start Page")), translate(QStringLiteral("End Page")));
    copiesTitle_->setText(translate(QStringLiteral("Print Count")));
    copies_->setFormLabel(translate(QStringLiteral("Print Count")));
    collateTitle_->setText(translate(QStringLiteral("Collate")));
    collate_->setAccessibleName(translate(QStringLiteral("Collate")));
    // A button's text is part of its config, so the config is copied, changed in that one place
    // and set again. The other settings survive.
    for (auto [button, key] : {std::pair{cancel_, "Cancel"}, std::pair{print_, "Print"}}) {
        AppButton::Config config = button->config();
        config.text = translate(QString::fromLatin1(key));
        button->setConfig(config);
    }
    noticeText_->setText(translate(QStringLiteral("Has Sent To Printer")));
    printCenter_->setText(translate(QStringLiteral("Open System Print Center")));
    printerButton_->setPrinterState(printerBloc_.state());
}

void PrintPreviewDialog::changeEvent(QEvent* event) {
    // The title is null until build() has made it, so a language change arriving earlier is passed
    // on without touching the labels.
    if (event->type() == QEvent::LanguageChange && printerTitle_) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

// Shows a bloc state in the widgets. The range and copies fields are not written back, so they
// keep what the user typed.
void PrintPreviewDialog::onState(const PrintPreviewState& state) {
    if (state.kind == PrintPreviewState::Kind::initial) {
        stack_->setCurrentIndex(0);
        return;
    }
    stack_->setCurrentIndex(1);
    const int d = PDirectionTypeExt::directionType(state.direction);
    for (int n = 0; n < 4; ++n) {
        // Qt refuses to uncheck the checked button of an exclusive group, and checking another one
        // clears it. Going from 0 to 2, the call on button 0 does nothing and the call on button 2
        // moves the mark.
        directions_[size_t(n)]->setChecked(n == d);
    }
    pageRangeRow_->setVisible(state.isDynamicLabel);
    itemRangeRow_->setVisible(state.pageCount > 1);
    collateBox_->setVisible(state.showPrintByCollate());
    collate_->setValue(state.printByCollate);
    pane_->setState(state);
}

void PrintPreviewDialog::onPrinterState(const PrinterBlocState& state) {
    printerButton_->setPrinterState(state);
    const bool hasPrinter = bool(state.connectedPrinter);
    // Adds an event only when a printer appears or disappears, while the printer box above is
    // refreshed for every state. A lost printer is reported as an empty resolution.
    if (hasPrinter != hadPrinter_) {
        hadPrinter_ = hasPrinter;
        bloc_->add(PrintPreviewEventConnectedPrinterChanged{hasPrinter ? std::optional<int>(connectedDpi(state))
                                                                       : std::nullopt});
    }
}

void PrintPreviewDialog::onPrint() {
    // There is nothing to print until the bloc has left its initial state.
    if (bloc_->state().kind != PrintPreviewState::Kind::normal) {
        return;
    }
    // The callback may run after the dialog was closed, so it holds a guarded pointer instead of
    // this.
    QPointer<PrintPreviewDialog> self(this);
    (void)PrintPreviewPrintAction::onPrint(QPointer<QWidget>(this), bloc_->state(), printerBloc_.state(), [self] {
        if (self) {
            self->showSentNotice();
        }
    });
}

void PrintPreviewDialog::openSettings() {
    QPointer<PrintPreviewDialog> self(this);
    // Decides which settings dialog to open before anything is awaited, so a selection that
    // changes meanwhile has no effect on it.
    const bool queue = bool(printerBloc_.state().selectedMacSystemPrinter);
    [](QPointer<PrintPreviewDialog> self, bool queue) -> QCoro::Task<void> {
        auto opening = queue ? AppNavigator::showMacSystemPrinterSettingDialog(self)
                             : AppNavigator::showPrinterSettingDialog(self);
        co_await std::move(opening);
        // The preview can be closed while the settings dialog is open, so both the dialog and its
        // bloc are checked before the event is added.
        if (self && self->bloc_ && !self->bloc_->isClosed()) {
            self->bloc_->add(PrintPreviewEventPrinterSettingChanged{});
        }
    }(self, queue);
}

void PrintPreviewDialog::showSentNotice() {
    notice_->show();
    AccessibleDescriptor::announce(notice_);
    // Assigning a new timer destroys the old one. A notice shown again after 1.5 s therefore stays
    // for its full time and is not hidden by the first timer.
    noticeTimer_ = TimerSource::current().createTimer();
    connect(noticeTimer_.get(), &KitTimer::timeout, this, [this] { notice_->hide(); });
    noticeTimer_->start(kNoticeMs, true);
}

void showPrintPreviewDialog(QWidget* context, std::vector<IpBaseItemPtr> items) {
    if (items.empty()) {
        return;
    }
    const AppDialogSpec recipe = AppNavigator::dialogSpec(AppDialog::printPreview);
    CustomDialogOptions options;
    options.dialogWidth = recipe.size.width();
    options.dialogHeight = recipe.size.height();
    options.barrierDismissible = recipe.barrierDismissible;
    // Uses the title from the dialog's spec when there is one, else the general key.
    options.titleKey = recipe.title.value_or(trKey(QStringLiteral("Print Preview")));
    PDialog::openCustomDialog(
        context,
        [items = std::move(items)](const DialogContext& dialog, const PageContext&) -> QWidget* {
            // The lambda is not mutable, so the captured list is const and is copied into the
            // dialog. The printer bloc is looked up through the global navigator's context, not
            // through the caller's widget.
            return new PrintPreviewDialog(
                dialog, items, ContextBlocExt::printerBloc(AppNavigator::globalNavigatorKey.currentContext()));
        },
        options);
}

}  // namespace qp
