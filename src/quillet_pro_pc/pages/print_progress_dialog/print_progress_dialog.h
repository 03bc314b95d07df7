// The body of the "Printing" dialog: shows the states of the job's runner (which it closes when it
// goes, so the runner lives exactly as long as the dialog): a counter with its icon and title, a progress bar, the
// printer's abnormal states, and Cancel while the job runs or Done once it has ended.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <vector>

#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/pages/print_progress_dialog/print_progress_bloc.h"
#include "ui_kit/palette/palette.h"

class QStackedWidget;

namespace qp {

class AppButton;

// The names of printer states, each translated, joined by ","; "Printer status abnormal" for an
// empty list; empty when there is nothing to show (none, or only normal and printing).
QString passivePrinterStatesText(const std::optional<PrinterStateList>& states);

// Icon, title and counter ("2/5", or "Send done" once every task is counted).
class SendProgressTitle : public QWidget {
    Q_OBJECT
  public:
    explicit SendProgressTitle(QWidget* parent = nullptr);
    void setValues(int currentIndex, int allTaskCount, PrintProgressStateType stateType);
    QLabel* iconLabel() const { return icon_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* counterLabel() const { return counter_; }
    // The Material icon name drawn for the state.
    QString iconName() const { return iconName_; }

  private:
    QLabel* icon_;
    QLabel* title_;
    QLabel* counter_;
    QString iconName_;
};

// A thin bar: full when done, red (fill and track) when failed, else green on light grey.
class SendProgressIndicator : public QProgressBar {
    Q_OBJECT
  public:
    static constexpr QRgb kGreen = Palette::kPrimary;
    static constexpr QRgb kRed = Palette::kFailure;
    static constexpr QRgb kTrack = Palette::kTrack;
    explicit SendProgressIndicator(QWidget* parent = nullptr);
    void setValues(double percent, PrintProgressStateType stateType);
    double fill() const { return fill_; }
    QColor fillColor() const;
    QColor trackColor() const;
    QSize sizeHint() const override { return {400, 8}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double fill_ = 0;
    PrintProgressStateType type_ = PrintProgressStateType::normal;
};

class PrintProgressDialog : public QWidget {
    Q_OBJECT
  public:
    PrintProgressDialog(PrintJobRunner* runner, DialogContext dialogContext, QWidget* parent = nullptr);
    ~PrintProgressDialog() override;

    PrintProgressBloc* bloc() const { return bloc_; }
    QWidget* progressView() const { return progress_; }
    SendProgressTitle* sendTitle() const { return title_; }
    SendProgressIndicator* indicator() const { return indicator_; }
    AppButton* cancelButton() const { return cancel_; }
    AppButton* doneButton() const { return done_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void onState(const PrintProgressState& state);
    void draw(const PrintProgressState& state);
    void cancel();
    void closeDialog();

    QPointer<PrintJobRunner> runner_;
    QPointer<PrintProgressBloc> bloc_;
    DialogContext dialogContext_;
    PrintProgressState shown_;
    QStackedWidget* stack_ = nullptr;
    QWidget* waiting_ = nullptr;
    QLabel* waitingTitle_ = nullptr;
    AppButton* waitingCancel_ = nullptr;
    QWidget* progress_ = nullptr;
    QLabel* states_ = nullptr;
    SendProgressTitle* title_ = nullptr;
    SendProgressIndicator* indicator_ = nullptr;
    AppButton* cancel_ = nullptr;
    AppButton* done_ = nullptr;
};

}  // namespace qp
