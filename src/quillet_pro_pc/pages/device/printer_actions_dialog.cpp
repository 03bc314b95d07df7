/*
 * Builds the printer chooser's widgets and keeps them in step with the PrinterBloc. Each
 * stateChanged signal reaches PrinterActionsDialog::rebuild, which hands the same state to the tab
 * bar and to both lists. A list creates new row widgets only when its printers or queues differ
 * from those shown; otherwise it just updates flags or the selection on the existing rows. Clicks
 * travel the other way as events added to the bloc, and the click handlers leave the rows' stored
 * flags alone until a state brings new ones. The lists' items_ vectors do not own the rows, so
 * they have to be refilled whenever setRows replaces the widgets.
 */
#include "quillet_pro_pc/pages/device/printer_actions_dialog.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVariantAnimation>

#include "norvo_printer/norvo_printer.h"
#include "quillet_pro_pc/core/extensions/context_ext.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/device/printer_icon_widget.h"
#include "quillet_pro_pc/widgets/accessible_text.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

constexpr QRgb kGreen = Palette::kPrimary;
constexpr QRgb kActionsText = Palette::kTextDark;
constexpr QRgb kSubText = Palette::kTextLight;

// Made without a parent: the layout adopts the line when setRows inserts it, and the next setRows
// deletes it with the rows.
QFrame* divider() {
    auto* line = new QFrame();
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #EEEEEE; border: none;"));
    return line;
}

// Compares the models, not the pointers. Two null pointers do not count as the same printer, so no
// row is marked when the state names no connecting or disconnecting printer.
bool samePrinter(const PrinterDeviceModelPtr& a, const PrinterDeviceModelPtr& b) { return a && b && *a == *b; }

}  // namespace

// ---------------------------------------------------------------- rows

PrinterRowButton::PrinterRowButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

// QAbstractButton leaves painting to its subclasses. Only the hover background and the focus frame
// are drawn here; the texts are child labels that paint themselves on top.
void PrinterRowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (hovered_) {
        painter.fillRect(rect(), QColor(0xF7, 0xF8, 0xFA));
    }
    if (hasFocus()) {
        painter.setPen(QPen(QColor(kGreen), 1));
        // A one-pixel outline from drawRect reaches one pixel past the rectangle's width and
        // height. For a row of 300 x 64 the rectangle is therefore 299 x 63, which keeps the right
        // and bottom edges inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// Return and Enter go through click(), so they emit the same clicked signal as the mouse. Other
// keys, Space among them, are left to the base class.
void PrinterRowButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PrinterRowButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    // The flag has to be set before this call, because overrides read isHovered() to decide what
    // to show.
    hoverChanged();
    update();
    QAbstractButton::enterEvent(event);
}

void PrinterRowButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    hoverChanged();
    update();
    QAbstractButton::leaveEvent(event);
}

PrinterStateLabelTag::PrinterStateLabelTag(QWidget* parent) : QLabel(parent) { setFlags(false, false, false); }

// The order of the tests settles overlapping flags: a printer that is still connected while it
// disconnects (true, false, true) reads "Disconnecting". The result is source text; setFlags
// translates it.
QString PrinterStateLabelTag::textFor(bool isConnected, bool isConnecting, bool isDisconnecting) {
    if (isDisconnecting) {
        return QStringLiteral("Disconnecting");
    }
    if (isConnected) {
        return QStringLiteral("Connected");
    }
    if (isConnecting) {
        return QStringLiteral("Connecting");
    }
    return QStringLiteral("Not Connect");
}

// The text is translated on every call, so calling this again with unchanged flags is enough to
// refresh the tag after a language change.
void PrinterStateLabelTag::setFlags(bool isConnected, bool isConnecting, bool isDisconnecting) {
    setText(translate(textFor(isConnected, isConnecting, isDisconnecting)));
    const QColor color((isConnected || isConnecting || isDisconnecting) ? kActive : kIdle);
    setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(color.name()));
}

PrinterLinkTypeTag::PrinterLinkTypeTag(Kind kind, QWidget* parent)
    : QLabel(kind == Kind::usb ? QStringLiteral("USB") : QStringLiteral("BLE"), parent), kind_(kind) {
    const QString color = kind == Kind::usb ? QStringLiteral("#1677FF") : QStringLiteral("#7A5AF8");
    // The single arg() call fills both %1 places, giving text and border the same colour.
    setStyleSheet(
        QStringLiteral("color: %1; border: 1px solid %1; border-radius: 3px; padding: 0 3px; font-size: 10px;")
            .arg(color));
}

// The printer must not be null, since it is dereferenced while the row is built. Name, id and link
// tags are read once here; only the connection state, the action label and the accessible name
// change later.
PrinterListItem::PrinterListItem(PrinterDeviceModelPtr printer, QWidget* parent)
    : PrinterRowButton(parent), printer_(std::move(printer)) {
    setMinimumHeight(64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    icon_ = new PrinterIconWidget(printer_, QSize(48, 48), this);
    row->addWidget(icon_);
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    auto* firstLine = new QHBoxLayout();
    firstLine->setSpacing(6);
    name_ = new QLabel(PrinterDeviceModelNameExt::nameOrTemplateName(*printer_), this);
    name_->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 14px;"));
    firstLine->addWidget(name_);
    // Either USB model is enough for the one USB tag. A printer that also has Bluetooth models
    // gets both tags, USB first.
    if (printer_->winUsbDeviceModel || printer_->macLibusbDeviceModel) {
        links_.push_back(new PrinterLinkTypeTag(PrinterLinkTypeTag::Kind::usb, this));
    }
    if (printer_->bluetoothDeviceModels && !printer_->bluetoothDeviceModels->empty()) {
        links_.push_back(new PrinterLinkTypeTag(PrinterLinkTypeTag::Kind::ble, this));
    }
    for (PrinterLinkTypeTag* tag : links_) {
        firstLine->addWidget(tag);
    }
    state_ = new PrinterStateLabelTag(this);
    firstLine->addWidget(state_);
    firstLine->addStretch(1);
    column->addLayout(firstLine);
    id_ = new QLabel(printer_->deviceUniqueId(), this);
    id_->setStyleSheet(QStringLiteral("color: #999999; font-size: 11px;"));
    column->addWidget(id_);
    row->addLayout(column, 1);
    action_ = new QLabel(this);
    action_->setStyleSheet(
        QStringLiteral("color: #00CC55; border: 1px solid #00CC55; border-radius: 4px; padding: 4px 12px;"));
    action_->hide();
    row->addWidget(action_);
    // Must come after all labels exist, because it reads their texts.
    retext();
}

// The flags are stored first because hoverChanged() reads them, and the state tag is updated
// before retext(), which copies the tag's text into the accessible name.
void PrinterListItem::setFlags(bool isConnected, bool isConnecting, bool isDisconnecting) {
    isConnected_ = isConnected;
    isConnecting_ = isConnecting;
    isDisconnecting_ = isDisconnecting;
    state_->setFlags(isConnected, isConnecting, isDisconnecting);
    hoverChanged();
    retext();
}

// Runs on mouse enter and leave and also from setFlags, so the label follows a state change while
// the mouse rests on the row. A connected row offers "Disconnect"; a row that is connecting but
// not yet connected offers nothing.
void PrinterListItem::hoverChanged() {
    if (isHovered() && isConnected_) {
        action_->setText(translate(QStringLiteral("Disconnect")));
        action_->show();
    } else if (isHovered() && !isConnecting_) {
        action_->setText(translate(QStringLiteral("Connect")));
        action_->show();
    } else {
        action_->hide();
    }
}

// The row has no button text of its own, so its labels are joined into one accessible name. A
// printer called "P1" with id "A7", reachable both ways and idle, reads "P1, USB, BLE, Not
// Connect, A7" in the source language.
void PrinterListItem::retext() {
    QStringList parts{name_->text()};
    for (PrinterLinkTypeTag* tag : links_) {
        parts << tag->text();
    }
    parts << state_->text() << id_->text();
    setAccessibleName(parts.join(QStringLiteral(", ")));
}

void PrinterListItem::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // Reapplying the stored flags translates the state tag, the action label and the
        // accessible name again in one step.
        setFlags(isConnected_, isConnecting_, isDisconnecting_);
    }
    PrinterRowButton::changeEvent(event);
}

MacSystemPrinterListItem::MacSystemPrinterListItem(SystemProfilerModel printer, QWidget* parent)
    : PrinterRowButton(parent), printer_(std::move(printer)) {
    setMinimumHeight(48);
    // Needed for setSelected, because Qt ignores setChecked on a button that is not checkable.
    setCheckable(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    name_ = new QLabel(printer_.name, this);
    row->addWidget(name_, 1);
    check_ = new QLabel(this);
    check_->setPixmap(MaterialIcon::pixmap(QStringLiteral("check"), 18, QColor(kGreen)));
    row->addWidget(check_);
    setSelected(false);
}

// selected_ changes only here. Qt toggles the checked state by itself on a click, so selected_ is
// the value that still tells what the printer state last said.
void MacSystemPrinterListItem::setSelected(bool selected) {
    selected_ = selected;
    name_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px;").arg(QColor(selected ? kGreen : kActionsText).name()));
    check_->setVisible(selected);
    setAccessibleName(printer_.name);
    // Screen readers hear the selection as the checked state.
    setChecked(selected);
}

// ---------------------------------------------------------------- lists

PrinterRowsView::PrinterRowsView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);
    // The order of the two pages matters: setRows picks index 0 for the empty view and index 1 for
    // the scrolling column.
    empty_ = new EmptyWidget(QStringLiteral("No available printer"));
    stack_->addWidget(empty_);
    auto* scroll = new QScrollArea();
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget();
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // This stretch stays the last layout item and pushes the rows to the top. setRows relies on
    // it: it clears down to one item and inserts before the last one.
    column_->addStretch(1);
    scroll->setWidget(content);
    stack_->addWidget(scroll);
}

bool PrinterRowsView::showsEmpty() const { return stack_->currentWidget() == empty_; }

// Takes over the given widgets through the layout and disposes of the old rows and dividers. The
// focus position is noted first, because hiding a focused row moves the focus away.
void PrinterRowsView::setRows(const std::vector<QWidget*>& rows) {
    int focused = -1;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i]->hasFocus()) {
            focused = int(i);
        }
    }
    while (column_->count() > 1) {
        QLayoutItem* item = column_->takeAt(0);
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop, so a row whose own click led here can finish its
            // handler. Hiding it at once keeps it from showing in the meantime.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands the layout item to the caller, and deleting it does not delete the widget.
        delete item;
    }
    rows_ = rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            // Inserting at count() - 1 lands just before the stretch. Three rows give row,
            // divider, row, divider, row, stretch.
            column_->insertWidget(column_->count() - 1, divider());
        }
        column_->insertWidget(column_->count() - 1, rows[i]);
    }
    stack_->setCurrentIndex(rows.empty() ? 0 : 1);
    if (focused >= 0 && !rows_.empty()) {
        // The position is limited to the new last row: with focus on index 3 and only two new
        // rows, min(3, 1) focuses index 1. An empty list restores no focus.
        rows_[std::min<size_t>(size_t(focused), rows_.size() - 1)]->setFocus();
    }
}

MacSystemPrinterList::MacSystemPrinterList(PrinterBloc& bloc, QWidget* parent) : PrinterRowsView(parent), bloc_(bloc) {}

// Rows are kept when the queues match in number, order and value, which preserves focus, hover and
// scroll position across unrelated state changes. The selection is applied on every call, whether
// or not the rows are new.
void MacSystemPrinterList::rebuild(const PrinterBlocState& state) {
    const SystemPrinterList& queues = *state.macSystemPrinters;
    bool same = queues.size() == items_.size();
    for (size_t i = 0; same && i < queues.size(); ++i) {
        same = items_[i]->printer() == queues[i];
    }
    if (!same) {
        items_.clear();
        std::vector<QWidget*> rows;
        for (const SystemProfilerModel& queue : queues) {
            auto* item = new MacSystemPrinterListItem(queue);
            connect(item, &QAbstractButton::clicked, this, [this, item] {
                // This is the selection before the click, as Qt's own toggle does not touch
                // selected_. Clicking the selected queue therefore sends nullopt and clears it;
                // clicking another sends that queue.
                const bool selected = item->isSelected();
                bloc_.add(PrinterEventSelectMacSystemPrinter{
                    selected ? std::nullopt : std::optional<SystemProfilerModel>(item->printer())});
            });
            items_.push_back(item);
            rows.push_back(item);
        }
        setRows(rows);
    }
    for (MacSystemPrinterListItem* item : items_) {
        // The selection is matched by queue name alone; with no selected queue, each row is
        // cleared.
        item->setSelected(state.selectedMacSystemPrinter &&
                          state.selectedMacSystemPrinter->name == item->printer().name);
    }
}

PrinterList::PrinterList(PrinterBloc& bloc, QWidget* parent) : PrinterRowsView(parent), bloc_(bloc) {}

// Here the printer pointers themselves are compared, so a new model object for a known printer
// also brings new rows, with name and link tags read afresh.
void PrinterList::rebuild(const PrinterBlocState& state) {
    const PrinterDeviceList& printers = *state.scanResults;
    bool same = printers.size() == items_.size();
    for (size_t i = 0; same && i < printers.size(); ++i) {
        same = items_[i]->printer() == printers[i];
    }
    if (!same) {
        items_.clear();
        std::vector<QWidget*> rows;
        for (const PrinterDeviceModelPtr& printer : printers) {
            auto* item = new PrinterListItem(printer);
            connect(item, &QAbstractButton::clicked, this, [this, item] { onTap(item->printer()); });
            items_.push_back(item);
            rows.push_back(item);
        }
        setRows(rows);
    }
    const PrinterDeviceModelPtr connected = state.connectedPrinterNow();
    for (PrinterListItem* item : items_) {
        const PrinterDeviceModelPtr& p = item->printer();
        // The connected printer is matched by its unique id, so it may be a different model object
        // from the one in the scan results. The other two flags need equal models.
        item->setFlags(connected && connected->deviceUniqueId() == p->deviceUniqueId(),
                       samePrinter(p, state.connectingPrinter), samePrinter(p, state.disconnectingPrinter));
    }
}

// The decision uses the flags of the row holding this printer, as last set by rebuild; a printer
// without a row is ignored. A row that is connecting ignores clicks, so a second click cannot send
// another connect event. After that, a connected printer is disconnected, one that needs network
// configuration takes the Bluetooth set-up route, and the rest connect directly.
void PrinterList::onTap(const PrinterDeviceModelPtr& printer) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](PrinterListItem* i) { return i->printer() == printer; });
    if (it == items_.end()) {
        return;
    }
    if ((*it)->isConnecting()) {
        return;
    }
    if ((*it)->isConnected()) {
        bloc_.add(PrinterEventDisconnectPrinter{});
    } else if (printer->needConfigNetwork()) {
        bloc_.add(PrinterEventConnectApPrinterWithBT{printer});
    } else {
        bloc_.add(PrinterEventConnectPrinter{printer});
    }
}

// ---------------------------------------------------------------- tab bar

PrinterTypeTabBar::PrinterTypeTabBar(PrinterBloc& bloc, std::vector<UserPrinterTypeStruct> tabs, QWidget* parent)
    : QWidget(parent), bloc_(bloc), tabs_(std::move(tabs)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 10, 0);
    tabBar_ = new QTabBar(this);
    tabBar_->setExpanding(false);
    tabBar_->setUsesScrollButtons(true);
    tabBar_->setDrawBase(false);
    // Tabs are added in the order of tabs_, so a tab bar index is also an index into tabs_;
    // isSystemTab and retext depend on this.
    for (const UserPrinterTypeStruct& tab : tabs_) {
        tabBar_->addTab(translate(tab.title));
    }
    row->addWidget(tabBar_);
    row->addStretch(1);
    refresh_ = new QToolButton(this);
    refresh_->setAutoRaise(true);
    refresh_->setFocusPolicy(Qt::StrongFocus);
    refresh_->setIconSize(QSize(20, 20));
    AccessibleDescriptor::of(refresh_).name(translatedText(QStringLiteral("Refresh")));
    row->addWidget(refresh_);
    turning_ = new QVariantAnimation(this);
    turning_->setStartValue(0.0);
    turning_->setEndValue(360.0);
    turning_->setDuration(1000);
    // A loop count of -1 repeats the one-second turn until stop() is called.
    turning_->setLoopCount(-1);
    // Draws each frame of the turning icon by rotating a fresh copy of the upright one, so no blur
    // builds up from frame to frame.
    connect(turning_, &QVariantAnimation::valueChanged, this, [this](const QVariant& angle) {
        const QPixmap base = MaterialIcon::pixmap(QStringLiteral("refresh"), 20, QColor(kActionsText));
        QPixmap turned(base.size());
        // Must be set before the painter is opened, so that it draws in logical units. A 40 x 40
        // pixel icon at ratio 2 is then 20 x 20 units, and (10, 10) is its centre.
        turned.setDevicePixelRatio(base.devicePixelRatio());
        turned.fill(Qt::transparent);
        QPainter p(&turned);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(10, 10);
        p.rotate(angle.toDouble());
        p.translate(-10, -10);
        p.drawPixmap(0, 0, base);
        // Painting has to end before the pixmap is handed to the icon.
        p.end();
        refresh_->setIcon(turned);
    });
    refresh_->setIcon(MaterialIcon::pixmap(QStringLiteral("refresh"), 20, QColor(kActionsText)));
    connect(refresh_, &QToolButton::clicked, this, &PrinterTypeTabBar::onRefresh);
    // Connected only after the tabs are added, since adding the first tab already emits
    // currentChanged. No listing starts from this constructor; the owner calls onTabSwitch() when
    // it is ready. The rebuild that follows a switch is needed because the turning of the refresh
    // icon depends on the current tab.
    connect(tabBar_, &QTabBar::currentChanged, this, [this](int) {
        onTabSwitch();
        rebuild(bloc_.state());
    });
}

bool PrinterTypeTabBar::isSystemTab() const {
    const int index = tabBar_->currentIndex();
    // The index is -1 when the bar has no tabs, which counts as not being the system tab.
    return index >= 0 && size_t(index) < tabs_.size() && tabs_[size_t(index)].type == UserPrinterType::system;
}

bool PrinterTypeTabBar::isRefreshTurning() const { return turning_->state() == QAbstractAnimation::Running; }

// Starts a listing only when the newly shown list is empty, so going back and forth between tabs
// keeps earlier results. The printer tab also requires that no scan is running and that Bluetooth
// is on.
void PrinterTypeTabBar::onTabSwitch() {
    const PrinterBlocState& state = bloc_.state();
    if (isSystemTab()) {
        if (state.macSystemPrinters->empty()) {
            bloc_.add(PrinterEventStartSystemScan{});
        }
    } else if (state.scanResults->empty() && state.isBTScanning == false && state.isBTOn) {
        bloc_.add(PrinterEventStartScan{});
    }
}

// Unlike a tab switch, this starts a listing even when results are present. On the printer tab the
// button works as a toggle: a click during a scan stops it.
void PrinterTypeTabBar::onRefresh() {
    if (isSystemTab()) {
        bloc_.add(PrinterEventStartSystemScan{});
    } else if (bloc_.state().isBTScanning == true) {
        bloc_.add(PrinterEventStopScan{});
    } else {
        bloc_.add(PrinterEventStartScan{});
    }
}

void PrinterTypeTabBar::rebuild(const PrinterBlocState& state) {
    // The button is hidden during a Wi-Fi set-up, except in its btConnecting step.
    refresh_->setVisible(!state.apPrinterConfigState ||
                         *state.apPrinterConfigState == ApPrinterConfigState::btConnecting);
    // Only a Bluetooth scan seen from the printer tab turns the icon; switching to the system tab
    // stops the turning but not the scan.
    const bool turn = !isSystemTab() && state.isBTScanning == true;
    if (turn && !isRefreshTurning()) {
        turning_->start();
    } else if (!turn && isRefreshTurning()) {
        turning_->stop();
        // A stopped animation leaves the icon at its last angle, so the upright one is put back.
        refresh_->setIcon(MaterialIcon::pixmap(QStringLiteral("refresh"), 20, QColor(kActionsText)));
    }
}

void PrinterTypeTabBar::retext() {
    for (size_t i = 0; i < tabs_.size(); ++i) {
        tabBar_->setTabText(int(i), translate(tabs_[i].title));
    }
}

void PrinterTypeTabBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retext();
    }
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------- dialog

PrinterActionsDialog::PrinterActionsDialog(PrinterBloc& bloc, QWidget* parent) : QWidget(parent), bloc_(&bloc) {
    setObjectName(QStringLiteral("PrinterActionsDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The tabs and the pages added below must keep the same order, because the tab index is passed
    // unchanged to pages_ as the page index.
    tabBar_ = new PrinterTypeTabBar(bloc,
                                    {{UserPrinterType::system, QStringLiteral("System")},
                                     {UserPrinterType::bluetooth, QStringLiteral("Bluetooth / USB")}},
                                    this);
    layout->addWidget(tabBar_);
    pages_ = new QStackedWidget(this);
    systemList_ = new MacSystemPrinterList(bloc);
    printerList_ = new PrinterList(bloc);
    pages_->addWidget(systemList_);
    pages_->addWidget(printerList_);
    layout->addWidget(pages_, 1);
    connect(tabBar_->tabBar(), &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    connect(&bloc, &PrinterBloc::stateChanged, this, &PrinterActionsDialog::rebuild);
    // The signal reports only later changes, so the current state is applied once by hand.
    rebuild(bloc.state());
    // The first tab (System) is current when the bar is first shown.
    tabBar_->onTabSwitch();
}

// bloc_ is a QPointer and turns null if the bloc is destroyed first; the cancel event is then
// skipped.
PrinterActionsDialog::~PrinterActionsDialog() {
    // A Wi-Fi set-up link ends with the chooser, so that refresh and discovery come back.
    if (bloc_ && bloc_->state().apPrinterConfigState) {
        bloc_->add(PrinterEventCancelApPrinterConfig{});
    }
}

// Both lists are updated, including the hidden one, so a tab switch shows current rows at once.
void PrinterActionsDialog::rebuild(const PrinterBlocState& state) {
    tabBar_->rebuild(state);
    systemList_->rebuild(state);
    printerList_->rebuild(state);
}

}  // namespace qp
