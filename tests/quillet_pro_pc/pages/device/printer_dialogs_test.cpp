// The printer chooser, the label printer settings and the system queue settings on real widgets
// (offscreen), driven by clicks and keys over the holder with scriptable connectors; and a picture
// of the chooser taken from an X server (the CTest entry quillet_pro_pc.xvfb).
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "../../widgets/widget_test_support.h"
#include "norvo_printer/isa/ipp_isa.h"
#include "printer_fixture.h"
#include "quillet_pro_pc/core/database/app_database.h"
#include "quillet_pro_pc/pages/device/printer_actions_dialog.h"
#include "quillet_pro_pc/pages/device/printer_icon_widget.h"
#include "quillet_pro_pc/pages/device/printer_setting_dialog.h"
#include "quillet_pro_pc/printing/mac_system_printer_setting_util.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/form/form_dropdown.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"
#include "quillet_pro_pc/widgets/form/form_radio.h"
#include "support/screen_grab.h"

namespace qp::test {
namespace {

using namespace std::chrono_literals;

// Keeps one chooser over the fixture's bloc. A test calls start(), sets the scripted queues and
// printers, and then calls open(), so that the first listing or scan already finds them.
class PrinterChooserTest : public PrinterBlocFixture {
  protected:
    // The chooser is built on a reference to the bloc, so it has to go before the base class tears
    // down what lies beneath it.
    void TearDown() override {
        dialog.reset();
        PrinterBlocFixture::TearDown();
    }
    // The assignment builds the new chooser before it destroys an old one. A test that means to
    // close and reopen therefore resets dialog first, or two choosers would share the bloc for a
    // moment.
    void open() {
        dialog = std::make_unique<PrinterActionsDialog>(*bloc);
        dialog->resize(720, 520);
        dialog->show();
        settle();
    }
    // Tab 0 holds the system queues and tab 1 the printers found by scanning. The index is changed
    // on the tab bar itself, so the switch takes the same signal path as a click on the tab.
    void showPrinterTab() {
        dialog->typeTabBar()->tabBar()->setCurrentIndex(1);
        settle();
    }
    // Rows by position suit tests with a single printer. Where several connectors deliver results,
    // rowOf() finds the row without relying on their order.
    PrinterListItem* row(int i) { return dialog->printerList()->items().at(size_t(i)); }
    // Compares pointers, not contents: it finds the row made for the very object that the test put
    // into scanResults, and gives null when there is none.
    PrinterListItem* rowOf(const PrinterDeviceModelPtr& p) {
        for (PrinterListItem* item : dialog->printerList()->items()) {
            if (item->printer() == p) {
                return item;
            }
        }
        return nullptr;
    }
    std::unique_ptr<PrinterActionsDialog> dialog;
};

TEST_F(PrinterChooserTest, SystemTabListsOnceAndAClickSelectsOrClearsAQueue) {
    start();
    systemPrinters = SystemPrinterList{{QStringLiteral("Office"), QStringLiteral("ipp://h/office")},
                                       {QStringLiteral("Label"), QStringLiteral("ipp://h/label")}};
    open();
    ASSERT_TRUE(spinUntil([&] { return dialog->systemList()->items().size() == 2; }));
    EXPECT_EQ(systemListings, 1);
    // The bloc outlives the chooser and keeps the queues it has listed, so the second chooser is
    // filled from its state and the counter stays at 1.
    dialog.reset();
    open();
    settle();
    EXPECT_EQ(systemListings, 1);  // queues known: no second listing

    // The pointer is used through both selection changes below, so the test also relies on the
    // list updating its rows in place rather than building new ones.
    MacSystemPrinterListItem* office = dialog->systemList()->items()[0];
    QTest::mouseClick(office, Qt::LeftButton);
    // The click reaches the row by way of the bloc: the event changes the state and the row then
    // follows it, hence the wait instead of a direct check.
    ASSERT_TRUE(spinUntil([&] { return office->isSelected(); }));
    EXPECT_TRUE(office->checkMark()->isVisible());
    // QColor::name() gives the lower-case form "#00cc55", so the style sheet has to spell the
    // colour in just that way for the text search to match.
    EXPECT_TRUE(office->nameLabel()->styleSheet().contains(QColor(0x00, 0xCC, 0x55).name()));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(office)->state().checked);
    // Keyboard: the selected row again (Space) clears the selection.
    office->setFocus();
    QTest::keyClick(office, Qt::Key_Space);
    // Waits on the bloc's state rather than on the row. The next check then shows that the row has
    // already followed by the time the state reads as cleared.
    ASSERT_TRUE(spinUntil([&] { return !state().selectedMacSystemPrinter; }));
    EXPECT_FALSE(office->isSelected());
}

TEST_F(PrinterChooserTest, EmptyListsSayNoAvailablePrinter) {
    start();
    open();
    // The counter shows only that the listing was asked for. The settle() after it lets the empty
    // answer reach the list before the empty view is checked.
    ASSERT_TRUE(spinUntil([&] { return systemListings == 1; }));
    settle();
    EXPECT_TRUE(dialog->systemList()->showsEmpty());
    EXPECT_EQ(dialog->systemList()->emptyView()->shownText(), QStringLiteral("No available printer"));
}

TEST_F(PrinterChooserTest, PrinterTabScansOnceAndRowsFollowTheConnection) {
    start();
    const auto usbOne = usbPrinter(1, 4);
    auto unnamed = blePrinter(QStringLiteral("AA:01"), QString());
    // The name is removed altogether, not just left empty, so the row has to take its title from
    // the printer's template.
    unnamed->bluetoothDeviceModels->front().name.reset();
    usb.scanResults = {usbOne};
    ble.scanResults = {unnamed};
    open();
    showPrinterTab();
    ASSERT_TRUE(spinUntil([&] { return dialog->printerList()->items().size() == 2; }));
    EXPECT_EQ(usb.scanCalls, 1);
    // Both results are in, yet the button still turns: it shows that the scan is running, not that
    // the list is waiting for its first row.
    EXPECT_TRUE(dialog->typeTabBar()->isRefreshTurning());
    // Found printers stay across tab switches; no second scan.
    dialog->typeTabBar()->tabBar()->setCurrentIndex(0);
    settle();
    showPrinterTab();
    EXPECT_EQ(usb.scanCalls, 1);

    // The two printers come from different connectors and their order in the list is not part of
    // this test, so each row is looked up by its printer.
    PrinterListItem* first = rowOf(usbOne);
    PrinterListItem* second = rowOf(unnamed);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->nameLabel()->text(), QStringLiteral("LP-4"));
    ASSERT_EQ(first->linkTags().size(), 1u);
    EXPECT_EQ(first->linkTags()[0]->text(), QStringLiteral("USB"));
    EXPECT_EQ(first->idLabel()->text(), QStringLiteral("1:4"));
    EXPECT_EQ(first->stateTag()->text(), QStringLiteral("Not Connect"));
    const BasePrinterInfoTemplate& t = *unnamed->printerInfoTemplate;
    // The expected title follows the fallback order: the template's displayed name if it has one,
    // otherwise its customer name.
    EXPECT_EQ(second->nameLabel()->text(), t.appDisplayedName.value_or(t.customerName));
    EXPECT_EQ(second->linkTags()[0]->text(), QStringLiteral("BLE"));
    // Hides the fixture's row() and ignores the index, so that row(0) below means the USB
    // printer's row wherever it stands in the list.
    auto row = [&](int) { return first; };

    // Hover shows the action; a click connects (the state passes through "Connecting").
    enter(row(0));
    EXPECT_TRUE(row(0)->actionLabel()->isVisible());
    EXPECT_EQ(row(0)->actionLabel()->text(), QStringLiteral("Connect"));
    QTest::mouseClick(row(0), Qt::LeftButton);
    // Checked before advance() lets the connect pause go by. If the time were advanced first, the
    // connecting state could be over before the test looked at it.
    ASSERT_TRUE(spinUntil([&] { return row(0)->isConnecting(); }));
    EXPECT_EQ(row(0)->stateTag()->text(), QStringLiteral("Connecting"));
    EXPECT_FALSE(row(0)->actionLabel()->isVisible());
    // The outcome of this second click shows further down, where connectCalls is still 1 after the
    // connection is complete.
    QTest::mouseClick(row(0), Qt::LeftButton);  // connecting: nothing
    advance(PrinterBloc::kConnectPauseMs);
    // The lock is awaited along with the row's state, so that the disconnect by keyboard starts
    // from a connection that has been fully dealt with.
    ASSERT_TRUE(spinUntil([&] { return row(0)->isConnected() && !bloc->isConnectLocked(); }));
    EXPECT_EQ(row(0)->stateTag()->text(), QStringLiteral("Connected"));
    EXPECT_EQ(row(0)->actionLabel()->text(), QStringLiteral("Disconnect"));
    EXPECT_EQ(usb.connectCalls, 1);
    EXPECT_TRUE(row(0)->accessibleName().contains(QStringLiteral("Connected")));

    // The connected row by keyboard: Return disconnects.
    row(0)->setFocus();
    QTest::keyClick(row(0), Qt::Key_Return);
    // First the session goes, then the row catches up. The second wait also rules out the
    // disconnecting state, in which the row is no longer connected but its tag would not yet read
    // "Not Connect".
    ASSERT_TRUE(spinUntil([&] { return !NorvoPrinter::printerCommands(); }));
    ASSERT_TRUE(spinUntil([&] { return !row(0)->isConnected() && !row(0)->isDisconnecting(); }));
    EXPECT_EQ(row(0)->stateTag()->text(), QStringLiteral("Not Connect"));
}

TEST_F(PrinterChooserTest, RefreshStopsOrStartsAndAWifiModelFoundOverBluetoothStartsTheSetUp) {
    start();
    // The template is altered to an IPP model that offers both a Wi-Fi access point and BLE. It is
    // this pair that makes a click start the set-up instead of a printer connection.
    auto ap = blePrinter(QStringLiteral("AA:02"), QStringLiteral("AP-2"), LocalSupportPrinter::LM02,
                         [](BasePrinterInfoTemplate& t) {
                             t.isas = {DeviceISA::IPP};
                             t.connectTypes = {ConnectType::wifiAp, ConnectType::ble};
                         });
    ble.scanResults = {ap};
    // The scripted answer to the network list query holds one name. It is what makes
    // scanSsidResults non-empty later in the test.
    ble.on(IppISA().getSSIDList_CMD(), {{QByteArray("home\n")}});
    // With a gate in place the BLE link stays pending until the test completes it, so the state
    // btConnecting lasts long enough to be observed.
    ble.connectGate = Completer<bool>();
    open();
    showPrinterTab();
    // isBTScanning is optional, and the comparisons with true and false tell a running or stopped
    // scan from one that has no value yet.
    ASSERT_TRUE(spinUntil([&] { return dialog->printerList()->items().size() == 1 && state().isBTScanning == true; }));
    // One button serves both ways: during a scan a click stops it, and after that the next click
    // starts it again.
    QTest::mouseClick(dialog->typeTabBar()->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return state().isBTScanning == false; }));
    EXPECT_FALSE(dialog->typeTabBar()->isRefreshTurning());
    QTest::mouseClick(dialog->typeTabBar()->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return state().isBTScanning == true; }));

    QTest::mouseClick(row(0), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return state().apPrinterConfigState == ApPrinterConfigState::btConnecting; }));
    EXPECT_EQ(ble.connectCalls, 0);  // waits at the gate: the link, not a printer connection
    // isHidden() reads the button's own flag and not whether it can be seen on screen, so the
    // check does not depend on the state of the widgets around it.
    EXPECT_FALSE(dialog->typeTabBar()->refreshButton()->isHidden());
    ble.connectGate->complete(true);
    ASSERT_TRUE(spinUntil([&] {
        // The config state is tested first, so the list of networks is looked into only once the
        // link is up.
        return state().apPrinterConfigState == ApPrinterConfigState::btConnected && !state().scanSsidResults->isEmpty();
    }));
    EXPECT_TRUE(dialog->typeTabBar()->refreshButton()->isHidden());
    // The set-up link is not a printer session: the global printer commands stay empty although
    // the Bluetooth device is connected.
    EXPECT_FALSE(NorvoPrinter::printerCommands());

    // Closing the chooser ends the set-up link.
    dialog.reset();
    // The chooser is gone, so the bloc is the one to watch. Its config state becomes empty, not
    // some closing value, and the link is dropped exactly once.
    ASSERT_TRUE(spinUntil([&] { return !state().apPrinterConfigState; }));
    EXPECT_EQ(ble.disconnectCalls, 1);
}

TEST_F(PrinterChooserTest, ServerPictureThroughTheCacheElseTheBuiltInPicture) {
    start();
    const auto withIcon = usbPrinter(1, 4, LocalSupportPrinter::LM02, [](BasePrinterInfoTemplate& t) {
        t.serverIconPath = QStringLiteral("https://icons.example/lm02.png");
    });
    iconBytes = pngOf(Qt::red);
    PrinterIconWidget shown(withIcon, QSize(48, 48));
    shown.show();
    ASSERT_TRUE(spinUntil([&] { return shown.showsServerImage(); }));
    // Compares the whole list of requests, so a second download of the same picture would fail
    // here as well as a wrong address.
    EXPECT_EQ(iconRequests, std::vector<QString>{"https://icons.example/lm02.png"});
    EXPECT_EQ(shown.shownImage().pixelColor(4, 4), QColor(Qt::red));

    iconBytes.reset();  // the download fails
    // Uses another address than the first printer, so the picture already cached cannot answer for
    // the failed download.
    auto failing = usbPrinter(1, 5, LocalSupportPrinter::LM02, [](BasePrinterInfoTemplate& t) {
        t.serverIconPath = QStringLiteral("https://icons.example/broken.png");
    });
    PrinterIconWidget fallback(failing, QSize(48, 48));
    // Becomes true only when the widget reports a failed load. If the load were reported as a
    // success, the wait below would run out.
    bool finished = false;
    // Connected after the widget is built, which works because the result arrives through the
    // event loop. This widget is not shown, so its loading does not depend on being visible.
    QObject::connect(&fallback, &PrinterIconWidget::serverImageLoaded, [&](bool ok) { finished = !ok; });
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    EXPECT_EQ(fallback.shownImage(), PrinterIconWidget::defaultImage(failing, QSize(48, 48)));
    // Two null images compare equal, so the comparison above would also pass with no built-in
    // picture at all. This check rules that out.
    EXPECT_FALSE(PrinterIconWidget::defaultImage(failing, QSize(48, 48)).isNull());
}

// ---------------------------------------------------------------- label printer settings

class PrinterSettingsTest : public PrinterBlocFixture {
  protected:
    void SetUp() override {
        PrinterBlocFixture::SetUp();
        // A factory instead of a stored object: each call asks for the user's database again, so
        // the dialog and the test's own reads work on the same data.
        dao = [] { return PrinterSettingDao(AppDatabase::getInstance(QStringLiteral("default_user"))); };
    }
    // The dialog goes first because it uses both the bloc and the database. The instances are
    // dropped last, so the next test does not take over this one's.
    void TearDown() override {
        dialog.reset();
        PrinterBlocFixture::TearDown();
        AppDatabase::resetInstances();
    }
    // The settle() lets the bloc take up the event and reach its pause before the time is
    // advanced. A failed assertion in here leaves just this helper, and the calling test runs on.
    void connectPrinter(const PrinterDeviceModelPtr& p) {
        bloc->add(PrinterEventConnectPrinter{p});
        settle();
        advance(PrinterBloc::kConnectPauseMs);
        ASSERT_TRUE(spinUntil([&] { return NorvoPrinter::printerCommands() && !bloc->isConnectLocked(); }));
    }
    // Needs a connected printer: without one the dialog shows its empty view and content() stays
    // null, so the wait would run out. The unit is asked for through a callback that reads the
    // fixture's current value.
    void open() {
        dialog = std::make_unique<PrinterSettingDialog>(*bloc, dao, [this] { return unit; });
        dialog->resize(720, 520);
        dialog->show();
        // Active now, not when the platform's activation comes round: typing needs the focus.
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(spinUntil([&] { return dialog->content() != nullptr; }));
    }
    // Reads the row from the database each time, so it shows what has really been stored and not
    // what the form holds. The callers that dereference the result count on the row being there.
    std::optional<PrinterSettingData> stored(const QString& id) {
        return await(dao().getPrinterSettingByPrinterId(id));
    }
    std::function<PrinterSettingDao()> dao;
    SupportedUnit unit = SupportedUnit::mm;
    std::unique_ptr<PrinterSettingDialog> dialog;
};

TEST_F(PrinterSettingsTest, FirstOpenStoresTheDefaultsAndTheFormFollowsTheTemplate) {
    start();
    // Built by hand because open() waits for the form, and the empty view is what is wanted here
    // while no printer is connected.
    dialog = std::make_unique<PrinterSettingDialog>(*bloc, dao);
    dialog->show();
    settle();
    EXPECT_TRUE(dialog->showsEmpty());

    const auto printer = usbPrinter(1, 4, LocalSupportPrinter::LM02, [](BasePrinterInfoTemplate& t) {
        t.supportedPaperType = {PaperType::blackMark, PaperType::gap};
        t.storedDefaultPaperType = PaperType::blackMark;
        t.canAdjustSpeed = true;
        t.supportLineDotted = false;
        t.defaultDensity = 6;
        t.defaultSpeed = 3.0;
    });
    connectPrinter(printer);
    ASSERT_TRUE(spinUntil([&] { return dialog->content() != nullptr; }));
    PrinterSettingContent* form = dialog->content();
    const PrinterSettingData defaults = PrinterSettingInitExt::createDefault("1:4", *printer->printerInfoTemplate);
    // Nobody has touched the form yet, so the row must have been written by the dialog itself when
    // the printer appeared, under the key made of bus and address.
    EXPECT_EQ(stored("1:4"), defaults);
    EXPECT_EQ(form->densitySlider()->maximum(), 15);
    EXPECT_EQ(form->densitySlider()->value(), 6);
    ASSERT_TRUE(form->speedSlider());
    // The speed slider counts steps of 0.5 that begin at 0.5: step 15 is 0.5 + 15 × 0.5 = 8.0, and
    // the default 3.0 lies on step 5.
    EXPECT_EQ(form->speedSlider()->maximum(), 15);
    EXPECT_EQ(form->speedAt(form->speedSlider()->maximum()), 8.0);
    EXPECT_EQ(form->speedValue()->text(), QStringLiteral("3.0"));
    ASSERT_EQ(form->paperRadios().size(), 2u);
    EXPECT_TRUE(form->paperRadios()[0]->selected());  // the template's default paper, in its order
    EXPECT_TRUE(form->dottedRadios().empty());

    // Changes are stored at once; keyboard on the slider.
    form->densitySlider()->setFocus();
    // One press of Right is one step of density, from the template's 6 to 7.
    QTest::keyClick(form->densitySlider(), Qt::Key_Right);
    ASSERT_TRUE(spinUntil([&] { return stored("1:4")->density == 7; }));
    EXPECT_EQ(form->densityValue()->text(), QStringLiteral("7"));
    form->speedSlider()->setValue(8);  // 0.5 + 8 × 0.5
    ASSERT_TRUE(spinUntil([&] { return stored("1:4")->speed == 4.5; }));
    EXPECT_EQ(form->speedValue()->text(), QStringLiteral("4.5"));
    QTest::mouseClick(form->paperRadios()[1], Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return stored("1:4")->paperType == PaperType::gap; }));

    // Restore writes the defaults again.
    QTest::mouseClick(form->restoreButton(), Qt::LeftButton);
    // Compares the whole row, so density, speed and paper type must all have gone back, not just
    // the value that was changed last.
    ASSERT_TRUE(spinUntil([&] { return stored("1:4") == defaults; }));
    EXPECT_EQ(form->densitySlider()->value(), 6);

    // A second printer of the same model keeps its own row; unplugging empties the dialog.
    await(NorvoPrinter::disconnect());
    // The printer was disconnected past the bloc, directly on NorvoPrinter. This event makes the
    // bloc look at the session again, after which the dialog empties.
    bloc->add(PrinterEventStateChange{});
    ASSERT_TRUE(spinUntil([&] { return dialog->showsEmpty(); }));
    connectPrinter(usbPrinter(1, 5));
    ASSERT_TRUE(spinUntil([&] { return !dialog->showsEmpty() && stored("1:5").has_value(); }));
    EXPECT_EQ(stored("1:4"), defaults);
}

TEST_F(PrinterSettingsTest, OffsetsInInchesAndMillimetresAndTheOptionalRows) {
    // Set before the dialog is opened, so the offsets are shown in inches from the start while the
    // stored values stay in millimetres.
    unit = SupportedUnit::inch;
    start();
    connectPrinter(usbPrinter(1, 4, LocalSupportPrinter::LM02, [](BasePrinterInfoTemplate& t) {
        t.canAdjustSpeed = false;
        t.supportLineDotted = true;
        t.supportedPaperType = {PaperType::gap, PaperType::noGap, PaperType::blackMark, PaperType::tattoo};
    }));
    PrinterSettingData row = PrinterSettingInitExt::createDefault(
        "1:4", *NorvoPrinter::printerCommands()->printerDeviceModel()->printerInfoTemplate);
    row.offsetX = 10;
    // The row is created before it is updated, so the changed offset has a row to go into. Opening
    // the dialog then finds it instead of storing the defaults.
    await(dao().getOrCreatePrinterSettingByPrinterId(
        "1:4", *NorvoPrinter::printerCommands()->printerDeviceModel()->printerInfoTemplate));
    await(dao().updatePrinterSetting(row));
    open();
    PrinterSettingContent* form = dialog->content();
    EXPECT_FALSE(form->speedSlider());
    ASSERT_EQ(form->dottedRadios().size(), 2u);
    std::vector<QString> papers;
    for (FormRadioBase* r : form->paperRadios()) {
        // Takes the accessible name of the radio, or the text of its label if it has none. The
        // order is that of the template's paper types.
        papers.push_back(r->accessibleName().isEmpty() ? static_cast<QWidget*>(r)->findChild<QLabel*>()->text()
                                                       : r->accessibleName());
    }
    EXPECT_EQ(papers, (std::vector<QString>{"Gap", "Continuous", "Black Mark", "Tattoo"}));
    // The stored 10 mm are 10 / 25.4 = 0.3937 inch, shown with two decimals.
    EXPECT_EQ(form->offsetXField()->text(), QStringLiteral("0.39"));
    // Typed at once after the click, before its store has come back: neither change undoes the other.
    QTest::mouseClick(form->dottedRadios()[1], Qt::LeftButton);

    struct Case {
        QString typed;
        double storedMm;
        QString shown;
    };
    // 0.5 inch is within the range and becomes 12.7 mm. 0.6 inch, which would be 15.24 mm, is
    // brought down to 0.59 and stored as 0.59 × 25.4 = 14.986 mm.
    for (const Case& c : {Case{"0.5", 12.7, "0.5"}, Case{"0.6", 0.59 * 25.4, "0.59"}}) {
        SCOPED_TRACE(c.typed.toStdString());
        QLineEdit* edit = form->offsetYField()->lineEdit();
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
        // Everything is selected first, so the typed text replaces the old value instead of being
        // added to it.
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        QTest::keyClick(edit, Qt::Key_Return);
        settle();  // leaving the field (Return) clamps and rounds what was typed, on the next turn
        EXPECT_EQ(form->offsetYField()->text(), c.shown);
        // Checks the form's own copy, which is up to date at once, before the wait below checks
        // the database. The tolerance allows for rounding in the conversion from inches.
        EXPECT_NEAR(form->printerSettingData().offsetY, c.storedMm, 1e-9);
        // Each keystroke and the rounding are stored in order on the database worker.
        ASSERT_TRUE(spinUntil([&] { return std::abs(stored("1:4")->offsetY - c.storedMm) < 1e-9; }, 30s))
            << stored("1:4")->offsetY;
    }
    // The dotted line choice was made just before the offsets were typed. An offset write built
    // from an older copy of the row would have put it back.
    EXPECT_EQ(stored("1:4")->autoDottedType, AutoDottedType::on);
    EXPECT_EQ(form->offsetYField()->text(), QStringLiteral("0.59"));
}

// ---------------------------------------------------------------- system queue settings

TEST_F(PrinterChooserTest, QueueSettingsOfferPickOneOptionsByGroupAndStoreAChoice) {
    // The options outside the groups come last, as a group titled as CUPS's tools title it, which
    // stays apart from the PPD's own group of that name.
    start();
    // Marks as selected the value whose key equals the current one. With "Unknown" as current
    // value no key matches, so the option has no selected value at all.
    auto option = [](QString name, QString ui, QString current, QStringList keys) {
        PPDPrinterOption o{name, name + " title", current, {}, ui};
        for (const QString& k : keys) {
            o.availableValues.push_back({k, k + " shown", k == current});
        }
        return o;
    };
    PPDInfo info;
    // The type is spelled PickOne, pickone and PICKONE on purpose of the checks below: all three
    // have to be offered, while PickMany and Boolean are not.
    info.groups = {{"General",
                    "General Settings",
                    {option("PageSize", "PickOne", "w144h216", {"w144h216", "w288h432"}),
                     option("Darkness", "pickone", "Unknown", {"Light", "Dark"}),
                     option("Finish", "PickMany", "None", {"None", "Cut"})}},
                   {"Finishing", "Finishing Options", {option("Mirror", "Boolean", "False", {"True", "False"})}},
                   {"Quality", "Quality", {option("Resolution", "PICKONE", "203dpi", {"203dpi", "300dpi"})}}};
    info.ungroupedOptions = {option("Loose", "PickOne", "a", {"a", "b"}), option("Many", "PickMany", "a", {"a"})};
    const SystemProfilerModel queue{"Label", "ipp://h/label"};
    ppds[queue.uri] = info;

    MacSystemPrinterSettingDialog settings(*bloc);
    settings.show();
    settle();
    EXPECT_TRUE(settings.showsEmpty());
    bloc->add(PrinterEventSelectMacSystemPrinter{queue});
    ASSERT_TRUE(spinUntil([&] { return !settings.showsEmpty(); }));
    QTabWidget* tabs = settings.panel()->tabs();
    // Three groups of the PPD and one for the ungrouped options. The group that has just a Boolean
    // option keeps its tab, so the tab numbers match the groups.
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "General Settings");
    EXPECT_EQ(tabs->tabText(2), "Quality");
    EXPECT_EQ(tabs->tabText(3), "General");
    auto general = settings.panel()->comboBoxes(0);
    ASSERT_EQ(general.size(), 2u);  // the pick-many option is not offered
    EXPECT_TRUE(settings.panel()->comboBoxes(1).empty());
    EXPECT_EQ(settings.panel()->comboBoxes(2).size(), 1u);
    EXPECT_EQ(general[0]->currentText(), "w144h216 shown");
    EXPECT_EQ(general[1]->currentIndex(), -1);  // no key matches "Unknown"
    auto loose = settings.panel()->comboBoxes(3);
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_EQ(loose[0]->currentText(), "a shown");

    const auto before = state().macSystemPrinterPPDInfo;
    // Emitted by hand because QComboBox sends activated() for a choice made by the user, not when
    // the index is set from code. Index 1 is "Dark".
    emit general[1]->activated(1);
    ASSERT_TRUE(spinUntil([&] { return state().macSystemPrinterPPDInfo != before; }));
    // A reference into the bloc's state, used before the event loop runs again. Darkness is second
    // both in the group and among the boxes because the option left out comes after it.
    const PPDPrinterOption& darkness = state().macSystemPrinterPPDInfo->groups[0].options[1];
    EXPECT_EQ(darkness.currentValue, "Dark");
    // Exactly one value may be selected. Here none was selected before, so the count shows that
    // the new choice was marked.
    EXPECT_EQ(std::count_if(darkness.availableValues.begin(), darkness.availableValues.end(),
                            [](const PPDPrinterOptionValue& v) { return v.isSelected; }),
              1);
    settle();
    // The boxes are fetched anew, since the panel may have been rebuilt for the new state and the
    // earlier pointers are not to be relied on.
    EXPECT_EQ(settings.panel()->comboBoxes(0)[1]->currentText(), "Dark shown");
    QFile file(SystemProfilerModelLocalExt::localStorageFilePath(queue));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(R"("Darkness":"Dark")"));
    // Closed so that the same QFile can be opened again below, where it has to read the contents
    // written by the next choice.
    file.close();

    const auto grouped = state().macSystemPrinterPPDInfo;
    emit settings.panel()->comboBoxes(3)[0]->activated(1);
    ASSERT_TRUE(spinUntil([&] { return state().macSystemPrinterPPDInfo != grouped; }));
    EXPECT_EQ(state().macSystemPrinterPPDInfo->ungroupedOptions[0].currentValue, "b");
    // A choice among the ungrouped options must leave the groups as they were, including the
    // Darkness value chosen before.
    EXPECT_EQ(state().macSystemPrinterPPDInfo->groups, grouped->groups);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The ungrouped options are written last. "Many" is stored with its current value too,
    // although the panel does not offer it.
    EXPECT_TRUE(file.readAll().endsWith(R"("Loose":"b","Many":"a"})"));

    bloc->add(PrinterEventSelectMacSystemPrinter{std::nullopt});
    bloc->add(PrinterEventStateChange{});
    ASSERT_TRUE(spinUntil([&] { return settings.showsEmpty(); }));
}

// ---------------------------------------------------------------- X server picture

class PrinterChooserXvfb : public PrinterChooserTest {};

TEST_F(PrinterChooserXvfb, ChooserWithPrintersOnScreen) {
    // The picture needs a real X screen, so on any other platform the test is skipped before
    // anything is started.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs an X server (ctest -R quillet_pro_pc.xvfb)";
    }
    start();
    const auto connected = usbPrinter(1, 4);
    usb.scanResults = {connected, usbPrinter(1, 7, LocalSupportPrinter::LM04)};
    ble.scanResults = {blePrinter(QStringLiteral("DC:0D:30:11:22:33"), QStringLiteral("LM02-BLE"))};
    open();
    // A window that the server has not yet exposed may have nothing drawn to grab.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    showPrinterTab();
    ASSERT_TRUE(spinUntil([&] { return dialog->printerList()->items().size() == 3; }));
    ASSERT_TRUE(spinUntil([&] { return rowOf(connected)->isVisible(); }));
    QTest::mouseClick(rowOf(connected), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return rowOf(connected)->isConnecting(); }));
    advance(PrinterBloc::kConnectPauseMs);
    ASSERT_TRUE(spinUntil([&] { return rowOf(connected)->isConnected(); }));
    const QImage shot = grabSettled(*dialog);
    ASSERT_FALSE(shot.isNull());
    // Saving an image does not create missing folders, so the path is made first. mkpath() also
    // succeeds if it is already there.
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(QP_ARTIFACT_DIR "/printer_chooser_xvfb.png")));
    // The green "Connected" tag reached the screen.
    int green = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Adds 1 for each pixel that is clearly green. The chooser's 0x00CC55, for one, is red
            // 0, green 204, blue 85 and passes. The wide limits leave room for the softened edges
            // of text.
            green += c.green() > 150 && c.red() < 80 && c.blue() < 140;
        }
    }
    EXPECT_GT(green, 10);
}

}  // namespace
}  // namespace qp::test
