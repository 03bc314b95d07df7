// The print preview: the chosen printer, the job's settings (direction, page or item range,
// copies, collation) on the left, and the current page as it will print on the right, with a page
// indicator. "Print" starts the print; "Cancel" closes the preview.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/pages/print_preview/print_preview_bloc.h"
#include "quillet_pro_pc/printing/printer_bloc.h"

class QSplitter;
class QStackedWidget;

namespace qp {

class AppButton;
class AppTextButton;
class CanvasPageIndicator;
class CanvasSizePreview;
class FormNumberField;
class FormNumberRangeField;
class PSwitch;

// The printer box: the printer's name (or "Printer not connected"), an arrow when nothing is
// chosen, and "Settings" for a connected printer or a system queue with options.
class PrintPreviewConnectedButton : public QWidget {
    Q_OBJECT
  public:
    explicit PrintPreviewConnectedButton(QWidget* parent = nullptr);
    void setPrinterState(const PrinterBlocState& state);
    QLabel* nameLabel() const { return name_; }
    QLabel* arrow() const { return arrow_; }
    AppButton* settingsButton() const { return settings_; }

  signals:
    void tapped();
    void settingsTapped();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* name_;
    QLabel* arrow_;
    AppButton* settings_;
};

// The page being shown: its picture turned by the direction inside the label outline.
class PrintPreviewImagePane : public QWidget {
    Q_OBJECT
  public:
    explicit PrintPreviewImagePane(QWidget* parent = nullptr);
    void setState(const PrintPreviewState& state);
    CanvasSizePreview* outline() const { return outline_; }
    CanvasPageIndicator* indicator() const { return indicator_; }
    QLabel* message() const { return message_; }
    // The picture shown now (null while it is being made or when it failed).
    const QImage& picture() const { return picture_; }

  signals:
    void pageChosen(int index);

  private:
    void loadPicture(IpBaseItemPtr item);

    CanvasSizePreview* outline_;
    CanvasPageIndicator* indicator_;
    QLabel* message_;
    IpBaseItemPtr shownItem_;
    QImage picture_;
    PrintPreviewState state_;
    int loadGeneration_ = 0;
};

class PrintPreviewDialog : public QWidget {
    Q_OBJECT
  public:
    PrintPreviewDialog(DialogContext dialogContext, std::vector<IpBaseItemPtr> items, PrinterBloc& printerBloc,
                       PrintPreviewBloc::SettingRowReader settingRow = PrintPreviewBloc::applicationSettingRow(),
                       QWidget* parent = nullptr);
    ~PrintPreviewDialog() override;

    PrintPreviewBloc* bloc() const { return bloc_.get(); }
    PrintPreviewConnectedButton* printerButton() const { return printerButton_; }
    QToolButton* directionButton(int directionType) const { return directions_[size_t(directionType)]; }
    QWidget* pageRangeRow() const { return pageRangeRow_; }
    FormNumberRangeField* pageRange() const { return pageRange_; }
    QWidget* itemRangeRow() const { return itemRangeRow_; }
    FormNumberRangeField* itemRange() const { return itemRange_; }
    FormNumberField* copiesField() const { return copies_; }
    QWidget* collateBox() const { return collateBox_; }
    PSwitch* collateSwitch() const { return collate_; }
    AppButton* cancelButton() const { return cancel_; }
    AppButton* printButton() const { return print_; }
    PrintPreviewImagePane* imagePane() const { return pane_; }
    QWidget* sentNotice() const { return notice_; }
    // Shows "Has Sent To Printer" with "Open System Print Center" for 2 s.
    void showSentNotice();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void build();
    void retranslate();
    void onState(const PrintPreviewState& state);
    void onPrinterState(const PrinterBlocState& state);
    void onPrint();
    void openSettings();
    QWidget* titled(QLabel*& title, QWidget* child);

    DialogContext dialogContext_;
    PrinterBloc& printerBloc_;
    std::unique_ptr<PrintPreviewBloc> bloc_;
    bool hadPrinter_ = false;
    QStackedWidget* stack_ = nullptr;
    QSplitter* splitter_ = nullptr;
    PrintPreviewConnectedButton* printerButton_ = nullptr;
    std::array<QToolButton*, 4> directions_{};
    QWidget* pageRangeRow_ = nullptr;
    FormNumberRangeField* pageRange_ = nullptr;
    QWidget* itemRangeRow_ = nullptr;
    FormNumberRangeField* itemRange_ = nullptr;
    FormNumberField* copies_ = nullptr;
    QWidget* collateBox_ = nullptr;
    PSwitch* collate_ = nullptr;
    AppButton* cancel_ = nullptr;
    AppButton* print_ = nullptr;
    PrintPreviewImagePane* pane_ = nullptr;
    QWidget* notice_ = nullptr;
    QLabel* noticeText_ = nullptr;
    AppTextButton* printCenter_ = nullptr;
    std::unique_ptr<KitTimer> noticeTimer_;
    QLabel* printerTitle_ = nullptr;
    QLabel* directionTitle_ = nullptr;
    QLabel* pageStartTitle_ = nullptr;
    QLabel* pageEndTitle_ = nullptr;
    QLabel* itemStartTitle_ = nullptr;
    QLabel* itemEndTitle_ = nullptr;
    QLabel* copiesTitle_ = nullptr;
    QLabel* collateTitle_ = nullptr;
};

// Opens "Print Preview" for the items (never for an empty list).
void showPrintPreviewDialog(QWidget* context, std::vector<IpBaseItemPtr> items);

}  // namespace qp
