// System print queues in the printer state holder: selection with the stored choices, the settings
// files, the connect record; and the same against a private cupsd (the CTest entry
// quillet_pro_pc.cups runs PrinterQueuesCupsd under tests/support/run_with_private_cupsd.sh).
#include <QDir>
#include <QFile>
#include <QTabWidget>

#include "printer_fixture.h"
#include "queue_settings_fuzz_body.h"
#include "quillet_pro_pc/pages/device/printer_setting_dialog.h"
#include "quillet_pro_pc/pages/print_preview/print_preview_dialog.h"
#include "quillet_pro_pc/printing/mac_system_printer_setting_util.h"
#include "quillet_pro_pc/widgets/form/form_dropdown.h"
#include "support/fuzz_replay.h"

namespace qp::test {
namespace {

// Marks as selected the value whose key equals `current`: "Normal" among Light, Normal, Dark gives
// flags false, true, false. A `current` missing from `keys` leaves nothing selected. The added "
// title" and " shown" keep display texts apart from names and keys, so mixing them up fails a
// comparison.
PPDPrinterOption option(const QString& name, const QString& ui, const QString& current, const QStringList& keys) {
    PPDPrinterOption o;
    o.name = name;
    o.displayName = name + QStringLiteral(" title");
    o.currentValue = current;
    o.uiType = ui;
    for (const QString& k : keys) {
        o.availableValues.push_back({k, k + QStringLiteral(" shown"), k == current});
    }
    return o;
}

// Two groups (General: PageSize, Darkness; Finishing: LabelFinish, MirrorPrint) and one option
// outside any group.
PPDInfo labelPpd() {
    // The order of groups and options matters: the tests compare whole settings files as text, and
    // their keys follow this order, with Resolution last.
    PPDInfo info;
    info.ppdPath = QStringLiteral("/etc/cups/ppd/label.ppd");
    info.groups.push_back({QStringLiteral("General"),
                           QStringLiteral("General Settings"),
                           {option("PageSize", "PickOne", "w144h216", {"w144h216", "w288h432"}),
                            option("Darkness", "PickOne", "Normal", {"Light", "Normal", "Dark"})}});
    info.groups.push_back({QStringLiteral("Finishing"),
                           QStringLiteral("Finishing Options"),
                           {option("LabelFinish", "PickMany", "None", {"None", "Cut"}),
                            option("MirrorPrint", "Boolean", "False", {"True", "False"})}});
    // Kept outside the groups so that tests also take the path of `updateUngroupedOptionValue` and
    // not just that of `updateGroupOptionValue`.
    info.ungroupedOptions.push_back(option("Resolution", "PickOne", "203dpi", {"203dpi", "300dpi"}));
    return info;
}

// Searches grouped and ungrouped options alike and returns a copy, so the result stays usable
// after the state moves on to another options object.
PPDPrinterOption find(const PPDInfo& info, const QString& name) {
    for (const PPDPrinterOption& o : info.allOptions()) {
        if (o.name == name) {
            return o;
        }
    }
    // Throwing makes a missing option fail the test by name; an empty option returned here would
    // surface later as a puzzling value mismatch.
    throw std::runtime_error("no option " + name.toStdString());
}

QByteArray fileOf(const SystemProfilerModel& q) {
    QFile f(SystemProfilerModelLocalExt::localStorageFilePath(q));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Runs the holder on faked queue services. The options come from `ppds`, looked up by URI at each
// request, so a queue without an entry there counts as one without options.
class PrinterQueuesTest : public PrinterBlocFixture {
  protected:
    void SetUp() override {
        PrinterBlocFixture::SetUp();
        ppds[a.uri] = labelPpd();
        ppds[b.uri] = labelPpd();
    }
    // Selects and waits for the options of the selection (a new options object, or none).
    void select(const std::optional<SystemProfilerModel>& q) {
        // Compared by pointer later on, not by content: selecting a queue whose choices are
        // unchanged still has to produce a new options object.
        const auto before = state().macSystemPrinterPPDInfo;
        bloc->add(PrinterEventSelectMacSystemPrinter{q});
        ASSERT_TRUE(spinUntil([&] {
            if (state().selectedMacSystemPrinter != q) {
                return false;
            }
            // Clearing is done once the selection is gone. The old options stay in the state until
            // the next one is built, so waiting for them to vanish here would time out.
            if (!q) {
                return true;
            }
            // The state may name the new queue while still holding the options of the former one.
            // Going from `a` to `b`, the comparison with `before` keeps the wait from ending on
            // the options of `a`.
            return ppds.count(q->uri) ? state().macSystemPrinterPPDInfo && state().macSystemPrinterPPDInfo != before
                                      : !state().macSystemPrinterPPDInfo;
        }));
        settle();
    }
    // A choice of an option of that group, or of one outside the groups when `group` is empty.
    void choose(const QString& group, const QString& name, const QString& key) {
        // Needs a selected queue with options, because `before` is dereferenced to build the
        // event.
        const auto before = state().macSystemPrinterPPDInfo;
        bloc->add(PrinterEventUpdateMacSystemPrinterPPDInfo{group.isEmpty()
                                                                ? before->updateUngroupedOptionValue(name, key)
                                                                : before->updateGroupOptionValue(group, name, key)});
        // Ends when the state holds another object, so an update that edited the current options
        // in place would run into the timeout.
        ASSERT_TRUE(spinUntil([&] { return state().macSystemPrinterPPDInfo != before; }));
    }

    // Both queues are named "Label" and differ in the URI alone, so settings kept by name would
    // leak from one to the other.
    SystemProfilerModel a{QStringLiteral("Label"), QStringLiteral("ipp://localhost/printers/Test")};
    SystemProfilerModel b{QStringLiteral("Label"), QStringLiteral("ipp://localhost/printers/Other")};
};

TEST_F(PrinterQueuesTest, FileNameIsTheUrlNamespaceVersion5Uuid) {
    // The expected name is fixed because it is the only link to settings already on disk: deriving
    // it differently would leave stored choices unfound.
    EXPECT_EQ(SystemProfilerModelLocalExt::localStorageFileName(a),
              QStringLiteral("a00318d0-fa43-5d78-9f29-5650e8a554f3"));
    // The names of `a` and `b` are equal, so this holds only if the URI goes into the UUID.
    EXPECT_NE(SystemProfilerModelLocalExt::localStorageFileName(a),
              SystemProfilerModelLocalExt::localStorageFileName(b));
    EXPECT_TRUE(
        SystemProfilerModelLocalExt::settingsFolderPath().startsWith(FilePaths::appDataRootPath() + "/documents/"));
}

TEST_F(PrinterQueuesTest, SelectingStoresEveryChoiceAndChangesAreRestoredAfterAnotherQueue) {
    start();
    // Selecting is enough to write the file: it holds the current value of each option before
    // anything has been chosen.
    select(a);
    // The options outside the groups follow those of the groups.
    EXPECT_EQ(fileOf(a), R"({"PageSize":"w144h216","Darkness":"Normal","LabelFinish":"None","MirrorPrint":"False",)"
                         R"("Resolution":"203dpi"})");
    choose("General", "Darkness", "Dark");
    choose({}, "Resolution", "300dpi");
    // The file is read as soon as the state shows the last choice, so the write must be finished
    // by the time the new options appear.
    EXPECT_EQ(fileOf(a), R"({"PageSize":"w144h216","Darkness":"Dark","LabelFinish":"None","MirrorPrint":"False",)"
                         R"("Resolution":"300dpi"})");
    select(b);
    EXPECT_EQ(find(*state().macSystemPrinterPPDInfo, "Darkness").currentValue, "Normal");  // a queue of its own
    EXPECT_EQ(find(*state().macSystemPrinterPPDInfo, "Resolution").currentValue, "203dpi");
    // The faked PPD still reports Normal and 203dpi, and the state held the options of `b` in
    // between, so Dark and 300dpi can come from the file of `a` alone.
    select(a);
    for (const char* name : {"Darkness", "Resolution"}) {
        const PPDPrinterOption chosen = find(*state().macSystemPrinterPPDInfo, name);
        EXPECT_EQ(chosen.currentValue, name == QLatin1String("Darkness") ? "Dark" : "300dpi");
        // Restoring has to move the selected flag along with `currentValue`. The PPD flags Normal;
        // if Dark were flagged without clearing it, the count would be 2.
        EXPECT_EQ(std::count_if(chosen.availableValues.begin(), chosen.availableValues.end(),
                                [](const PPDPrinterOptionValue& v) { return v.isSelected; }),
                  1)
            << name;
    }

    // Clearing drops the options from the next built state on.
    bloc->add(PrinterEventSelectMacSystemPrinter{std::nullopt});
    ASSERT_TRUE(spinUntil([&] { return !state().selectedMacSystemPrinter; }));
    EXPECT_TRUE(state().macSystemPrinterPPDInfo);
    bloc->add(PrinterEventStateChange{});
    ASSERT_TRUE(spinUntil([&] { return !state().macSystemPrinterPPDInfo; }));
    // Without a selected queue an update is ignored.
    bloc->add(PrinterEventUpdateMacSystemPrinterPPDInfo{labelPpd()});
    // An ignored event changes nothing that could be waited for, so the queued events are run and
    // the state is checked afterwards.
    settle();
    EXPECT_FALSE(state().macSystemPrinterPPDInfo);
}

TEST_F(PrinterQueuesTest, StaleOrUnreadableStoredChoicesKeepTheQueueDefaultsAndAreRewritten) {
    struct Case {
        const char* name;
        QByteArray stored;
    };
    // The first text is valid JSON and is judged entry by entry: Ultra is not offered, so Darkness
    // stays Normal, w288h432 is taken over, and Gone is dropped. The other two yield no choices at
    // all.
    const std::vector<Case> cases{
        {"a key the queue no longer offers", R"({"Darkness":"Ultra","PageSize":"w288h432","Gone":"x"})"},
        {"not JSON", "{\"Darkness\":"},
        {"not an object", "[1,2]"},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stands in for the file of an earlier run and overwrites what the previous case left.
        // `QFile` creates no folders, so the settings folder must exist by now.
        QFile f(SystemProfilerModelLocalExt::localStorageFilePath(a));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.stored);
        f.close();
        select(a);
        // Refers into the options held by the state, so it is used only until the next selection.
        const PPDInfo& info = *state().macSystemPrinterPPDInfo;
        EXPECT_EQ(find(info, "Darkness").currentValue, "Normal");
        const bool stale = c.stored.startsWith("{\"Darkness\":\"Ultra\"");
        EXPECT_EQ(find(info, "PageSize").currentValue, stale ? "w288h432" : "w144h216");
        // The rewritten file follows the order of the PPD, not of the stored text, which had
        // Darkness before PageSize.
        EXPECT_EQ(fileOf(a), QByteArray(R"({"PageSize":")") + (stale ? "w288h432" : "w144h216") +
                                 R"(","Darkness":"Normal","LabelFinish":"None","MirrorPrint":"False",)"
                                 R"("Resolution":"203dpi"})");
        // Ends the selection so that the next case selects the queue afresh and reads the file
        // written for it.
        select(std::nullopt);
    }
}

TEST_F(PrinterQueuesTest, SelectingEndsTheSdkPrinterAndSendsTheRecordWithoutUserInfo) {
    start();
    bloc->add(PrinterEventConnectPrinter{usbPrinter(1, 4)});
    // Lets the connect handler reach its pause first; the manual clock moves only when told, and
    // the next line skips the pause.
    settle();
    advance(PrinterBloc::kConnectPauseMs);
    ASSERT_TRUE(spinUntil([&] { return NorvoPrinter::printerCommands() && !bloc->isConnectLocked(); }));
    // Waiting for the SDK printer's own record first makes index 1 below the record of the queue.
    ASSERT_TRUE(spinUntil([&] { return connectRecords().size() == 1; }));
    const SystemProfilerModel secret{QStringLiteral("Office"), QStringLiteral("ipp://alice:pw@print.example/q")};
    select(secret);  // no PPD for it
    // A print queue and an SDK session exclude each other: selecting the queue drops the session.
    ASSERT_TRUE(spinUntil([&] { return !NorvoPrinter::printerCommands(); }));
    EXPECT_FALSE(state().macSystemPrinterPPDInfo);
    // Without options there is nothing to store, so no file is created.
    EXPECT_FALSE(QFile::exists(SystemProfilerModelLocalExt::localStorageFilePath(secret)));
    ASSERT_TRUE(spinUntil([&] { return connectRecords().size() == 2; }));
    const Json record = connectRecords()[1];
    // The queue's URI travels in this field, with the user name and password before the host cut
    // out.
    EXPECT_EQ(record["bluetoothAddress"], "ipp://print.example/q");
    EXPECT_EQ(record["customerName"], "Mac system printer");
    EXPECT_EQ(record["printerName"], "Office");
    EXPECT_TRUE(record["sn"].is_null() && record["firmwareVersion"].is_null() && record["connectType"].is_null());
}

TEST_F(PrinterQueuesTest, AFailedWriteStillSelectsAndNeverShowsAnotherQueuesOptions) {
    start();
    select(a);
    // Light differs from the default Normal, so options of `a` showing up under `b` would be
    // noticed.
    choose("General", "Darkness", "Light");
    // The settings folder becomes a file: nothing can be written any more.
    const QString folder = SystemProfilerModelLocalExt::settingsFolderPath();
    // A plain file in place of the folder makes every write below it fail, even for a user whom
    // folder permissions would not stop.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    select(b);
    EXPECT_EQ(state().selectedMacSystemPrinter, b);
    EXPECT_EQ(find(*state().macSystemPrinterPPDInfo, "Darkness").currentValue, "Normal");
    // The choice reaches the state although it cannot be stored; it lasts as long as the state
    // does.
    choose("General", "Darkness", "Dark");
    EXPECT_EQ(find(*state().macSystemPrinterPPDInfo, "Darkness").currentValue, "Dark");
}

TEST(QueueSettingsFuzzReplay, CorpusAndRegressions) {
    // The lower bound keeps the test from passing when hardly any inputs are found to replay.
    EXPECT_GE(replayFuzzInputs(QStringLiteral("queue_settings"), fuzz::readQueueSettings), 7);
}

// ---------------------------------------------------------------- against a private cupsd

QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// Runs the holder against real print queues; without the environment set up for that, its tests
// are skipped and not failed.
class PrinterQueuesCupsd : public PrinterBlocFixture {
  protected:
    void SetUp() override {
        // Checked first so that the skip message gives the specific reason. GoogleTest still calls
        // `TearDown` after a skip here, with the base `SetUp` not run, so the teardown has to cope
        // with a missing holder, as `drain()` does.
        if (const QString why = env("QP_PRIVATE_CUPSD_UNAVAILABLE"); !why.isEmpty()) {
            GTEST_SKIP() << "no private cupsd: " << why.toStdString();
        }
        if (env("QP_PRIVATE_CUPSD") != "1") {
            GTEST_SKIP() << "needs a private cupsd (ctest -R quillet_pro_pc.cups)";
        }
        PrinterBlocFixture::SetUp();
    }
    // The state holder on this machine's print queues.
    void startOnTheQueues() {
        // Takes the default services for listing queues and reading PPDs and replaces just the
        // toasts, which are recorded.
        bloc = std::make_unique<PrinterBloc>(nullptr, [this] {
            PrinterBlocServices s = PrinterBlocServices::defaults();
            s.showToast = [this](const QString& m) { toasts.push_back(m); };
            s.showErrorToast = [this](const QString& m) { errorToasts.push_back(m); };
            return s;
        }());
        ASSERT_TRUE(spinUntil([&] { return bloc->listenersRegistered(); }));
    }
    // The queue must have options, otherwise the wait runs out. The limit is 60 seconds because a
    // real print system answers here, not a fake.
    void selectAndWaitForOptions(const SystemProfilerModel& queue) {
        const auto before = state().macSystemPrinterPPDInfo;
        bloc->add(PrinterEventSelectMacSystemPrinter{queue});
        ASSERT_TRUE(spinUntil(
            [&] {
                return state().selectedMacSystemPrinter == queue && state().macSystemPrinterPPDInfo &&
                       state().macSystemPrinterPPDInfo != before;
            },
            std::chrono::seconds(60)));
    }
};

TEST_F(PrinterQueuesCupsd, ListsTheQueuesAndSelectsThePpdQueueWithItsStoredChoices) {
    startOnTheQueues();
    bloc->add(PrinterEventStartSystemScan{});
    // The exact count works because the private cupsd holds none of the machine's own queues.
    ASSERT_TRUE(spinUntil([&] { return state().macSystemPrinters->size() == 2; }, std::chrono::seconds(60)));
    const SystemProfilerModel label{env("QP_PRIVATE_CUPSD_PPD_QUEUE"), env("QP_PRIVATE_CUPSD_PPD_URI")};
    EXPECT_NE(std::find(state().macSystemPrinters->begin(), state().macSystemPrinters->end(), label),
              state().macSystemPrinters->end());

    bloc->add(PrinterEventSelectMacSystemPrinter{label});
    ASSERT_TRUE(spinUntil([&] { return state().macSystemPrinterPPDInfo != nullptr; }, std::chrono::seconds(60)));
    EXPECT_EQ(find(*state().macSystemPrinterPPDInfo, "PageSize").currentValue, "w144h216");
    // The 23 bytes are the opening brace, the first key with its value, and the comma: 1 + 10 + 1
    // + 10 + 1. The remaining options depend on the PPD and are left out.
    EXPECT_EQ(fileOf(label).left(23), R"({"PageSize":"w144h216",)");
    const auto before = state().macSystemPrinterPPDInfo;
    bloc->add(
        PrinterEventUpdateMacSystemPrinterPPDInfo{before->updateGroupOptionValue("General", "PageSize", "w288h432")});
    ASSERT_TRUE(spinUntil([&] { return state().macSystemPrinterPPDInfo != before; }));
    bloc->add(PrinterEventSelectMacSystemPrinter{std::nullopt});
    bloc->add(PrinterEventSelectMacSystemPrinter{label});
    ASSERT_TRUE(spinUntil(
        [&] {
            return state().macSystemPrinterPPDInfo &&
                   find(*state().macSystemPrinterPPDInfo, "PageSize").currentValue == "w288h432";
        },
        std::chrono::seconds(60)));
}

// The driverless queue's PPD holds options outside any group only: the preview offers its settings,
// which show them as the group "General", and a choice there is stored and comes back.
TEST_F(PrinterQueuesCupsd, TheDriverlessQueuesOptionsAreShownAsTheGeneralGroupAndAChoiceIsKept) {
    startOnTheQueues();
    const SystemProfilerModel everywhere{env("QP_PRIVATE_CUPSD_EVERYWHERE_QUEUE"), env("QP_PRIVATE_CUPSD_IPPEVE_URI")};
    selectAndWaitForOptions(everywhere);
    ASSERT_TRUE(state().macSystemPrinterPPDInfo->groups.empty());

    PrintPreviewConnectedButton printer;
    printer.setPrinterState(state());
    // `isHidden` is used because the parent widget is not shown, so `isVisible` would be false for
    // the button in any case.
    EXPECT_FALSE(printer.settingsButton()->isHidden());

    MacSystemPrinterSettingDialog settings(*bloc);
    settings.show();
    settle();
    ASSERT_FALSE(settings.showsEmpty());
    QTabWidget* tabs = settings.panel()->tabs();
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "General");
    QStringList shown;
    FormComboBox* pageSize = nullptr;
    for (FormDropdownBase* option : tabs->widget(0)->findChildren<FormDropdownBase*>()) {
        // The object name carries the option's key, not its displayed title, so the list below
        // compares keys, in the order of the form.
        shown << option->objectName();
        if (option->objectName() == "PageSize") {
            pageSize = option->comboBox();
        }
    }
    EXPECT_EQ(shown, (QStringList{"PageSize", "cupsPrintQuality", "ColorModel"}));
    EXPECT_EQ(settings.panel()->comboBoxes(0).size(), 3u);
    ASSERT_NE(pageSize, nullptr);
    EXPECT_EQ(pageSize->currentText(),
              find(*state().macSystemPrinterPPDInfo, "PageSize").availableValues[0].displayName);

    const auto before = state().macSystemPrinterPPDInfo;
    // `QComboBox` sends `activated` for user actions only, not when the index is set from code, so
    // the signal is emitted by hand with the index of the second value.
    emit pageSize->activated(pageSize->findText(find(*before, "PageSize").availableValues[1].displayName));
    ASSERT_TRUE(spinUntil([&] { return state().macSystemPrinterPPDInfo != before; }));
    EXPECT_EQ(find(*state().macSystemPrinterPPDInfo, "PageSize").currentValue, "A4");
    EXPECT_TRUE(fileOf(everywhere).startsWith(R"({"PageSize":"A4",)"));
    bloc->add(PrinterEventSelectMacSystemPrinter{std::nullopt});
    // Waits for an options object other than the one left by the choice, so A4 must have come back
    // through the stored file.
    selectAndWaitForOptions(everywhere);
    EXPECT_EQ(find(*state().macSystemPrinterPPDInfo, "PageSize").currentValue, "A4");
}

}  // namespace
}  // namespace qp::test
