// The printer chooser: a "System" tab with the system print queues and a "Bluetooth / USB" tab
// with the label printers found on every transport. A click selects or clears a queue, connects,
// disconnects or starts the Wi-Fi set-up of a printer; the views only read the printer state
// holder's state and send it events.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "quillet_pro_pc/printing/printer_bloc.h"
#include "ui_kit/palette/palette.h"

class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace qp {

class EmptyWidget;
class PrinterIconWidget;

// One tab of the chooser.
struct UserPrinterTypeStruct {
    UserPrinterType type;
    QString title;  // source text
};

// A row the user activates by click, Space or Return; it reports itself as a button.
class PrinterRowButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit PrinterRowButton(QWidget* parent = nullptr);
    bool isHovered() const { return hovered_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    virtual void hoverChanged() {}

  private:
    bool hovered_ = false;
};

// The connection tag: "Disconnecting", "Connected", "Connecting" or "Not Connect".
class PrinterStateLabelTag : public QLabel {
    Q_OBJECT
  public:
    static constexpr QRgb kActive = Palette::kPrimary;
    static constexpr QRgb kIdle = Palette::kIconLight;
    explicit PrinterStateLabelTag(QWidget* parent = nullptr);
    void setFlags(bool isConnected, bool isConnecting, bool isDisconnecting);
    static QString textFor(bool isConnected, bool isConnecting, bool isDisconnecting);
};

// "USB" or "BLE" in a small bordered box (never translated).
class PrinterLinkTypeTag : public QLabel {
    Q_OBJECT
  public:
    enum class Kind { usb, ble };
    explicit PrinterLinkTypeTag(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

class PrinterListItem : public PrinterRowButton {
    Q_OBJECT
  public:
    PrinterListItem(PrinterDeviceModelPtr printer, QWidget* parent = nullptr);
    void setFlags(bool isConnected, bool isConnecting, bool isDisconnecting);

    const PrinterDeviceModelPtr& printer() const { return printer_; }
    bool isConnected() const { return isConnected_; }
    bool isConnecting() const { return isConnecting_; }
    bool isDisconnecting() const { return isDisconnecting_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* idLabel() const { return id_; }
    PrinterStateLabelTag* stateTag() const { return state_; }
    std::vector<PrinterLinkTypeTag*> linkTags() const { return links_; }
    // "Connect" / "Disconnect" while the mouse is over the row; hidden otherwise.
    QLabel* actionLabel() const { return action_; }
    PrinterIconWidget* icon() const { return icon_; }

  protected:
    void hoverChanged() override;
    void changeEvent(QEvent* event) override;

  private:
    void retext();

    PrinterDeviceModelPtr printer_;
    bool isConnected_ = false;
    bool isConnecting_ = false;
    bool isDisconnecting_ = false;
    PrinterIconWidget* icon_;
    QLabel* name_;
    QLabel* id_;
    PrinterStateLabelTag* state_;
    std::vector<PrinterLinkTypeTag*> links_;
    QLabel* action_;
};

class MacSystemPrinterListItem : public PrinterRowButton {
    Q_OBJECT
  public:
    MacSystemPrinterListItem(SystemProfilerModel printer, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    const SystemProfilerModel& printer() const { return printer_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* checkMark() const { return check_; }

  private:
    SystemProfilerModel printer_;
    bool selected_ = false;
    QLabel* name_;
    QLabel* check_;
};

// A scrolling column of rows with dividers, or the empty view "No available printer".
class PrinterRowsView : public QWidget {
    Q_OBJECT
  public:
    explicit PrinterRowsView(QWidget* parent = nullptr);
    EmptyWidget* emptyView() const { return empty_; }
    bool showsEmpty() const;

  protected:
    // Replaces the rows (the focused row's position keeps the focus).
    void setRows(const std::vector<QWidget*>& rows);
    QVBoxLayout* column_;
    QStackedWidget* stack_;
    EmptyWidget* empty_;
    std::vector<QWidget*> rows_;
};

class MacSystemPrinterList : public PrinterRowsView {
    Q_OBJECT
  public:
    explicit MacSystemPrinterList(PrinterBloc& bloc, QWidget* parent = nullptr);
    void rebuild(const PrinterBlocState& state);
    std::vector<MacSystemPrinterListItem*> items() const { return items_; }

  private:
    PrinterBloc& bloc_;
    std::vector<MacSystemPrinterListItem*> items_;
};

class PrinterList : public PrinterRowsView {
    Q_OBJECT
  public:
    explicit PrinterList(PrinterBloc& bloc, QWidget* parent = nullptr);
    void rebuild(const PrinterBlocState& state);
    std::vector<PrinterListItem*> items() const { return items_; }
    // The click rules of a row.
    void onTap(const PrinterDeviceModelPtr& printer);

  private:
    PrinterBloc& bloc_;
    std::vector<PrinterListItem*> items_;
};

// The tab strip with the refresh button at its end.
class PrinterTypeTabBar : public QWidget {
    Q_OBJECT
  public:
    PrinterTypeTabBar(PrinterBloc& bloc, std::vector<UserPrinterTypeStruct> tabs, QWidget* parent = nullptr);
    QTabBar* tabBar() const { return tabBar_; }
    QToolButton* refreshButton() const { return refresh_; }
    bool isSystemTab() const;
    bool isRefreshTurning() const;
    void rebuild(const PrinterBlocState& state);
    // The listing a newly shown tab starts.
    void onTabSwitch();
    void onRefresh();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retext();

    PrinterBloc& bloc_;
    std::vector<UserPrinterTypeStruct> tabs_;
    QTabBar* tabBar_;
    QToolButton* refresh_;
    QVariantAnimation* turning_;
};

class PrinterActionsDialog : public QWidget {
    Q_OBJECT
  public:
    explicit PrinterActionsDialog(PrinterBloc& bloc, QWidget* parent = nullptr);
    ~PrinterActionsDialog() override;

    PrinterTypeTabBar* typeTabBar() const { return tabBar_; }
    MacSystemPrinterList* systemList() const { return systemList_; }
    PrinterList* printerList() const { return printerList_; }
    QStackedWidget* pages() const { return pages_; }

  private:
    void rebuild(const PrinterBlocState& state);

    QPointer<PrinterBloc> bloc_;
    PrinterTypeTabBar* tabBar_;
    QStackedWidget* pages_;
    MacSystemPrinterList* systemList_;
    PrinterList* printerList_;
};

}  // namespace qp
