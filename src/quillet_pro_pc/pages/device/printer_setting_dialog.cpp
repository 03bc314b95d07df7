/*
 * Builds two settings views that follow the printer bloc's state. For a label printer, the dialog
 * reads the connected printer's stored row and makes a form from it; an edit copies the form's
 * row, alters the copy, shows it and sends it to the database, while a flag keeps values set by
 * the form itself from counting as edits. For a system print queue, the panel draws PPD options as
 * drop-downs and sends a choice to the bloc as an event, redrawing when the state brings a
 * different options object. Both dialogs turn to an empty page when the state has nothing for
 * them.
 */
#include "quillet_pro_pc/pages/device/printer_setting_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/extensions/context_ext.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/device/printer_icon_widget.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/form/form_dropdown.h"
#include "quillet_pro_pc/widgets/form/form_item_container.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"
#include "quillet_pro_pc/widgets/form/form_radio.h"

namespace qp {

namespace {

constexpr double kMmPerInch = 25.4;

QWidget* row(const QString& titleKey, QWidget* child) {
    FormItemContainerConfig config;
    config.title = translate(titleKey);
    config.child = child;
    return new FormItemContainer(config);
}

// A line 30 wide: solid, or three dashes.
QWidget* linePicture(bool dashed) {
    auto* label = new QLabel();
    QPixmap pixmap(30, 10);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(QColor(0x1A, 0x1A, 0x1A), 2));
    if (dashed) {
        // Dashes of 7 with gaps of 4: 0 to 7, 11 to 18 and 22 to 29, within the width of 30.
        for (int x : {0, 11, 22}) {
            p.drawLine(x, 5, x + 7, 5);
        }
    } else {
        p.drawLine(0, 5, 30, 5);
    }
    // Painting ends before the label takes the pixmap, so the label gets the finished picture.
    p.end();
    label->setPixmap(pixmap);
    return label;
}

QString oneDecimal(double v) { return QString::number(v, 'f', 1); }

// The table is looked up at each call, so a store made later uses whatever DAO the service gives
// at that moment.
std::function<PrinterSettingDao()> applicationDao() {
    return [] { return DatabaseService::instance().printerSettingDao(); };
}

}  // namespace

PrinterBaseInfoWidget::PrinterBaseInfoWidget(const PrinterDeviceModelPtr& printer, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    icon_ = new PrinterIconWidget(printer, QSize(60, 60), this);
    layout->addWidget(icon_);
    auto* column = new QVBoxLayout();
    // The printer is dereferenced without a check, so the caller must pass one. A device without a
    // name gets an empty label.
    auto* name = new QLabel(printer->deviceName().value_or(QString()), this);
    name->setObjectName(QStringLiteral("printerName"));
    auto* id = new QLabel(printer->deviceUniqueId(), this);
    id->setObjectName(QStringLiteral("printerId"));
    id->setStyleSheet(QStringLiteral("color: #999999; font-size: 11px;"));
    column->addWidget(name);
    column->addWidget(id);
    layout->addLayout(column, 1);
}

// ---------------------------------------------------------------- label printer settings

PrinterSettingContent::PrinterSettingContent(PrinterDeviceModelPtr printer, PrinterSettingData row,
                                             PrinterBlocState limits, std::function<PrinterSettingDao()> dao,
                                             SupportedUnit unit, QWidget* parent)
    : QWidget(parent), printer_(std::move(printer)), row_(std::move(row)), dao_(std::move(dao)), unit_(unit) {
    // The limits are read once and stay fixed for the life of this form. They come before build(),
    // which sets the slider ranges from them, and show() comes last because it writes into the
    // controls that build() creates.
    maxDensity_ = limits.maxDensity();
    minSpeed_ = limits.minSpeed();
    maxSpeed_ = limits.maxSpeed();
    build();
    show(row_);
}

// Needs a printer with a template, which is dereferenced at once. Controls the template does not
// support are not created, so show() has to test speed_ and may find no dotted radios.
void PrinterSettingContent::build() {
    const BasePrinterInfoTemplate& t = *printer_->printerInfoTemplate;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(18);

    column->addWidget(row(QStringLiteral("Printer Info"), new PrinterBaseInfoWidget(printer_)));

    auto sliderRow = [](QSlider* slider, QLabel* value) {
        auto* w = new QWidget();
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(slider, 1);
        l->addWidget(value);
        return w;
    };
    density_ = new QSlider(Qt::Horizontal);
    density_->setRange(0, maxDensity_);
    density_->setSingleStep(1);
    density_->setPageStep(1);
    densityValue_ = new QLabel();
    connect(density_, &QSlider::valueChanged, this, [this](int value) {
        // Setting the slider from show() emits valueChanged as well; without this test, showing a
        // row would store it again.
        if (!showing_) {
            change([value](PrinterSettingData& r) { r.density = value; });
        }
    });
    column->addWidget(row(QStringLiteral("Density"), sliderRow(density_, densityValue_)));

    if (t.canAdjustSpeed) {
        // The slider counts half steps above the minimum: speeds 2 to 5 give trunc(3 / 0.5) = 6,
        // so positions 0 to 6. A last step of less than 0.5 is cut off, and a maximum below the
        // minimum leaves position 0 alone.
        const int divisions = std::max(0, int(std::trunc((maxSpeed_ - minSpeed_) / 0.5)));
        speed_ = new QSlider(Qt::Horizontal);
        speed_->setRange(0, divisions);
        speed_->setSingleStep(1);
        speed_->setPageStep(1);
        speedValue_ = new QLabel();
        connect(speed_, &QSlider::valueChanged, this, [this](int position) {
            if (!showing_) {
                // With a minimum of 2, position 3 is stored as 2 + 0.5 × 3 = 3.5.
                const double speed = speedAt(position);
                change([speed](PrinterSettingData& r) { r.speed = speed; });
            }
        });
        column->addWidget(row(QStringLiteral("Speed"), sliderRow(speed_, speedValue_)));
    }

    QList<QWidget*> papers;
    for (PaperType paper : t.supportedPaperType) {
        auto* radio = new FormRadio<PaperType>({.label = PaperTypeExt::showText(paper),
                                                .value = paper,
                                                .groupValue = row_.paperType,
                                                .onChanged = [this](std::optional<PaperType> chosen) {
                                                    if (chosen) {
                                                        const PaperType p = *chosen;
                                                        change([p](PrinterSettingData& r) { r.paperType = p; });
                                                    }
                                                }});
        // Kept so that show() can give every radio the new group value, which also switches off
        // the one chosen before.
        paperRadios_.push_back(radio);
        papers << radio;
    }
    column->addWidget(row(QStringLiteral("Paper Type"), new FormRadioGroup(papers)));

    if (t.supportLineDotted) {
        QList<QWidget*> dotted;
        for (AutoDottedType type : {AutoDottedType::off, AutoDottedType::on}) {
            const bool on = type == AutoDottedType::on;
            auto* radio = new FormRadio<AutoDottedType>(
                {.label = on ? QStringLiteral("ON") : QStringLiteral("OFF"),
                 .value = type,
                 .groupValue = row_.autoDottedType,
                 .onChanged =
                     [this](std::optional<AutoDottedType> chosen) {
                         if (chosen) {
                             const AutoDottedType d = *chosen;
                             change([d](PrinterSettingData& r) { r.autoDottedType = d; });
                         }
                     },
                 .labelBuilder = [on]() -> QWidget* {
                     auto* w = new QWidget();
                     auto* l = new QHBoxLayout(w);
                     l->setContentsMargins(0, 0, 0, 0);
                     l->addWidget(new QLabel(on ? QStringLiteral("ON") : QStringLiteral("OFF")));
                     // ON is pictured by the dashed line and OFF by the solid one.
                     l->addWidget(linePicture(on));
                     return w;
                 }});
            radio->setAccessibleName(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
            dottedRadios_.push_back(radio);
            dotted << radio;
        }
        column->addWidget(row(QStringLiteral("Line Dotted"), new FormRadioGroup(dotted)));
    }

    const bool inch = unit_ == SupportedUnit::inch;
    // Makes a field that works in the display unit, while the row always holds millimetres. The
    // inch limits are the 15 mm limits cut to two decimals: 15 / 25.4 = 0.5905, so 0.59 inch, or
    // 14.986 mm, is the furthest an inch user can enter.
    auto offsetField = [this, inch](bool horizontal) -> FormNumberField* {
        FormNumberFieldConfig config;
        config.digits = inch ? 2 : 1;
        config.min = inch ? QStringLiteral("-0.59") : QStringLiteral("-15");
        config.max = inch ? QStringLiteral("0.59") : QStringLiteral("15");
        config.step = inch ? 0.01 : 0.5;
        config.defaultOnParseFailure = QStringLiteral("0");
        // The callback has to name its own field, which does not exist until the config has gone
        // to its constructor. This shared holder is filled right after construction, and its
        // QPointer turns null if the field is destroyed.
        auto self = std::make_shared<QPointer<FormNumberField>>();
        config.onChanged = [this, inch, horizontal, self](double value) {
            // 0.1 inch goes into the row as 2.54 mm.
            const double mm = inch ? value * kMmPerInch : value;
            if (showing_) {
                return;
            }
            change([mm, horizontal](PrinterSettingData& r) { (horizontal ? r.offsetX : r.offsetY) = mm; },
                   self->data());
        };
        auto* field = new FormNumberField(config);
        *self = field;
        return field;
    };
    const QString unitName = inch ? QStringLiteral("inch") : QStringLiteral("mm");
    offsetX_ = offsetField(true);
    offsetY_ = offsetField(false);
    auto* offsets = new QWidget();
    auto* offsetRow = new QHBoxLayout(offsets);
    offsetRow->setContentsMargins(0, 0, 0, 0);
    offsetRow->setSpacing(24);
    offsetRow->addWidget(new FormItemContainer(
        {.title = translate(QStringLiteral("Horizontal offset")) + QStringLiteral("(") + unitName + QStringLiteral(")"),
         .child = offsetX_}));
    offsetRow->addWidget(new FormItemContainer(
        {.title = translate(QStringLiteral("Vertical offset")) + QStringLiteral("(") + unitName + QStringLiteral(")"),
         .child = offsetY_}));
    column->addWidget(offsets);

    AppButton::Config restore;
    restore.text = translate(QStringLiteral("Restore"));
    restore.backgroundColor = QColor(0xF2, 0xF3, 0xF5);
    restore.hoverColor = QColor(0xE5, 0xE6, 0xEB);
    restore.highlightColor = QColor(0xD9, 0xDA, 0xDE);
    restore.textColor = QColor(0x1A, 0x1A, 0x1A);
    restore.onTap = [this] {
        // Replaces the whole row except its printer id. No typed-in field is passed, so both
        // offset fields are rewritten along with the other controls.
        PrinterSettingData defaults =
            PrinterSettingInitExt::createDefault(row_.printerId, *printer_->printerInfoTemplate);
        QCoro::connect(updatePrinterSetting(std::move(defaults)), this, [] {});
    };
    restore_ = new AppButton(restore);
    auto* restoreRow = new QHBoxLayout();
    restoreRow->addWidget(restore_);
    restoreRow->addStretch(1);
    column->addLayout(restoreRow);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
}

void PrinterSettingContent::show(const PrinterSettingData& r, const FormNumberField* typedIn) {
    // Stays set until every control is written, since their change callbacks can run while values
    // are being put in.
    showing_ = true;
    // The slider clamps to its range but the label prints the stored number: a density of 20 with
    // a maximum of 15 shows the slider at 15 beside the text 20. The row itself is not altered.
    density_->setValue(int(r.density));
    densityValue_->setText(QString::number(r.density));
    if (speed_) {
        // The reverse of speedAt(), rounded to the nearest step. With a minimum of 2, a speed of
        // 3.5 gives position 3; so does 3.6, though the label still reads 3.6.
        speed_->setValue(int(std::lround((r.speed - minSpeed_) / 0.5)));
        speedValue_->setText(oneDecimal(r.speed));
    }
    for (FormRadioBase* radio : paperRadios_) {
        static_cast<FormRadio<PaperType>*>(radio)->setGroupValue(r.paperType);
    }
    for (FormRadioBase* radio : dottedRadios_) {
        static_cast<FormRadio<AutoDottedType>*>(radio)->setGroupValue(r.autoDottedType);
    }
    const bool inch = unit_ == SupportedUnit::inch;
    for (auto [field, mm] : {std::pair{offsetX_, r.offsetX}, std::pair{offsetY_, r.offsetY}}) {
        // Both fields exist after build(), so the default null matches neither and both are
        // written.
        if (field == typedIn) {
            continue;  // it shows what is being typed; it formats itself when editing ends
        }
        FormNumberFieldConfig config = field->config();
        const double shown = inch ? mm / kMmPerInch : mm;
        config.initNumber = shown;
        // In inches, 2.54 mm becomes the text 0.10; in millimetres it becomes 2.5.
        config.initNumberStr = QString::number(shown, 'f', inch ? 2 : 1);
        field->setConfig(config);
    }
    showing_ = false;
}

// The edit works on a copy, so fields it leaves alone keep their current values. A QCoro task
// starts running when it is called, which means row_ already holds the change when this returns,
// and a second edit made before the first is stored includes both.
void PrinterSettingContent::change(const std::function<void(PrinterSettingData&)>& edit, FormNumberField* typedIn) {
    PrinterSettingData next = row_;
    edit(next);
    QCoro::connect(updatePrinterSetting(std::move(next), typedIn), this, [] {});
}

QCoro::Task<void> PrinterSettingContent::updatePrinterSetting(PrinterSettingData r, QPointer<FormNumberField> typedIn) {
    // The form's row takes the change at once and the next change builds on it: the stores run in
    // the order sent, so the last one wins, and no earlier store coming back can undo a later
    // change or overwrite what is being typed.
    row_ = r;
    show(row_, typedIn.data());
    // The dialog may delete this form while the store is under way, so members are not touched
    // after the wait unless the form still exists.
    QPointer<PrinterSettingContent> self(this);
    // Held in the coroutine's frame, so the DAO lives until the store it started has finished.
    PrinterSettingDao dao = dao_();
    auto storing = dao.updatePrinterSetting(std::move(r));
    co_await std::move(storing);
    if (self) {
        emit stored();
    }
}

PrinterSettingDialog::PrinterSettingDialog(PrinterBloc& bloc, std::function<PrinterSettingDao()> dao,
                                           std::function<SupportedUnit()> unit, QWidget* parent)
    : QWidget(parent),
      bloc_(&bloc),
      dao_(dao ? std::move(dao) : applicationDao()),
      unit_(unit ? std::move(unit) : std::function<SupportedUnit()>(&GlobalParams::currentUnit)) {
    setObjectName(QStringLiteral("PrinterSettingDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    empty_ = EmptyWidget::center();
    stack_->addWidget(empty_);
    layout->addWidget(stack_);
    connect(&bloc, &PrinterBloc::stateChanged, this, &PrinterSettingDialog::rebuild);
    // The signal reports later changes only, so the present state is applied by hand.
    rebuild(bloc.state());
}

bool PrinterSettingDialog::showsEmpty() const { return stack_->currentWidget() == empty_; }

// Works by printer id: state changes that leave the same printer connected return early and keep
// the form, with whatever is being typed in it. A disconnect clears the id, so the same printer
// coming back is read from the database again.
void PrinterSettingDialog::rebuild(const PrinterBlocState& state) {
    const PrinterDeviceModelPtr printer = state.connectedPrinterNow();
    const QString id = printer ? printer->deviceUniqueId() : QString();
    if (!printer) {
        shownPrinterId_.clear();
        // Makes a load still waiting for the database drop its result; otherwise its form would
        // appear over the empty page.
        ++generation_;
        stack_->setCurrentWidget(empty_);
        if (content_) {
            // Deletion waits for the event loop, and content_ becomes null by itself when it
            // happens.
            content_->deleteLater();
        }
        return;
    }
    if (id == shownPrinterId_) {
        return;
    }
    // Noted before the row has arrived, so further state changes for this printer do not start a
    // second load.
    shownPrinterId_ = id;
    QCoro::connect(load(printer), this, [] {});
}

// Reads the printer's row, creating it if there is none, and then swaps the form. When one printer
// directly replaces another, the former form stays on screen until the new row is here.
QCoro::Task<void> PrinterSettingDialog::load(PrinterDeviceModelPtr printer) {
    QPointer<PrinterSettingDialog> self(this);
    const int generation = ++generation_;
    PrinterSettingDao dao = dao_();
    auto reading = dao.getOrCreatePrinterSettingByPrinterId(printer->deviceUniqueId(), *printer->printerInfoTemplate);
    PrinterSettingData row = co_await std::move(reading);
    // The dialog's existence is tested first because generation_ is its member. If printer A loads
    // as generation 1 and B follows as 2, A's row arriving late finds 1 against 2 and is dropped,
    // whichever read ends first.
    if (!self || generation != generation_ || !bloc_) {
        co_return;
    }
    if (content_) {
        content_->deleteLater();
    }
    // The limits and the unit are taken now, after the wait, so they match the moment the form
    // appears and not the moment the load began.
    content_ = new PrinterSettingContent(printer, std::move(row), bloc_->state(), dao_, unit_());
    stack_->addWidget(content_);
    stack_->setCurrentWidget(content_);
    emit contentShown();
}

// ---------------------------------------------------------------- system print queue settings

MacSystemPrinterSettingPanel::MacSystemPrinterSettingPanel(PrinterBloc& bloc, std::shared_ptr<const PPDInfo> info,
                                                           QWidget* parent)
    : QWidget(parent), bloc_(bloc), info_(std::move(info)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    layout->addWidget(tabs_);
    build();
}

// Compares pointers, not contents: an equal object made separately still causes a redraw.
void MacSystemPrinterSettingPanel::setInfo(std::shared_ptr<const PPDInfo> info) {
    if (info == info_) {
        return;
    }
    info_ = std::move(info);
    // build() removes every tab, which loses the selection. The index is put back if it still
    // exists; with fewer tabs than before, the tab widget's own choice stands.
    const int current = tabs_->currentIndex();
    build();
    if (current >= 0 && current < tabs_->count()) {
        tabs_->setCurrentIndex(current);
    }
}

// Draws everything anew from info_, which must not be null here.
void MacSystemPrinterSettingPanel::build() {
    while (tabs_->count() > 0) {
        QWidget* page = tabs_->widget(0);
        // Removing a tab does not delete its page, so the page is fetched first and deleted
        // separately. Deferring that lets a drop-down on the page finish its callback if its own
        // choice led to this rebuild.
        tabs_->removeTab(0);
        page->deleteLater();
    }
    // The PPD's groups, then its options outside every group as a group of their own.
    std::vector<PPDPrinterGroup> tabGroups = info_->groups;
    // Counted before the extra group is appended, so the index tells the two kinds apart: with 3
    // PPD groups, indexes 0 to 2 are grouped and index 3 is not. The distinction decides which
    // update a choice calls.
    const std::size_t ppdGroups = tabGroups.size();
    if (std::optional<PPDPrinterGroup> ungrouped = info_->ungroupedGroup()) {
        tabGroups.push_back(std::move(*ungrouped));
    }
    for (std::size_t index = 0; index < tabGroups.size(); ++index) {
        const PPDPrinterGroup& group = tabGroups[index];
        const bool grouped = index < ppdGroups;
        auto* scroll = new QScrollArea();
        scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* body = new QWidget();
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(24, 16, 24, 16);
        column->setSpacing(16);
        for (const PPDPrinterOption& option : group.options) {
            // Only single-choice options get a drop-down. One without a UI type is left out, and
            // case is ignored, so PickOne matches too.
            if (!option.uiType || option.uiType->compare(QStringLiteral("pickone"), Qt::CaseInsensitive) != 0) {
                continue;
            }
            QList<QString> keys;
            // Stays empty when the current value is not among the available ones; the drop-down
            // then gets no value instead of a wrong one.
            std::optional<QString> chosen;
            for (const PPDPrinterOptionValue& v : option.availableValues) {
                keys << v.key;
                if (!chosen && v.key == option.currentValue) {
                    chosen = v.key;
                }
            }
            // The callbacks outlive this function, while option and group refer into the local
            // tabGroups, so what they need is copied.
            const PPDPrinterOption shown = option;
            const QString groupName = group.name;
            FormDropdownSelector<QString>::Config config;
            config.items = keys;
            config.itemLabel = [shown](const QString& key) {
                for (const PPDPrinterOptionValue& v : shown.availableValues) {
                    if (v.key == key) {
                        return v.displayName;
                    }
                }
                // A key without a matching value is shown as it is.
                return key;
            };
            config.value = chosen;
            config.minWidth = 250;
            // Reads info_ when the choice is made, so the update builds on the options adopted
            // last and not on those present when the drop-down was drawn. The panel's own object
            // is left as it was; a new one arrives through setInfo().
            config.onChanged = [this, grouped, groupName, name = option.name](const QString& key) {
                if (!info_) {
                    return;
                }
                bloc_.add(PrinterEventUpdateMacSystemPrinterPPDInfo{
                    grouped ? info_->updateGroupOptionValue(groupName, name, key)
                            : info_->updateUngroupedOptionValue(name, key)});
            };
            auto* dropdown = new FormDropdownSelector<QString>(config);
            dropdown->setFixedWidth(250);
            dropdown->setObjectName(option.name);
            column->addWidget(new FormItemContainer({.title = option.displayName, .child = dropdown}));
        }
        column->addStretch(1);
        scroll->setWidget(body);
        tabs_->addTab(scroll, group.displayName);
    }
}

// An index without a page gives an empty list. The search goes through all levels below the page,
// as the boxes sit inside the scroll area's body.
std::vector<FormComboBox*> MacSystemPrinterSettingPanel::comboBoxes(int groupIndex) const {
    std::vector<FormComboBox*> out;
    if (QWidget* page = tabs_->widget(groupIndex)) {
        for (FormComboBox* box : page->findChildren<FormComboBox*>()) {
            out.push_back(box);
        }
    }
    return out;
}

MacSystemPrinterSettingDialog::MacSystemPrinterSettingDialog(PrinterBloc& bloc, QWidget* parent)
    : QWidget(parent), bloc_(bloc) {
    setObjectName(QStringLiteral("MacSystemPrinterSettingDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    empty_ = EmptyWidget::center();
    stack_->addWidget(empty_);
    layout->addWidget(stack_);
    connect(&bloc, &PrinterBloc::stateChanged, this, &MacSystemPrinterSettingDialog::rebuild);
    rebuild(bloc.state());
}

bool MacSystemPrinterSettingDialog::showsEmpty() const { return stack_->currentWidget() == empty_; }

// The panel is made when options first arrive and then kept. Without options it is only hidden, so
// its tabs and the selected one are still there when options return.
void MacSystemPrinterSettingDialog::rebuild(const PrinterBlocState& state) {
    if (!state.macSystemPrinterPPDInfo) {
        stack_->setCurrentWidget(empty_);
        return;
    }
    if (!panel_) {
        panel_ = new MacSystemPrinterSettingPanel(bloc_, state.macSystemPrinterPPDInfo);
        stack_->addWidget(panel_);
    } else {
        panel_->setInfo(state.macSystemPrinterPPDInfo);
    }
    stack_->setCurrentWidget(panel_);
}

}  // namespace qp
