/*
 * Shows a date and a time of day as two form controls that display what their owner last
 * configured. Mouse, keyboard and accessibility press all reach the same call that opens a
 * calendar in a popover, and a chosen day closes that popover before it goes to the owner's
 * callback. The time control builds a number field for each component its format asks for, and
 * joins one edited component with the others from the stored time. Neither control stores what it
 * reports, so the owner has to pass the new value back through setConfig().
 */
#include "quillet_pro_pc/widgets/form/form_date_time.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"
#include "quillet_pro_pc/widgets/form/form_popover.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/keyboard_focus.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {
// Translation keys and not display text: build() translates them once, and retitle() again when
// the language changes.
const QString kHour = QStringLiteral("Hour");
const QString kMinute = QStringLiteral("Minute");
const QString kSecond = QStringLiteral("Second");
}  // namespace

// ---- FormDateSelector

FormDateSelector::FormDateSelector(FormDateSelectorConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
    setFixedHeight(kHeight);
    // A button with a pop-up calendar; the row's title names it and the date describes it.
    AccessibleDescriptor::of(this)
        .role(QAccessible::Button)
        .name([this] { return accessibleName().isEmpty() ? buttonText() : accessibleName(); })
        .description([this] { return buttonText(); })
        .state([this](QAccessible::State& s) {
            // Derived from popover_, so that pointer has to be up to date before a state change is
            // announced.
            s.hasPopup = true;
            s.expanded = popover_ != nullptr;
            s.collapsed = popover_ == nullptr;
        })
        .action(QAccessibleActionInterface::pressAction(), [this] { openCalendar(); });
    setMinimumWidth(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setEnabled(config_.enabled);
    setCursor(Qt::PointingHandCursor);
}

// The closed handler writes popover_ and calls update() on this widget. Cutting the connection
// first keeps close() from running it while the widget is being destroyed.
FormDateSelector::~FormDateSelector() {
    if (popover_) {
        popover_->disconnect(this);
        popover_->close();
    }
}

void FormDateSelector::setConfig(FormDateSelectorConfig config) {
    config_ = std::move(config);
    setEnabled(config_.enabled);
    // A disabled selector must not go on offering days, so an open calendar is closed. Otherwise
    // it stays open with the day it was opened on, and the new date is read at the next opening.
    if (!config_.enabled && popover_) {
        popover_->close();
    }
    update();
}

// Without a formatter the text is the ISO date alone, such as 2024-03-05, with the time left out;
// an invalid date then gives an empty text.
QString FormDateSelector::buttonText() const {
    return config_.formatDate ? config_.formatDate(config_.date) : config_.date.date().toString(Qt::ISODate);
}

// The cast holds because openCalendar() is the only place that fills popover_, and it passes a
// QCalendarWidget as the content.
QCalendarWidget* FormDateSelector::calendar() const {
    return popover_ ? static_cast<QCalendarWidget*>(popover_->content()) : nullptr;
}

void FormDateSelector::openCalendar() {
    // The popover_ check keeps a repeated press or key from stacking a second calendar on the
    // first.
    if (!config_.enabled || popover_) {
        return;
    }
    auto* calendar = new QCalendarWidget;
    calendar->setSelectionMode(QCalendarWidget::SingleSelection);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    const QDate day = config_.date.date();
    // With an invalid date the calendar keeps Qt's default, the current day and month.
    if (day.isValid()) {
        calendar->setSelectedDate(day);
        calendar->setCurrentPage(day.year(), day.month());
    }
    popover_ = new FormPopover(this, calendar);
    // A mouse click arrives as clicked and the Return or Enter key as activated, so both are
    // needed to serve mouse and keyboard.
    connect(calendar, &QCalendarWidget::clicked, this, [this](QDate date) { reportChoice(date); });
    connect(calendar, &QCalendarWidget::activated, this, [this](QDate date) { reportChoice(date); });
    connect(popover_, &FormPopover::closed, this, [this] {
        // Cleared before the notification, since the accessible state is computed from it;
        // openCalendar() also refuses to open until it is null.
        popover_ = nullptr;
        QAccessible::State changed;
        changed.expanded = true;
        AccessibleDescriptor::notifyStateChanged(this, changed);
        update();
    });
    popover_->open(PopoverAnchor::bottomStart);
    QAccessible::State changed;
    // Set to true on opening and on closing alike: it names the state that changed, not the new
    // value.
    changed.expanded = true;
    AccessibleDescriptor::notifyStateChanged(this, changed);
}

// A valid day is reported at midnight, anything else as the configured date with its time. From
// 2024-03-05 14:30, choosing the 7th reports 2024-03-07 00:00, while no day reports 2024-03-05
// 14:30 again.
void FormDateSelector::reportChoice(std::optional<QDate> day) {
    QDateTime chosen = config_.date;
    if (day && day->isValid()) {
        chosen = QDateTime(*day, QTime(0, 0));
    }
    // Closing the popover runs handlers that might delete this selector, so config_ is read
    // afterwards only if the guard still points to it.
    QPointer<FormDateSelector> self(this);
    // The calendar closes once a day is chosen.
    if (popover_) {
        popover_->close();
    }
    if (self && config_.onChanged) {
        // The owner may call setConfig() or delete the selector from inside the callback, which
        // would destroy the stored function while it runs. The local copy keeps it alive.
        auto onChanged = config_.onChanged;
        onChanged(chosen);
    }
}

void FormDateSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path. The half-pixel inset keeps the whole stroke
    // inside the widget: at width 100 the path runs from 0.5 to 99.5 and the line covers 0 to 100.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor outline = QColor::fromRgba(Palette::kLine);
    if (underMouse() && config_.enabled) {
        outline = QColor::fromRgba(Palette::kBorderHover);
    }
    p.setPen(QPen(outline, 1));
    p.setBrush(QColor::fromRgba(Palette::kBarGround));
    p.drawRoundedRect(box, 4, 4);
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(config_.enabled ? QColor::fromRgba(Palette::kTextDark) : QColor::fromRgba(Palette::kDisabled));
    const QRect textBox = rect().adjusted(8, 0, -8, 0);
    const Qt::Alignment start = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    p.drawText(textBox, Qt::AlignVCenter | start,
               QFontMetrics(f).elidedText(buttonText(), Qt::ElideRight, textBox.width()));
    if (showsFocusRing(this)) {
        paintFocusRing(p, QRectF(rect()), 4);
    }
}

void FormDateSelector::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        pressed_ = true;
        return;
    }
    QWidget::mousePressEvent(event);
}

void FormDateSelector::mouseReleaseEvent(QMouseEvent* event) {
    // Only a press that began here counts (not the release of the press that closed the panel).
    const bool pressed = std::exchange(pressed_, false);
    // The release also has to fall inside the button, so dragging off it cancels the press.
    if (event->button() == Qt::LeftButton && pressed && rect().contains(event->position().toPoint())) {
        event->accept();
        openCalendar();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void FormDateSelector::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event) || event->key() == Qt::Key_Down) {
        event->accept();
        openCalendar();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FormDateSelector::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The text and colours are worked out while painting, so a repaint is enough to pick up a new
    // language or enabled state.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::EnabledChange) {
        update();
    }
}

// ---- FormTimeSelector

FormTimeSelector::FormTimeSelector(FormTimeSelectorConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
    // Has to exist before build(), which casts layout() to this type.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    build();
}

// The match is case-sensitive: "hh:mm" gives the 12-hour clock, "HH:mm" the 24-hour one.
bool FormTimeSelector::twelveHour() const { return config_.format.contains(QLatin1Char('h')); }

// On the 12-hour clock 0 is shown as 12, 12 stays 12 and 15 becomes 3; report() does the reverse.
int FormTimeSelector::shownHour() const {
    const int hour = config_.time.time().hour();
    if (!twelveHour()) {
        return hour;
    }
    if (hour > 12) {
        return hour - 12;
    }
    return hour == 0 ? 12 : hour;
}

void FormTimeSelector::build() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    for (FormItemContainer* r : std::as_const(rows_)) {
        row->removeWidget(r);
        r->hide();
        // Deletion is deferred because a rebuild can start inside a field's own callback, when the
        // owner answers a report with a new format.
        r->deleteLater();
    }
    rows_.clear();
    // Components the format leaves out stay null, which refreshFields() and retitle() rely on.
    hour_ = minute_ = second_ = nullptr;
    auto addComponent = [&](const QString& key) {
        // The 0 to 0 range is only a start value; refreshFields() sets the real bounds at the end
        // of build().
        auto* field = new FormNumberField(
            FormNumberFieldConfig{.digits = 0, .max = QStringLiteral("0"), .min = QStringLiteral("0"), .step = 1});
        FormItemContainerConfig c;
        c.title = translate(key);
        c.child = field;
        auto* container = new FormItemContainer(std::move(c), this);
        row->addWidget(container, 1);
        rows_.append(container);
        return field;
    };
    // The hour is shown whatever the format says. The order of these calls is the row order that
    // retitle() expects.
    hour_ = addComponent(kHour);
    if (config_.format.contains(QLatin1Char('m'))) {
        minute_ = addComponent(kMinute);
    }
    if (config_.format.contains(QLatin1Char('s'))) {
        second_ = addComponent(kSecond);
    }
    refreshFields();
}

void FormTimeSelector::refreshFields() {
    const QTime t = config_.time.time();
    FormNumberFieldConfig hour{.digits = 0, .step = 1};
    // The bounds are the shortest texts of the reals 0.0 ... 23.0 or 1.0 ... 12.0.
    hour.min = twelveHour() ? QStringLiteral("1") : QStringLiteral("0");
    hour.max = twelveHour() ? QStringLiteral("12") : QStringLiteral("23");
    hour.initNumber = shownHour();
    hour.enabled = config_.enabled;
    hour.removeTrailingZeros = false;
    hour.onChanged = [this](double v) { report(static_cast<int>(v), std::nullopt, std::nullopt); };
    hour_->setConfig(std::move(hour));
    auto minuteOrSecond = [this](int value, bool isMinute) {
        FormNumberFieldConfig c{.digits = 0, .max = QStringLiteral("59"), .min = QStringLiteral("0"), .step = 1};
        c.initNumber = value;
        c.enabled = config_.enabled;
        c.removeTrailingZeros = false;
        c.onChanged = [this, isMinute](double v) {
            isMinute ? report(std::nullopt, static_cast<int>(v), std::nullopt)
                     : report(std::nullopt, std::nullopt, static_cast<int>(v));
        };
        return c;
    };
    if (minute_) {
        minute_->setConfig(minuteOrSecond(t.minute(), true));
    }
    if (second_) {
        second_->setConfig(minuteOrSecond(t.second(), false));
    }
}

void FormTimeSelector::setConfig(FormTimeSelectorConfig config) {
    // Compared before config_ is overwritten. Fields are kept when the same components remain, so
    // an edit is not interrupted by new widgets: "HH:mm" to "hh:mm" only changes bounds and
    // values, while "HH:mm" to "HH:mm:ss" rebuilds.
    const bool sameComponents = config.format.contains(QLatin1Char('m')) == config_.format.contains(QLatin1Char('m')) &&
                                config.format.contains(QLatin1Char('s')) == config_.format.contains(QLatin1Char('s'));
    config_ = std::move(config);
    if (sameComponents) {
        refreshFields();
    } else {
        build();
    }
}

// Takes the one edited component and fills the others from the stored time. On the 12-hour clock
// with 15:20:10 stored, hour 4 gives 16:20:10 and hour 12 gives 12:20:10; with 00:20:10 stored,
// hour 12 gives 00:20:10.
void FormTimeSelector::report(std::optional<int> hour, std::optional<int> minute, std::optional<int> second) {
    const QTime t = config_.time.time();
    int newHour = t.hour();
    if (hour) {
        const int h = *hour;
        if (!twelveHour()) {
            newHour = h;
        } else {
            // The 12-hour clock keeps the half of the day.
            const bool afternoon = t.hour() > 11;
            if (h == 12) {
                newHour = afternoon ? 12 : 0;
            } else {
                newHour = afternoon ? h + 12 : h;
            }
        }
    }
    const QTime time(newHour, minute.value_or(t.minute()), second.value_or(t.second()));
    // A component out of range makes QTime invalid, and the edit is then dropped without a report.
    if (!time.isValid() || !config_.onChanged) {
        return;
    }
    auto onChanged = config_.onChanged;
    onChanged(QDateTime(config_.time.date(), time));
}

void FormTimeSelector::retitle() {
    const QString keys[] = {kHour, kMinute, kSecond};
    int i = 0;
    for (FormItemContainer* r : std::as_const(rows_)) {
        // The rows are hour, then minute when shown, then second when shown.
        while (i < 3 && ((i == 1 && !minute_) || (i == 2 && !second_))) {
            ++i;
        }
        if (i < 3) {
            r->setTitle(translate(keys[i++]));
        }
    }
}

void FormTimeSelector::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retitle();
    }
}

}  // namespace qp
