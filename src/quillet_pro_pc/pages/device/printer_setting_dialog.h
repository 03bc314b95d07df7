// The settings of the connected label printer (density, speed, paper, line dotted, offsets and
// Restore), one stored row per printer, written at every change; and the option choices of the
// selected system print queue, one tab per PPD group and one ("General") for the options outside
// every group.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "quillet_pro_pc/core/database/printer_setting_dao.h"
#include "quillet_pro_pc/core/unit/supported_unit.h"
#include "quillet_pro_pc/printing/printer_bloc.h"

class QLabel;
class QSlider;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;

namespace qp {

class AppButton;
class EmptyWidget;
class FormComboBox;
class FormNumberField;
class FormRadioBase;
class PrinterIconWidget;

// The printer's picture (60 × 60) beside its device name over its unique id.
class PrinterBaseInfoWidget : public QWidget {
    Q_OBJECT
  public:
    explicit PrinterBaseInfoWidget(const PrinterDeviceModelPtr& printer, QWidget* parent = nullptr);
    PrinterIconWidget* icon() const { return icon_; }

  private:
    PrinterIconWidget* icon_;
};

class PrinterSettingContent : public QWidget {
    Q_OBJECT
  public:
    PrinterSettingContent(PrinterDeviceModelPtr printer, PrinterSettingData row, PrinterBlocState limits,
                          std::function<PrinterSettingDao()> dao, SupportedUnit unit, QWidget* parent = nullptr);

    const PrinterSettingData& printerSettingData() const { return row_; }
    QSlider* densitySlider() const { return density_; }
    QLabel* densityValue() const { return densityValue_; }
    QSlider* speedSlider() const { return speed_; }  // null without canAdjustSpeed
    QLabel* speedValue() const { return speedValue_; }
    const std::vector<FormRadioBase*>& paperRadios() const { return paperRadios_; }
    const std::vector<FormRadioBase*>& dottedRadios() const { return dottedRadios_; }  // empty without support
    FormNumberField* offsetXField() const { return offsetX_; }
    FormNumberField* offsetYField() const { return offsetY_; }
    AppButton* restoreButton() const { return restore_; }
    // The speed of a slider position and back.
    double speedAt(int position) const { return minSpeed_ + 0.5 * position; }
    // Shows the row and stores it; completes when stored. The field the change was typed in
    // (`typedIn`) keeps what is typed.
    QCoro::Task<void> updatePrinterSetting(PrinterSettingData row, QPointer<FormNumberField> typedIn = nullptr);

  signals:
    void stored();

  private:
    void build();
    void show(const PrinterSettingData& row, const FormNumberField* typedIn = nullptr);
    void change(const std::function<void(PrinterSettingData&)>& edit, FormNumberField* typedIn = nullptr);

    PrinterDeviceModelPtr printer_;
    PrinterSettingData row_;
    std::function<PrinterSettingDao()> dao_;
    SupportedUnit unit_;
    int maxDensity_ = 0;
    double minSpeed_ = 0;
    double maxSpeed_ = 0;
    bool showing_ = false;
    QSlider* density_ = nullptr;
    QLabel* densityValue_ = nullptr;
    QSlider* speed_ = nullptr;
    QLabel* speedValue_ = nullptr;
    std::vector<FormRadioBase*> paperRadios_;
    std::vector<FormRadioBase*> dottedRadios_;
    FormNumberField* offsetX_ = nullptr;
    FormNumberField* offsetY_ = nullptr;
    AppButton* restore_ = nullptr;
};

class PrinterSettingDialog : public QWidget {
    Q_OBJECT
  public:
    // `dao` gives the current user's settings table and `unit` the display unit (the
    // application's by default).
    explicit PrinterSettingDialog(PrinterBloc& bloc, std::function<PrinterSettingDao()> dao = {},
                                  std::function<SupportedUnit()> unit = {}, QWidget* parent = nullptr);
    PrinterSettingContent* content() const { return content_; }
    bool showsEmpty() const;

  signals:
    void contentShown();

  private:
    void rebuild(const PrinterBlocState& state);
    QCoro::Task<void> load(PrinterDeviceModelPtr printer);

    QPointer<PrinterBloc> bloc_;
    std::function<PrinterSettingDao()> dao_;
    std::function<SupportedUnit()> unit_;
    QStackedWidget* stack_;
    EmptyWidget* empty_;
    QPointer<PrinterSettingContent> content_;
    QString shownPrinterId_;
    int generation_ = 0;
};

class MacSystemPrinterSettingPanel : public QWidget {
    Q_OBJECT
  public:
    MacSystemPrinterSettingPanel(PrinterBloc& bloc, std::shared_ptr<const PPDInfo> info, QWidget* parent = nullptr);
    // A different options object is adopted and drawn.
    void setInfo(std::shared_ptr<const PPDInfo> info);
    QTabWidget* tabs() const { return tabs_; }
    // The drop-downs of a group's page, in option order.
    std::vector<FormComboBox*> comboBoxes(int groupIndex) const;
    const std::shared_ptr<const PPDInfo>& printerSettingData() const { return info_; }

  private:
    void build();

    PrinterBloc& bloc_;
    std::shared_ptr<const PPDInfo> info_;
    QTabWidget* tabs_;
};

class MacSystemPrinterSettingDialog : public QWidget {
    Q_OBJECT
  public:
    explicit MacSystemPrinterSettingDialog(PrinterBloc& bloc, QWidget* parent = nullptr);
    MacSystemPrinterSettingPanel* panel() const { return panel_; }
    bool showsEmpty() const;

  private:
    void rebuild(const PrinterBlocState& state);

    PrinterBloc& bloc_;
    QStackedWidget* stack_;
    EmptyWidget* empty_;
    MacSystemPrinterSettingPanel* panel_ = nullptr;
};

}  // namespace qp
