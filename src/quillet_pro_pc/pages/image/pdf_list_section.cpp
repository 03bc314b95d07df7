/*
 * Shows the PDF history as a table with tick boxes, or an empty view when there are no files. The
 * page state owns the files and the selection, and the widgets only mirror them: clicks change the
 * state, whose listeners call rebuildRows for a new file list and refreshTicks for a new
 * selection. Rows know their position, not their file, so they are rebuilt whenever the list
 * changes. Opening, renaming and deleting run as coroutines that check after a dialog that the
 * section still exists.
 */
#include "quillet_pro_pc/pages/image/pdf_list_section.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>

#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/image/pdf_state_dy.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/buttons/more_actions_button.h"
#include "quillet_pro_pc/widgets/context_menu/app_context_menu.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {
constexpr QRgb kListTickGreen = Palette::kPrimary;
constexpr QRgb kListFrameGrey = Palette::kCheckFrame;
constexpr QRgb kListGreyText = Palette::kListCaption;
constexpr QRgb kListLine = Palette::kListLine;
// Shared by the rows' menu button and the gap at the end of the column heads, which keeps the two
// lined up.
constexpr int kListMenuColumn = 32;

QLabel* listGreyLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(kListGreyText));
    label->setPalette(palette);
    return label;
}

// A label that cuts its text with an ellipsis at its width.
class ElidedLabel : public QLabel {
  public:
    ElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
        setMinimumWidth(20);
        // Ignored lets the layout set the width without regard to the text. Otherwise a long name
        // would widen its column, and eliding it would change the size hint again.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(full_);
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Cuts from full_, not from the text on show, so a label that grows wider gets its lost
        // characters back.
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

  private:
    QString full_;
};

// The context guards just the empty callback; the coroutine itself may go on after the widget is
// gone. The tasks below therefore hold QPointers and test them after waiting.
void startListTask(QCoro::Task<void> task, QObject* context) {
    QCoro::connect(std::move(task), context, [] {});
}

}  // namespace

// ---------------------------------------------------------------- tick box

PdfTickBox::PdfTickBox(QWidget* parent) : QAbstractButton(parent) {
    // A checkable button flips itself on a click before `clicked` is sent. The list then sets the
    // tick again from the state, which has the last word.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
}

void PdfTickBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With the fixed 18 by 18 size the box runs from (1, 1) to (17, 17), and the tick below goes
    // through (5, 9), (8, 13) and (14, 5).
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kListTickGreen));
        p.drawRoundedRect(box, 3, 3);
        QPainterPath check;
        check.moveTo(box.left() + 4, box.center().y());
        check.lineTo(box.left() + 7, box.bottom() - 4);
        check.lineTo(box.right() - 3, box.top() + 4);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(check);
    } else {
        p.setPen(QPen(QColor::fromRgba(kListFrameGrey), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 3, 3);
    }
    if (hasFocus()) {
        p.setPen(QPen(QColor::fromRgba(kListTickGreen), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the one-pixel line on pixel centres, so that it stays sharp
        // and inside the widget.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// ---------------------------------------------------------------- row

PdfFileRow::PdfFileRow(const PdfFile& file, int position, QWidget* parent)
    : QAbstractButton(parent), position_(position) {
    // The whole row is a button with another button inside it. The tick box takes its own clicks,
    // while clicks on the plain labels pass up to the row and open the file.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    tick_ = new PdfTickBox(this);
    row->addWidget(tick_);

    auto* nameBox = new QWidget(this);
    auto* nameRow = new QHBoxLayout(nameBox);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(8);
    auto* icon = new QLabel(nameBox);
    icon->setPixmap(MaterialIcon::pixmap(QStringLiteral("picture_as_pdf"), 24, QColor(0xE5, 0x39, 0x35)));
    nameRow->addWidget(icon);
    name_ = new ElidedLabel(file.displayName, nameBox);
    name_->setToolTip(file.displayName);
    nameRow->addWidget(name_, 1);
    // The stretches 3, 3 and 2 repeat those of the column heads, as do the margins and spacing.
    // Change them together: 800 spare pixels split into 300, 300 and 200 in both, as long as no
    // minimum width interferes.
    row->addWidget(nameBox, 3);

    auto* folder = new ElidedLabel(file.directoryPath(), this);
    QPalette palette = folder->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(kListGreyText));
    folder->setPalette(palette);
    folder->setToolTip(file.directoryPath());
    row->addWidget(folder, 3);
    row->addWidget(listGreyLabel(file.addedAtFormatted(), this), 2);

    // The menu gets its entries in rebuildRows, because renaming and deleting act on the list and
    // not on the row.
    menu_ = MoreActionsButton::withMenu(kListMenuColumn, this, &menuButton_);
    row->addWidget(menu_);

    // Copied because the name callbacks outlive `file`, which is a reference that need not last
    // beyond the constructor.
    const QString shown = file.displayName;
    AccessibleDescriptor::of(this)
        .role(QAccessible::Button)
        .name([shown] { return shown; })
        .action(QAccessibleActionInterface::pressAction(), [this] { click(); });
    AccessibleDescriptor::of(tick_)
        .role(QAccessible::CheckBox)
        .name([shown] { return shown; })
        .state([this](QAccessible::State& s) {
            s.checkable = true;
            s.checked = tick_->isChecked();
        })
        .action(QAccessibleActionInterface::toggleAction(), [this] { tick_->click(); });
}

void PdfFileRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (underMouse() || hasFocus()) {
        p.fillRect(rect(), QColor(0xF5, 0xF5, 0xF5));
    }
    p.setPen(QColor::fromRgba(kListLine));
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
    if (hasFocus()) {
        p.setPen(QPen(QColor::fromRgba(kListTickGreen), 1, Qt::DotLine));
        // drawRect with a one-pixel pen reaches one pixel past the given width and height; without
        // the shrink the right and bottom edges would be cut off.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PdfFileRow::keyPressEvent(QKeyEvent* event) {
    // Covers both the main Return key and the keypad's Enter; other keys, Space among them, keep
    // the base button's handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---------------------------------------------------------------- list

PdfListSectionWidget::PdfListSectionWidget(QPointer<PdfState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)) {
    stack_ = new QStackedLayout(this);
    empty_ = EmptyWidget::center(std::nullopt, this);
    stack_->addWidget(empty_);

    list_ = new QWidget(this);
    auto* column = new QVBoxLayout(list_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(translate(QStringLiteral("历史文件")), list_);
    QFont bold = title->font();
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    // Hidden by refreshTicks while nothing is selected. The print button stays visible instead,
    // and printSelected answers an empty selection with a warning.
    delete_ = AppButton::danger([this] { deleteSelected(); }, translate(QStringLiteral("Delete")), {}, list_);
    header->addWidget(delete_);
    print_ = AppButton::primary([this] { printSelected(); }, translate(QStringLiteral("Print")), {}, list_);
    header->addWidget(print_);
    column->addLayout(header);

    auto* heads = new QHBoxLayout();
    heads->setContentsMargins(12, 0, 12, 0);
    heads->setSpacing(10);
    selectAll_ = new PdfTickBox(list_);
    AccessibleDescriptor::of(selectAll_)
        .role(QAccessible::CheckBox)
        .name([] { return translate(QStringLiteral("Select All")); })
        .state([this](QAccessible::State& s) {
            s.checkable = true;
            s.checked = selectAll_->isChecked();
        })
        .action(QAccessibleActionInterface::toggleAction(), [this] { selectAll_->click(); });
    connect(selectAll_, &QAbstractButton::clicked, this, [this] {
        if (!state_) {
            return;
        }
        // Asks the state, not the box, which has already flipped itself. With two of three files
        // selected a click selects all three; with all three selected it clears them.
        if (state_->isAllSelectedFile()) {
            state_->clearSelection();
        } else {
            state_->selectAll();
        }
    });
    heads->addWidget(selectAll_);
    heads->addWidget(listGreyLabel(translate(QStringLiteral("文件名")), list_), 3);
    heads->addWidget(listGreyLabel(translate(QStringLiteral("文件位置")), list_), 3);
    heads->addWidget(listGreyLabel(translate(QStringLiteral("创建时间")), list_), 2);
    heads->addSpacing(kListMenuColumn);
    column->addLayout(heads);

    auto* scroll = new QScrollArea(list_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // the rows take the keyboard, not their frame
    auto* rowsHost = new QWidget(scroll);
    rowsLayout_ = new QVBoxLayout(rowsHost);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // The stretch stays the last item and pushes the rows to the top; rebuildRows relies on it
    // when it picks the insert position.
    rowsLayout_->addStretch(1);
    scroll->setWidget(rowsHost);
    column->addWidget(scroll, 1);
    stack_->addWidget(list_);

    if (state_) {
        // A changed selection merely updates the ticks, so the row widgets, the focus and the
        // scroll position survive it; a changed file list replaces the rows.
        state_->pdfFiles().listen(this, [this](const QList<PdfFile>&) { rebuildRows(); });
        state_->selectedIndexesObservable().listen(this, [this](const QList<int>&) { refreshTicks(); });
    }
    rebuildRows();
}

// Replaces all rows with new ones for the state's current files and picks the page to show. A null
// state is treated as an empty list.
void PdfListSectionWidget::rebuildRows() {
    // Has to be read before the old rows are hidden, since hiding a focused widget takes the focus
    // away from it.
    const bool hadFocus = std::any_of(rows_.begin(), rows_.end(), [](PdfFileRow* row) {
        return row->isAncestorOf(QApplication::focusWidget()) || row->hasFocus();
    });
    for (PdfFileRow* row : rows_) {
        // deleteLater, because this may run inside a signal of the very row being removed. Until
        // the event loop deletes them the old rows are hidden, so they take no room beside the new
        // ones.
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    const QList<PdfFile> files = state_ ? state_->pdfFileList() : QList<PdfFile>{};
    stack_->setCurrentWidget(files.isEmpty() ? empty_ : list_);
    for (int i = 0; i < files.size(); ++i) {
        auto* row = new PdfFileRow(files.at(i), i, rowsLayout_->parentWidget());
        // The callbacks keep the position by value. It stays right because a change of the file
        // list brings new rows with new callbacks.
        connect(row, &QAbstractButton::clicked, this, [this, i] { openFile(i); });
        connect(row->tickBox(), &QAbstractButton::clicked, this, [this, i] {
            if (state_) {
                state_->toggleSelect(i);
            }
        });
        QList<AppContextMenuItemModel> entries;
        entries << PatternContextMenuItems::rename([this, i] { renameFile(i); });
        entries << PatternContextMenuItems::remove([this, i] { deleteFile(i); });
        row->menu()->setItems(entries);
        // Inserts just before the stretch: with the stretch alone count() is 1 and the row goes to
        // 0, with two rows before it count() is 3 and the row goes to 2.
        rowsLayout_->insertWidget(rowsLayout_->count() - 1, row);
        rows_ << row;
    }
    refreshTicks();
    if (hadFocus) {
        if (!rows_.isEmpty()) {
            rows_.first()->setFocus();
        } else {
            print_->setFocus();
        }
    }
}

// Copies the selection from the state to the widgets. setChecked does not send `clicked`, so this
// cannot come back as another toggle.
void PdfListSectionWidget::refreshTicks() {
    const bool any = state_ && state_->hasSelectedFiles();
    delete_->setVisible(any);
    selectAll_->setChecked(state_ && state_->isAllSelectedFile());
    for (PdfFileRow* row : rows_) {
        row->tickBox()->setChecked(state_ && state_->isSelected(row->position()));
    }
}

void PdfListSectionWidget::printSelected() {
    if (!state_) {
        return;
    }
    if (!state_->hasSelectedFiles()) {
        AppToast::warning(translate(QStringLiteral("请先选择要打印的文件")));
        return;
    }
    // Print goes the same way as opening a row, with the selected positions in place of a single
    // one.
    startListTask(PdfStateDy::enterEditModeSafe(state_, this, state_->selectedIndexes()), this);
}

void PdfListSectionWidget::openFile(int position) {
    if (state_) {
        // Opens this file alone; the ticked rows play no part and keep their ticks here.
        startListTask(PdfStateDy::enterEditModeSafe(state_, this, {position}), this);
    }
}

void PdfListSectionWidget::deleteSelected() {
    QPointer<PdfListSectionWidget> self(this);
    // The lambda captures nothing and takes `self` as a parameter: parameters are copied into the
    // coroutine, while captures would die with the temporary lambda at the first wait.
    startListTask(
        [](QPointer<PdfListSectionWidget> self) -> QCoro::Task<void> {
            DeleteConfirmOptions options;
            options.title = translate(QStringLiteral("确认删除"));
            options.message = translate(QStringLiteral("Are you sure you want to delete the selected PDF files?"));
            auto asking = PDialog::showDeleteConfirmDialog(self, options);
            const bool confirmed = co_await std::move(asking);
            // The section may have been closed while the dialog was open, so a confirmed answer
            // counts only if it still exists.
            if (confirmed && self) {
                co_await PdfStateDy::removeSelectedFilesSafe(self->state_);
            }
        }(self),
        this);
}

void PdfListSectionWidget::renameFile(int position) {
    // Keeps the lookup below within the list, since at() must not be given a position outside it.
    if (!state_ || !state_->isValidPdfIndex(position)) {
        return;
    }
    const QString shown = state_->pdfFileList().at(position).displayName;
    startListTask(
        [](QPointer<PdfListSectionWidget> self, int position, QString shown) -> QCoro::Task<void> {
            InputDialogOptions options;
            options.initContent = PdfStateDy::renameInitialText(shown);
            options.hintText = translate(QStringLiteral("请输入文件名称"));
            options.emptyTipText = translate(QStringLiteral("文件名称不能为空"));
            options.maxLength = 100;
            auto asking = PDialog::showInputDialog(self, translate(QStringLiteral("Rename")), options);
            const std::optional<QString> answer = co_await std::move(asking);
            // No answer means the dialog was cancelled. The section and the state are tested
            // separately, as either can go away during the wait.
            if (!answer || !self || !self->state_) {
                co_return;
            }
            // The typed text is passed through renamedDisplayName first; when that yields no name,
            // nothing is renamed.
            if (const std::optional<QString> name = PdfStateDy::renamedDisplayName(*answer)) {
                PdfStateDy::renamePdfFileSafe(*self->state_, position, *name);
            }
        }(QPointer<PdfListSectionWidget>(this), position, shown),
        this);
}

void PdfListSectionWidget::deleteFile(int position) {
    if (!state_ || !state_->isValidPdfIndex(position)) {
        return;
    }
    // The name is read before the dialog opens and travels as a copy, so the question does not
    // depend on the list while it waits.
    const QString shown = state_->pdfFileList().at(position).displayName;
    startListTask(
        [](QPointer<PdfListSectionWidget> self, int position, QString shown) -> QCoro::Task<void> {
            DeleteConfirmOptions options;
            options.title = translate(QStringLiteral("确认删除"));
            const QVariantList args{shown};
            // The name takes the place of %s, so for "a.pdf" the question names a.pdf.
            options.message = translateWithArgs(QStringLiteral("确定要删除文件 %s 吗?"), args);
            auto asking = PDialog::showDeleteConfirmDialog(self, options);
            const bool confirmed = co_await std::move(asking);
            if (confirmed && self) {
                co_await PdfStateDy::removePdfFileSafe(self->state_, position);
            }
        }(QPointer<PdfListSectionWidget>(this), position, shown),
        this);
}

}  // namespace qp
