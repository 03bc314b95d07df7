// The date and time of day of a form: a date button that opens a month calendar, and the hour,
// minute and second as labelled number fields side by side. Both report only through onChanged
// and are rebuilt by their owner with the value they reported.
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "quillet_pro_pc/widgets/form/form_item_container.h"

class QCalendarWidget;

namespace qp {

class FormNumberField;
class FormPopover;

struct FormDateSelectorConfig {
    QDateTime date;
    std::function<QString(const QDateTime&)> formatDate;
    std::function<void(const QDateTime&)> onChanged;
    bool enabled = true;
};

class FormDateSelector : public QWidget, public FormLabelled {
    Q_OBJECT
  public:
    static constexpr int kHeight = 32;

    explicit FormDateSelector(FormDateSelectorConfig config, QWidget* parent = nullptr);
    ~FormDateSelector() override;
    void setConfig(FormDateSelectorConfig config);

    QString buttonText() const;
    // Opens the calendar on the month of `date` with `date` chosen (nothing while disabled).
    void openCalendar();
    bool isCalendarOpen() const { return popover_ != nullptr; }
    // The calendar while it is open.
    QCalendarWidget* calendar() const;
    FormPopover* popover() const { return popover_; }
    // What the calendar reports: a day, or none when its choice was cleared (then `date` is
    // reported, so that the owner always gets a date).
    void reportChoice(std::optional<QDate> day);

    void setFormLabel(const QString& label) override { setAccessibleName(label); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    FormDateSelectorConfig config_;
    QPointer<FormPopover> popover_;
    bool pressed_ = false;
};

struct FormTimeSelectorConfig {
    // The time shown; its date part stays in every reported value.
    QDateTime time;
    std::function<void(const QDateTime&)> onChanged;
    bool enabled = true;
    // Decides the components shown ("m" adds minutes, "s" seconds) and the clock ("h": 12 hours).
    QString format = QStringLiteral("HH:mm:ss");
};

class FormTimeSelector : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSpacing = 24;

    explicit FormTimeSelector(FormTimeSelectorConfig config, QWidget* parent = nullptr);
    void setConfig(FormTimeSelectorConfig config);

    bool twelveHour() const;
    FormNumberField* hourField() const { return hour_; }
    // nullptr when the format leaves the component out.
    FormNumberField* minuteField() const { return minute_; }
    FormNumberField* secondField() const { return second_; }
    QList<FormItemContainer*> rows() const { return rows_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void build();
    void refreshFields();
    void retitle();
    void report(std::optional<int> hour, std::optional<int> minute, std::optional<int> second);
    int shownHour() const;

    FormTimeSelectorConfig config_;
    FormNumberField* hour_ = nullptr;
    FormNumberField* minute_ = nullptr;
    FormNumberField* second_ = nullptr;
    QList<FormItemContainer*> rows_;
};

}  // namespace qp
