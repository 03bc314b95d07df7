/*
 * Builds the panel that edits a label's date item and keeps it in step with that item. Edits leave
 * through callbacks or the tab's draw manager, and setItem brings the stored state back into the
 * widgets. In real time a timer listener refreshes the shown moment; otherwise the pickers show
 * the stored date and time. The time offset is held as one signed number of seconds, split into
 * days, hours and minutes for the fields and put together again on each edit. The two pickers are
 * created in the constructor alone, so an item whose show flags change needs a new panel.
 */
#include "quillet_pro_pc/pages/edit_main/panels/date_info_side.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cstdlib>

#include "fluxon_component/async/container_hook.h"
#include "fluxon_component/extensions/kw_date_time.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

// Without a date item this gives a default one, so callers can read fields freely. Where another
// fallback is wanted, such as the formats or a zero offset, they test item.dateItem themselves.
VEKDateItem dateOf(const DrawAttributeItem& item) { return item.dateItem.value_or(VEKDateItem{}); }

// The parts of a time offset as its fields show them, largest first: title, object name, largest
// value, the seconds in one and in the part above (0 for days, which nothing above wraps).
struct OffsetPart {
    const char* title;
    const char* name;
    const char* max;
    qint64 seconds;
    qint64 wrap;
};
// The order is a contract: the index of an entry is also the index in offsetFields_ and the
// `changed` argument of sendOffset. Each wrap is the seconds of the entry above, and the hour and
// minute limits are one below wrap / seconds, as 86400 / 3600 - 1 = 23.
constexpr OffsetPart kOffsetParts[] = {
    {trKey("Day"), "OffsetDay", "99", 86400, 0},
    {trKey("Hour"), "OffsetHour", "23", 3600, 86400},
    {trKey("Minute"), "OffsetMinute", "59", 60, 3600},
};
// DateInfoSide loops over this table up to its own kOffsetFields, also 3; a shorter table would be
// read past its end.
static_assert(std::size(kOffsetParts) == 3);

// The value of `part` in an offset of `a` seconds (a >= 0).
qint64 offsetPart(qint64 a, const OffsetPart& part) { return (part.wrap > 0 ? a % part.wrap : a) / part.seconds; }

// The callback is taken by value and copied into the lambda, because the config outlives this
// call. It may be empty, in which case a choice is dropped.
FormDropdownSelector<CustomPickerItem>::Config formatConfig(const QList<CustomPickerItem>& items, const QString& value,
                                                            std::function<void(const QString&)> onChanged) {
    FormDropdownSelector<CustomPickerItem>::Config config;
    config.items = items;
    config.itemLabel = [](const CustomPickerItem& item) { return item.title; };
    // Entries compare by title alone, so an item made from just the pattern equals the list entry
    // with that pattern. A pattern outside the list equals none of them.
    config.value = CustomPickerItem{value};
    config.onChanged = [onChanged](const CustomPickerItem& item) {
        if (onChanged) {
            onChanged(item.title);
        }
    };
    return config;
}

}  // namespace

const QList<CustomPickerItem>& CustomPickerItem::ymdFormatList() {
    // Built once on the first call and shared from then on. "yyyy-MM-dd" has to stay in it, as
    // DateSelectWidget falls back to that pattern when there is no date item.
    static const QList<CustomPickerItem> list{
        {QStringLiteral("yyyy年MM月dd日")}, {QStringLiteral("yyyy年MM月")}, {QStringLiteral("MM月dd日")},
        {QStringLiteral("yyyyMMdd")},       {QStringLiteral("yyyy-MM-dd")}, {QStringLiteral("yyyy-MM")},
        {QStringLiteral("MM-dd")},          {QStringLiteral("yyyy/MM/dd")}, {QStringLiteral("yyyy/MM")},
        {QStringLiteral("MM/dd")},          {QStringLiteral("MM-dd-yyyy")}, {QStringLiteral("dd-MM-yyyy")},
        {QStringLiteral("dd/MM/yyyy")},     {QStringLiteral("MMM d,yyyy")}, {QStringLiteral("MMMM d,yyyy")},
        {QStringLiteral("d MMM,yyyy")},     {QStringLiteral("d MMMM,yyyy")}};
    return list;
}

const QList<CustomPickerItem>& CustomPickerItem::hmsFormatList() {
    // "HH:mm:ss" has to stay here for the same reason: it is the fallback time pattern.
    static const QList<CustomPickerItem> list{
        {QStringLiteral("HH:mm")}, {QStringLiteral("hh:mm")},    {QStringLiteral("HH:ss")},   {QStringLiteral("hh:ss")},
        {QStringLiteral("mm:ss")}, {QStringLiteral("HH:mm:ss")}, {QStringLiteral("hh:mm:ss")}};
    return list;
}

QString formatTimeOffset(qint64 seconds) {
    // The parts are taken from the absolute value, since % on a negative number would give
    // negative hours and minutes. For example -93784 becomes 1, 2 and 3, shown as "-1d2h3min".
    const qint64 a = std::llabs(seconds);
    const qint64 days = a / 86400;
    const qint64 hours = (a % 86400) / 3600;
    // Seconds below a full minute are not shown: 90 reads "+1min" and -30 reads "-0min".
    const qint64 minutes = (a % 3600) / 60;
    QString text = seconds >= 0 ? QStringLiteral("+") : QStringLiteral("-");
    if (days > 0) {
        text += QString::number(days) + translate(QStringLiteral("d"));
    }
    if (hours > 0) {
        text += QString::number(hours) + translate(QStringLiteral("h"));
    }
    text += QString::number(minutes) + translate(QStringLiteral("min"));
    return text;
}

// ---- formats, date and time ------------------------------------------------------------------------------

namespace {
struct DateSelectWidgetClockHook : ContainerHook<QDateTime()> {
    static Function makeDefault() {
        return [] { return QDateTime::currentDateTime(); };
    }
};
}  // namespace

// The reference lets a replacement be assigned in place. Live updates and the moment stored when
// real time is switched off both read this clock, so they agree.
std::function<QDateTime()>& DateSelectWidget::clock() { return containerHook<DateSelectWidgetClockHook>(); }

DateSelectWidget::DateSelectWidget(const DrawAttributeItem& item, DateCallbacks callbacks, QWidget* parent)
    : QWidget(parent), item_(item), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("DateSelectWidget"));
    const VEKDateItem date = dateOf(item);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* pair = new QWidget();
    auto* pairLayout = new QHBoxLayout(pair);
    pairLayout->setContentsMargins(0, 0, 0, 0);
    pairLayout->setSpacing(0);
    // Reads callbacks_ and not the parameter, which has already been moved from.
    ymd_ = new FormDropdownSelector<CustomPickerItem>(
        formatConfig(CustomPickerItem::ymdFormatList(), item.dateItem ? date.ymdFormat : QStringLiteral("yyyy-MM-dd"),
                     callbacks_.ymdFormat));
    ymd_->setObjectName(QStringLiteral("YmdFormat"));
    hms_ = new FormDropdownSelector<CustomPickerItem>(
        formatConfig(CustomPickerItem::hmsFormatList(), item.dateItem ? date.hmsFormat : QStringLiteral("HH:mm:ss"),
                     callbacks_.hmsFormat));
    hms_->setObjectName(QStringLiteral("HmsFormat"));
    pairLayout->addWidget(ItemInfoBaseSide::row(QStringLiteral("YMD Format"), ymd_), 1);
    pairLayout->addWidget(ItemInfoBaseSide::row(QStringLiteral("HMS Format"), hms_), 1);
    column->addWidget(pair);
    // date_ stays null when the item hides its date, and time_ likewise for the time; showValues
    // tests both before use.
    if (date.showYmd) {
        FormDateSelectorConfig config;
        // Just a starting value: showValues at the end of the constructor replaces the whole
        // config.
        config.date = QDateTime::currentDateTime();
        date_ = new FormDateSelector(config);
        date_->setObjectName(QStringLiteral("YmdPicker"));
        column->addWidget(ItemInfoBaseSide::row(QStringLiteral("YMD"), date_));
    }
    if (date.showHms) {
        FormTimeSelectorConfig config;
        config.time = QDateTime::currentDateTime();
        config.format = QStringLiteral("HH:mm:ss");
        time_ = new FormTimeSelector(config);
        time_->setObjectName(QStringLiteral("HmsEntry"));
        time_->setContentsMargins(16, 0, 16, 0);
        column->addWidget(time_);
    }
    // Comes before showValues, because it sets now_, which a live item displays.
    follow(date.isRealTime);
    showValues();
}

DateSelectWidget::~DateSelectWidget() {
    // The listener captures this, so leaving it registered would let the timer call tick on a
    // destroyed widget.
    if (listener_) {
        DateTimerService::removeListener(listener_);
    }
}

void DateSelectWidget::follow(bool realTime) {
    // listener_ doubles as the record of being registered, so repeated calls with the same value,
    // one for each setItem, neither add a second listener nor remove one twice.
    if (realTime && !listener_) {
        // Takes the time at once so that the pickers do not wait for the first tick.
        now_ = clock()();
        listener_ = DateTimerService::makeListener([this] { tick(); });
        DateTimerService::addListener(listener_);
    } else if (!realTime && listener_) {
        DateTimerService::removeListener(listener_);
        listener_.reset();
    }
}

void DateSelectWidget::tick() {
    now_ = clock()();
    showValues();
}

void DateSelectWidget::setItem(const DrawAttributeItem& item) {
    // Stored first, because showValues reads item_ and not the argument.
    item_ = item;
    const VEKDateItem date = dateOf(item);
    ymd_->setConfig(formatConfig(CustomPickerItem::ymdFormatList(),
                                 item.dateItem ? date.ymdFormat : QStringLiteral("yyyy-MM-dd"), callbacks_.ymdFormat));
    hms_->setConfig(formatConfig(CustomPickerItem::hmsFormatList(),
                                 item.dateItem ? date.hmsFormat : QStringLiteral("HH:mm:ss"), callbacks_.hmsFormat));
    follow(date.isRealTime);
    showValues();
}

void DateSelectWidget::showValues() {
    const VEKDateItem date = dateOf(item_);
    // Without a date item the pickers count as not live: they show the current moment and stay
    // editable.
    const bool live = item_.dateItem && date.isRealTime;
    // After real time ends, now_ keeps the last moment taken, and that is what a fixed item
    // without a valid stored date shows.
    const QDateTime now = now_.value_or(clock()());
    const QString pattern = item_.dateItem ? date.ymdFormat : QStringLiteral("yyyy-MM-dd");
    if (date_ != nullptr) {
        FormDateSelectorConfig config;
        config.date = live ? now : (date.ymdDateTime.dateTime.isValid() ? date.ymdDateTime.dateTime : now);
        // The date follows the item's own pattern, captured by value since the lambda outlives
        // this call. The time entry below keeps "HH:mm:ss" whatever time format the item has.
        config.formatDate = [pattern](const QDateTime& value) { return KWDateTime::kwFormatDate(value, pattern); };
        // A live value would be overwritten at the next tick, so it cannot be edited.
        config.enabled = !live;
        auto onDate = callbacks_.ymdDateTime;
        config.onChanged = [onDate](const QDateTime& value) {
            if (onDate) {
                onDate(value);
            }
        };
        date_->setConfig(config);
    }
    if (time_ != nullptr) {
        FormTimeSelectorConfig config;
        config.time = live ? now : (date.hmsDateTime.dateTime.isValid() ? date.hmsDateTime.dateTime : now);
        config.enabled = !live;
        config.format = QStringLiteral("HH:mm:ss");
        auto onTime = callbacks_.hmsDateTime;
        config.onChanged = [onTime](const QDateTime& value) {
            if (onTime) {
                onTime(value);
            }
        };
        time_->setConfig(config);
    }
}

// ---- the panel --------------------------------------------------------------------------------------------------

QString DateInfoSide::layoutKey(const DrawAttributeItem& item) {
    const VEKDateItem date = dateOf(item);
    // Holds the two flags that decide which pickers exist: a date without a time gives "date|1|0".
    return QStringLiteral("date|%1|%2").arg(date.showYmd).arg(date.showHms);
}

DateInfoSide::DateInfoSide(LabelTab& tab, const DrawAttributeItem& item, TextInfoCallbacks textCallbacks,
                           DateCallbacks callbacks, QWidget* parent)
    : ItemInfoPanel(tab, parent) {
    setObjectName(QStringLiteral("DateInfoSide"));
    const VEKDateItem date = dateOf(item);
    // A copy of the stored offset that the sign tabs and sendOffset work from; setItem renews it.
    offset_ = item.dateItem ? date.timeOffset : 0;
    column()->addWidget(ItemInfoBaseSide::buildTitleWithPadding(QStringLiteral("Time")));
    addDivider();
    realTime_ = new FormSwitch(
        translate(QStringLiteral("Real time")), item.dateItem && date.isRealTime,
        [&tab](bool on) {
            auto draw = tab.drawManager();
            if (on) {
                draw->upDateDrawDate(std::nullopt, std::nullopt, std::nullopt, std::nullopt, true);
            } else {
                // Leaving real time stores the present moment as both date and time, so the item
                // stops at now and does not jump back to an older fixed value.
                const LabelDateTime now = LabelDateTime::fromQDateTime(DateSelectWidget::clock()());
                draw->upDateDrawDate(now, now, std::nullopt, std::nullopt, false);
            }
        },
        QColor::fromRgba(Palette::kTextDark));
    realTime_->setObjectName(QStringLiteral("RealTimeSwitch"));
    realTime_->setContentsMargins(16, 0, 16, 0);
    column()->addWidget(realTime_);
    selector_ = new DateSelectWidget(item, std::move(callbacks));
    column()->addWidget(selector_);

    auto* fields = new QWidget();
    auto* fieldsLayout = new QHBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->setSpacing(8);
    // The fields show the magnitude alone; the sign is left to the tabs.
    const qint64 a = std::llabs(offset_);
    for (int i = 0; i < kOffsetFields; ++i) {
        const OffsetPart& part = kOffsetParts[i];
        FormNumberField* field = ItemInfoBaseSide::numberField(QStringLiteral("0"), QString::fromLatin1(part.max), 1, 0,
                                                               double(offsetPart(a, part)),
                                                               [this, i](double v) { sendOffset(i, qint64(v)); });
        field->setObjectName(QString::fromLatin1(part.name));
        offsetFields_[i] = field;
        FormItemContainerConfig config;
        config.title = translate(QString::fromLatin1(part.title));
        config.child = field;
        fieldsLayout->addWidget(new FormItemContainer(config), 1);
    }
    sign_ = ItemInfoBaseSide::iconTabs({QStringLiteral("remove"), QStringLiteral("add")},
                                       {trKey("Minus"), trKey("Plus")}, offset_ >= 0 ? 1 : 0, [this, &tab](int index) {
                                           // Starting from the magnitude makes the choice
                                           // absolute: picking Plus on a positive offset sends the
                                           // same value, not its opposite.
                                           const qint64 magnitude = std::llabs(offset_);
                                           tab.drawManager()->upDateDrawDate(std::nullopt, std::nullopt, std::nullopt,
                                                                             std::nullopt, std::nullopt,
                                                                             index == 1 ? magnitude : -magnitude);
                                           // Minus on a zero offset stores nothing new: plus stays.
                                           ItemInfoBaseSide::selectTab(sign_, offset_ >= 0 ? 1 : 0);
                                       });
    sign_->setObjectName(QStringLiteral("OffsetSign"));
    sign_->setAccessibleName(translate(QStringLiteral("Time Offset")));
    sign_->setFixedWidth(80);
    offsetRow_ = ItemInfoBaseSide::row(QString(), fields, sign_);
    offsetRow_->setTitle(translate(QStringLiteral("Time Offset")) + QStringLiteral(":") + formatTimeOffset(offset_));
    offsetRow_->setObjectName(QStringLiteral("TimeOffsetRow"));
    column()->addWidget(offsetRow_);
    addDivider();
    column()->addWidget(ItemInfoBaseSide::groupTitle(QStringLiteral("Style")));
    style_ = new FontStyleWidgets(tab, item, std::move(textCallbacks));
    column()->addWidget(style_);
    column()->addStretch(1);
}

void DateInfoSide::sendOffset(int changed, qint64 partValue) {
    const qint64 a = std::llabs(offset_);
    // Starts with the seconds that no field shows, so an edit does not lose them. With 93784
    // stored (1 d 2 h 3 min 4 s), setting hours to 5 gives 4 + 86400 + 18000 + 180 = 104584.
    qint64 value = a % 60;
    for (int i = 0; i < kOffsetFields; ++i) {
        // A negative entry is ignored and the stored part is used in its place.
        const qint64 shown = i == changed && partValue >= 0 ? partValue : offsetPart(a, kOffsetParts[i]);
        value += shown * kOffsetParts[i].seconds;
    }
    // The sum was built from magnitudes, so the sign is put back here. A zero offset counts as
    // positive, so a first entry gives a positive offset.
    if (offset_ < 0) {
        value = -value;
    }
    // offset_ is not changed here; it follows when the updated item comes in through setItem.
    tab().drawManager()->upDateDrawDate(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, value);
}

void DateInfoSide::setItem(const DrawAttributeItem& item) {
    const VEKDateItem date = dateOf(item);
    // Set before the fields, tabs and title below, which are all worked out from it.
    offset_ = item.dateItem ? date.timeOffset : 0;
    realTime_->setValue(item.dateItem && date.isRealTime);
    selector_->setItem(item);
    const qint64 a = std::llabs(offset_);
    for (int i = 0; i < kOffsetFields; ++i) {
        ItemInfoBaseSide::setNumber(offsetFields_[i], double(offsetPart(a, kOffsetParts[i])));
    }
    ItemInfoBaseSide::selectTab(sign_, offset_ >= 0 ? 1 : 0);
    offsetRow_->setTitle(translate(QStringLiteral("Time Offset")) + QStringLiteral(":") + formatTimeOffset(offset_));
    style_->setItem(item);
}

}  // namespace qp
