/*
 * Shows the progress of one print job and lets the user cancel or dismiss it. The dialog owns a
 * bloc that relays the runner's states; onState closes the dialog, shows a toast or passes the
 * state to draw, which picks the waiting or the progress page and fills the title row and the bar.
 * The last drawn state is kept so that a language change can redraw it. Destroying the dialog also
 * closes the runner.
 */
#include "quillet_pro_pc/pages/print_progress_dialog/print_progress_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"

namespace qp {

QString passivePrinterStatesText(const std::optional<PrinterStateList>& states) {
    if (!states) {
        return {};
    }
    // An empty list must be tested before all_of, which is true for an empty range and would hide
    // the warning. No list at all means there is nothing to show.
    if (states->empty()) {
        return translate(QStringLiteral("Printer status abnormal"));
    }
    const bool allFine = std::all_of(states->begin(), states->end(), [](PrinterState s) {
        return s == PrinterState::normal || s == PrinterState::printing;
    });
    if (allFine) {
        return {};
    }
    // Once one state is not fine, the whole list is shown, so a normal state beside a faulty one
    // is named as well.
    QStringList names;
    for (PrinterState s : *states) {
        names << translate(QString::fromUtf8(printerStateText(s).data(), int(printerStateText(s).size())));
    }
    return names.join(QLatin1Char(','));
}

// ---------------------------------------------------------------- title row

SendProgressTitle::SendProgressTitle(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    icon_ = new QLabel(this);
    icon_->setFixedSize(24, 24);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("sendProgressTitle"));
    QFont bold = title_->font();
    bold.setPixelSize(14);
    title_->setFont(bold);
    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("sendProgressCounter"));
    row->addWidget(icon_);
    row->addWidget(title_, 1);
    row->addWidget(counter_);
}

// The icon, its color and the title follow the state type alone; the counter follows the numbers
// alone, so both can change independently.
void SendProgressTitle::setValues(int currentIndex, int allTaskCount, PrintProgressStateType type) {
    QColor color;
    QString title;
    switch (type) {
        case PrintProgressStateType::done:
            iconName_ = QStringLiteral("check_circle");
            color = QColor::fromRgba(SendProgressIndicator::kGreen);
            title = QStringLiteral("Send done");
            break;
        case PrintProgressStateType::failed:
            iconName_ = QStringLiteral("error");
            color = QColor::fromRgba(SendProgressIndicator::kRed);
            title = QStringLiteral("Print failed, please retry");
            break;
        case PrintProgressStateType::waitingStart:
            iconName_ = QStringLiteral("print");
            color = QColor::fromRgba(SendProgressIndicator::kGreen);
            title = QStringLiteral("Loading");
            break;
        case PrintProgressStateType::normal:
            iconName_ = QStringLiteral("print");
            color = QColor::fromRgba(SendProgressIndicator::kGreen);
            title = QStringLiteral("Printing...");
            break;
    }
    icon_->setPixmap(MaterialIcon::pixmap(iconName_, 24, color));
    title_->setText(translate(title));
    // The index counts from 0, so index 0 of 3 reads "1/3" and index 2 reads "3/3". An index equal
    // to the count means that all tasks are through and gives "Send done". Without tasks the
    // counter is hidden.
    if (allTaskCount > 0) {
        counter_->setText(currentIndex == allTaskCount
                              ? translate(QStringLiteral("Send done"))
                              : QStringLiteral("%1/%2").arg(currentIndex + 1).arg(allTaskCount));
        counter_->show();
    } else {
        counter_->clear();
        counter_->hide();
    }
    title_->setAccessibleName(title_->text());
    counter_->setAccessibleName(counter_->text());
}

// ---------------------------------------------------------------- bar

SendProgressIndicator::SendProgressIndicator(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 1000);
    setTextVisible(false);
    setFixedHeight(8);
}

void SendProgressIndicator::setValues(double percent, PrintProgressStateType type) {
    type_ = type;
    // The percentage runs from 0 to 100 and is clamped, so an out-of-range value cannot draw
    // outside the track. A done state fills the bar whatever percentage came with it.
    fill_ = type == PrintProgressStateType::done ? 1.0 : std::clamp(percent / 100.0, 0.0, 1.0);
    // The painting uses fill_; the rounded value keeps the QProgressBar itself in step on its
    // range of 1000. For example, 45.67 percent is stored as 457.
    setValue(int(std::lround(fill_ * 1000)));
    update();
}

QColor SendProgressIndicator::fillColor() const {
    return QColor::fromRgba(type_ == PrintProgressStateType::failed ? kRed : kGreen);
}

QColor SendProgressIndicator::trackColor() const {
    // A failed job paints the track in the same red as the fill, so the entire bar turns red
    // however far it had come.
    return QColor::fromRgba(type_ == PrintProgressStateType::failed ? kRed : kTrack);
}

// Replaces the style's own drawing completely. The radius is half the height, which gives round
// ends, and at fill 0 only the track is drawn.
void SendProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r = rect();
    const qreal radius = r.height() / 2;
    p.setBrush(trackColor());
    p.drawRoundedRect(r, radius, radius);
    if (fill_ > 0) {
        p.setBrush(fillColor());
        p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * fill_, r.height()), radius, radius);
    }
}

// ---------------------------------------------------------------- dialog

PrintProgressDialog::PrintProgressDialog(PrintJobRunner* runner, DialogContext dialogContext, QWidget* parent)
    : QWidget(parent), runner_(runner), dialogContext_(std::move(dialogContext)) {
    setObjectName(QStringLiteral("printProgressDialog"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 20);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);

    waiting_ = new QWidget();
    {
        auto* column = new QVBoxLayout(waiting_);
        column->setContentsMargins(0, 0, 0, 0);
        waitingTitle_ = new QLabel();
        QFont bold = waitingTitle_->font();
        bold.setBold(true);
        waitingTitle_->setFont(bold);
        column->addWidget(waitingTitle_);
        auto* spinner = new QProgressBar();
        // A range of 0 to 0 makes a QProgressBar show a busy animation, since there is no progress
        // to measure yet.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedHeight(6);
        spinner->setObjectName(QStringLiteral("printProgressSpinner"));
        column->addStretch(1);
        column->addWidget(spinner);
        column->addStretch(1);
        waitingCancel_ = AppButton::grey([this] { cancel(); }, translate(QStringLiteral("Cancel")));
        column->addWidget(waitingCancel_, 0, Qt::AlignHCenter);
    }
    stack_->addWidget(waiting_);

    progress_ = new QWidget();
    {
        auto* column = new QVBoxLayout(progress_);
        column->setContentsMargins(0, 0, 0, 0);
        states_ = new QLabel();
        states_->setObjectName(QStringLiteral("passivePrinterStates"));
        states_->setAlignment(Qt::AlignCenter);
        states_->setWordWrap(true);
        states_->setStyleSheet(QStringLiteral("color: #FF4D4F;"));
        column->addWidget(states_);
        column->addStretch(1);
        title_ = new SendProgressTitle();
        column->addWidget(title_);
        indicator_ = new SendProgressIndicator();
        column->addWidget(indicator_);
        column->addStretch(1);
        auto* buttons = new QHBoxLayout();
        cancel_ = AppButton::grey([this] { cancel(); }, translate(QStringLiteral("Cancel")));
        done_ = AppButton::primary([this] { closeDialog(); }, translate(QStringLiteral("Done")));
        buttons->addStretch(1);
        buttons->addWidget(cancel_);
        buttons->addWidget(done_);
        buttons->addStretch(1);
        column->addLayout(buttons);
    }
    stack_->addWidget(progress_);

    // The bloc comes after both pages because draw writes to their widgets. Its signal reports
    // only later changes, so the state it already holds is drawn by hand.
    bloc_ = new PrintProgressBloc(runner_, this);
    connect(bloc_, &PrintProgressBloc::stateChanged, this, &PrintProgressDialog::onState);
    draw(bloc_->state());
}

// The bloc is a child and outlives this destructor body, so it is disconnected first: a state
// emitted while the runner closes would otherwise reach a dialog that is being destroyed.
PrintProgressDialog::~PrintProgressDialog() {
    if (bloc_) {
        disconnect(bloc_, nullptr, this, nullptr);
    }
    if (runner_) {
        runner_->closeAndDelete();
    }
}

void PrintProgressDialog::onState(const PrintProgressState& state) {
    switch (state.kind) {
        case PrintProgressState::Kind::needClose:
            closeDialog();
            return;
        // A lost connection only raises a toast. The dialog stays open with the last drawn state,
        // and shown_ is left unchanged.
        case PrintProgressState::Kind::disconnected:
            AppToast::warning(translate(QStringLiteral("Disconnect")));
            return;
        default:
            draw(state);
    }
}

void PrintProgressDialog::draw(const PrintProgressState& state) {
    shown_ = state;
    waitingTitle_->setText(translate(QStringLiteral("Printing")));
    waitingTitle_->setAccessibleName(waitingTitle_->text());
    // Returns before the progress page is updated; its widgets keep their old content, out of
    // sight, until a state of another type arrives.
    if (state.stateType == PrintProgressStateType::waitingStart) {
        stack_->setCurrentWidget(waiting_);
        return;
    }
    stack_->setCurrentWidget(progress_);
    const QString statesText = passivePrinterStatesText(state.printerStates);
    states_->setText(statesText);
    states_->setAccessibleName(statesText);
    states_->setVisible(!statesText.isEmpty());
    title_->setValues(state.currentIndex, state.allTaskCount, state.stateType);
    indicator_->setValues(state.percent, state.stateType);
    indicator_->setAccessibleName(title_->titleLabel()->text());
    // Exactly one of the two buttons is visible: Cancel while the job runs, Done once it has
    // finished or failed.
    const bool running = state.stateType == PrintProgressStateType::normal;
    cancel_->setVisible(running);
    done_->setVisible(!running);
}

// The job is told to stop before the dialog closes, because closing may destroy the dialog and
// with it the bloc that passes the request on.
void PrintProgressDialog::cancel() {
    if (bloc_) {
        bloc_->cancel();
    }
    closeDialog();
}

void PrintProgressDialog::closeDialog() {
    if (dialogContext_) {
        dialogContext_.pop();
    }
}

void PrintProgressDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // Button captions live in their configs and are not touched by draw, so they are
        // translated again here. The labels get their new text by drawing the last state again.
        for (auto [button, key] :
             {std::pair{cancel_, "Cancel"}, std::pair{waitingCancel_, "Cancel"}, std::pair{done_, "Done"}}) {
            AppButton::Config config = button->config();
            config.text = translate(QString::fromLatin1(key));
            button->setConfig(config);
        }
        draw(shown_);
    }
    QWidget::changeEvent(event);
}

}  // namespace qp
