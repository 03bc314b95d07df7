// The date and time panel: real time or a fixed moment, the date and time formats, the signed
// offset, and the text style rows.
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "quillet_pro_pc/pages/edit_main/panels/text_info_side.h"
#include "quillet_pro_pc/utils/date_timer_service.h"
#include "quillet_pro_pc/widgets/form/form_date_time.h"
#include "quillet_pro_pc/widgets/form/form_dropdown.h"

namespace qp {

// A dropdown entry of a format list: the pattern.
struct CustomPickerItem {
    QString title;
    QString toString() const { return QStringLiteral(" title: ") + title; }
    bool operator==(const CustomPickerItem&) const = default;
    static const QList<CustomPickerItem>& ymdFormatList();
    static const QList<CustomPickerItem>& hmsFormatList();
};

struct DateCallbacks {
    std::function<void(const QString&)> ymdFormat;
    std::function<void(const QString&)> hmsFormat;
    std::function<void(const QDateTime&)> ymdDateTime;
    std::function<void(const QDateTime&)> hmsDateTime;
};

// "+1d2h0min": the sign, days and hours when not zero, always the minutes.
QString formatTimeOffset(qint64 seconds);

// The format dropdowns, the date picker and the time entry; follows the clock while in real time.
class DateSelectWidget : public QWidget {
    Q_OBJECT
  public:
    DateSelectWidget(const DrawAttributeItem& item, DateCallbacks callbacks, QWidget* parent = nullptr);
    ~DateSelectWidget() override;
    void setItem(const DrawAttributeItem& item);

    FormDropdownSelector<CustomPickerItem>* ymdFormat() const { return ymd_; }
    FormDropdownSelector<CustomPickerItem>* hmsFormat() const { return hms_; }
    FormTimeSelector* timeEntry() const { return time_; }
    std::optional<QDateTime> currentMoment() const { return now_; }

    // The clock of live dates (tests replace it).
    static std::function<QDateTime()>& clock();

  private:
    void tick();
    void follow(bool realTime);
    void showValues();

    DrawAttributeItem item_;
    DateCallbacks callbacks_;
    std::optional<QDateTime> now_;
    DateTimerService::Listener listener_;
    FormDropdownSelector<CustomPickerItem>* ymd_ = nullptr;
    FormDropdownSelector<CustomPickerItem>* hms_ = nullptr;
    FormDateSelector* date_ = nullptr;
    FormTimeSelector* time_ = nullptr;
};

class DateInfoSide : public ItemInfoPanel {
    Q_OBJECT
  public:
    DateInfoSide(QString tabID, const DrawAttributeItem& item, TextInfoCallbacks textCallbacks, DateCallbacks callbacks,
                 QWidget* parent = nullptr);
    void setItem(const DrawAttributeItem& item) override;
    static QString layoutKey(const DrawAttributeItem& item);

    FormSwitch* realTime() const { return realTime_; }
    DateSelectWidget* selector() const { return selector_; }
    FormItemContainer* offsetRow() const { return offsetRow_; }
    FormTabsSelector* signTabs() const { return sign_; }
    FormNumberField* dayField() const { return offsetFields_[0]; }
    FormNumberField* hourField() const { return offsetFields_[1]; }
    FormNumberField* minuteField() const { return offsetFields_[2]; }
    FontStyleWidgets* style() const { return style_; }

  private:
    // Stores the offset with the part `changed` (days, hours, minutes) set to `partValue`.
    void sendOffset(int changed, qint64 partValue);

    qint64 offset_ = 0;
    FormSwitch* realTime_ = nullptr;
    DateSelectWidget* selector_ = nullptr;
    FormItemContainer* offsetRow_ = nullptr;
    FormTabsSelector* sign_ = nullptr;
    static constexpr int kOffsetFields = 3;
    // Days, hours and minutes of the offset.
    FormNumberField* offsetFields_[kOffsetFields] = {};
    FontStyleWidgets* style_ = nullptr;
};

}  // namespace qp
