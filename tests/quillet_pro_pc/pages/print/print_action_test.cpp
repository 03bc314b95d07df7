// "Print" in the preview: asking for a printer, the over-width "Tip", the tasks and their printer
// settings, the print record the loopback server receives, and the system-queue path (page files,
// page size, chosen options, the exact `lp` call, the notice and its fallback).
#include <QCheckBox>
#include <QTest>

#include "hostspool/printer_process_commands.h"
#include "print_preview_fixture.h"
#include "quillet_pro_pc/core/global_session.h"
#include "quillet_pro_pc/pages/print_preview/print_preview_print_action.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"

namespace qp::test {
namespace {

using PrintRecordJson = nlohmann::json;

// Takes the place of the real process runner, so no program is started: it keeps each call with
// its arguments in call order and answers with `exitCode`. The queue tests read the `lp` command
// lines from `calls`.
class RecordingRunner : public ProcessRunner {
  public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments) override {
        calls.emplace_back(program, arguments);
        co_return ProcessResult{exitCode, QStringLiteral("request id is q-1 (1 file(s))\n"), {}};
    }
    std::vector<std::pair<QString, QStringList>> calls;
    // Zero stands for success. A test that sets 1 before printing gets the path on which the queue
    // job fails.
    int exitCode = 0;
};

class PrintActionFixture : public PrintPreviewFixture {
  protected:
    // The order matters: `current()` is the one live object, so it has to be copied into `saved`
    // before its members are replaced. A later copy would hold the stubs, and TearDown would put
    // them back for the next test.
    void SetUp() override {
        PrintPreviewFixture::SetUp();
        saved = PrintActionServices::current();
        PrintActionServices& s = PrintActionServices::current();
        // Keeps the job instead of running it. `started.size()` is therefore the number of
        // label-printer jobs, and `savedImages` has the flag of the job at the same index.
        s.startPrint = [this](QPointer<QWidget>, std::vector<PrintTaskModel> tasks, bool saveImage) {
            started.push_back(std::move(tasks));
            savedImages.push_back(saveImage);
        };
        s.showPrinterList = [this](QWidget*) { ++printerLists; };
        // The record service's upload, followed to its end so that no request outlives the test.
        s.uploadPrintLog = [this](PrintRecord r) {
            // Raised before the upload begins, while `uploadsDone` is raised at its end. The two
            // are equal just when no request is under way, which is what TearDown waits for.
            ++uploads;
            // The coroutine lambda captures nothing and takes the record and the counter as
            // parameters. Parameters live in the coroutine's frame, whereas captures would live in
            // this temporary lambda, which is gone once the statement ends and the upload is still
            // waiting.
            [](PrintRecord r, int* done) -> QCoro::Task<void> {
                // An exception must not skip the counter below, or TearDown would wait for this
                // upload until its time limit and fail the test.
                try {
                    ServerLogService service;
                    auto upload = service.uploadPrintLog(r.canvasTypeId, r.connectType, r.copies, r.customerName,
                                                         r.pageNum, r.height, r.width, r.paperType, r.printerName);
                    co_await std::move(upload);
                } catch (...) {
                }
                ++*done;
            }(std::move(r), &uploadsDone);
        };
        // Reads `row` when the print action asks for it, so a test sets it before `press`. Left
        // empty, it stands for a printer with no stored settings.
        s.settingRow = [this](PrinterDeviceModelPtr) -> QCoro::Task<std::optional<PrinterSettingData>> {
            co_return std::optional<PrinterSettingData>(row);
        };
        // Reports that the program could not be started, which sends `openMacPrintCenter` on to
        // its fallback, the jobs page.
        s.startProgram = [this](QString program, QStringList args) {
            programs.emplace_back(program, args);
            return false;
        };
        s.openUrl = [this](QUrl url) {
            urls.push_back(url);
            return true;
        };
        // The test keeps its own reference, so it can read the calls and change the exit code
        // after handing the runner over.
        runner = std::make_shared<RecordingRunner>();
        PrinterProcessCommands::setProcessRunner(runner);
        server.route("POST", "/api/printer/record/printRecord", HttpTestResponse::json(R"({"code":200})"));
        // A fixed user id, since the record is compared as a whole and carries it in its "uuid"
        // field.
        GlobalSession::setUserUuidSource([] { return std::optional<QString>(QStringLiteral("user-uuid-1")); });
    }
    void TearDown() override {
        // Comes before the rest of the teardown: an upload still running writes to `uploadsDone`
        // through a pointer and needs the server, and both go away with the fixture.
        EXPECT_TRUE(spinUntil([&] { return uploadsDone == uploads; }));
        PrintActionServices::current() = saved;
        // The runner and the uuid source are static and would outlive this test, so both are
        // cleared here.
        PrinterProcessCommands::setProcessRunner(nullptr);
        GlobalSession::setUserUuidSource({});
        PrintPreviewFixture::TearDown();
    }
    // Picks the print records out of the requests the loopback server has received, in their order
    // of arrival. An upload may still be on its way, so tests that expect a record spin on the
    // size first.
    std::vector<PrintRecordJson> records() const {
        std::vector<PrintRecordJson> out;
        for (const RecordedRequest& r : server.requests()) {
            if (r.path == QStringLiteral("/api/printer/record/printRecord")) {
                out.push_back(PrintRecordJson::parse(r.body.toStdString()));
            }
        }
        return out;
    }
    // Does two things: it makes the device the SDK's current session and returns a bloc state that
    // names the same device as connected. The default of 576 dots is 72 mm at 8 dots per
    // millimetre.
    PrinterBlocState labelPrinter(int maxWidthDots = 576) {
        auto device = printDevice([&](BasePrinterInfoTemplate& t) {
            t.customerName = QStringLiteral("LP-Test");
            t.maxPaperWidthInDots = maxWidthDots;
        });
        NorvoPrinter::printerCommands() = PrinterCommands::create(&printer, device, false);
        PrinterBlocState s;
        s.connectedPrinter = device;
        return s;
    }
    // Prints and waits for the action to finish. The bloc's state is read at the call, so events
    // added before must have been drained. An action that stops at a dialog never becomes ready
    // here. A failed wait ends only this helper, not the test that called it.
    void press(std::shared_ptr<PrintPreviewBloc> bloc, PrinterBlocState printerState) {
        auto task = PrintPreviewPrintAction::onPrint(QPointer<QWidget>(&window_), bloc->state(), printerState,
                                                     [this] { ++notices; });
        ASSERT_TRUE(spinUntil([&] { return task.isReady(); }, std::chrono::seconds(20)));
        settle();
    }

    PrintActionServices saved;
    std::shared_ptr<RecordingRunner> runner;
    FakePrinter printer{ConnectType::macLibusb};
    std::optional<PrinterSettingData> row;
    std::vector<std::vector<PrintTaskModel>> started;
    std::vector<bool> savedImages;
    std::vector<std::pair<QString, QStringList>> programs;
    std::vector<QUrl> urls;
    int printerLists = 0;
    int notices = 0;
    int uploads = 0;
    int uploadsDone = 0;
};

TEST_F(PrintActionFixture, WithoutAPrinterTheListOpensAndNothingIsPrintedOrRecorded) {
    auto bloc = makeBloc({pictureItem()});
    press(bloc, PrinterBlocState{});
    EXPECT_EQ(printerLists, 1);
    EXPECT_TRUE(started.empty());
    spinFor(std::chrono::milliseconds(50));  // a short window for a wrong record to show
    EXPECT_TRUE(records().empty());
}

TEST_F(PrintActionFixture, TwoPagesThreeCopiesMakeSixTasksWithTheRowAndOneExactRecord) {
    // The two pages differ in where their black mark begins, 4 and 40 dots from the left.
    auto a = pictureItem(50, 30, 4), b = pictureItem(50, 30, 40);
    auto bloc = makeBloc({a, b});
    bloc->add(PrintPreviewPrintCountChanged{3});
    bloc->add(PrintPreviewDirectionChanged{PDirectionType::d180});
    // Without this, `press` could read the state from before the new count and direction.
    drain(*bloc);
    // The values come back in another order in the expected setting below: 6.0 as the speed and 11
    // as the density, with 1.5 and -0.5 near its end.
    row = PrinterSettingData{QStringLiteral("id"), 1.5, -0.5, 11, 6.0, AutoDottedType::on, PaperType::blackMark};
    press(bloc, labelPrinter());
    ASSERT_EQ(started.size(), 1u);
    const auto& tasks = started[0];
    ASSERT_EQ(tasks.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        // Copies repeat the whole set, giving a, b, a, b, a, b and not a, a, a, b, b, b. The
        // comparison is of pointers, so the copies share one item per page.
        EXPECT_EQ(tasks[i].imagePrintPreviewModel, i % 2 ? b : a);
        EXPECT_EQ(tasks[i].directionType, PDirectionType::d180);
        EXPECT_EQ(tasks[i].printerSetting,
                  (PrinterSetting{6.0, 11, PaperType::blackMark, 50, 30, 0, 0, 1.5, -0.5, 0, AutoDottedType::on}));
    }
    EXPECT_FALSE(savedImages[0]);
    ASSERT_TRUE(spinUntil([&] { return records().size() == 1; }));
    // `pageNum` counts the distinct pages, 2, and not the 6 tasks; the copies stand apart as 3.
    // Whole objects are compared, so an additional field would fail the test too.
    const PrintRecordJson expected =
        PrintRecordJson::parse(R"({"uuid":"user-uuid-1","customerName":"LP-Test","longitude":null,
        "latitude":null,"printEntry":null,"width":50.0,"height":30.0,"canvasTypeId":2,"paperType":null,"pageNum":2,
        "copies":3,"templateId":null,"printerName":null,"connectType":"mac-BLE"})");
    PrintRecordJson got = records()[0];
    got["paperType"] = nullptr;  // the paper kind's record name is the record service's own
    got["printerName"] = nullptr;
    EXPECT_EQ(got, expected);
    // `got` is a changed copy, so the presence of a paper kind is checked on the record as it was
    // received.
    EXPECT_FALSE(records()[0]["paperType"].is_null());
}

TEST_F(PrintActionFixture, APrinterWithoutARowPrintsWithTheDefaults) {
    auto bloc = makeBloc({pictureItem()});
    press(bloc, labelPrinter());
    ASSERT_EQ(started.size(), 1u);
    // `row` is still empty, so speed 4, density 8, gap paper and no dotted mode come from the
    // defaults. Only the 50 × 30 mm size is the label's own.
    EXPECT_EQ(started[0][0].printerSetting,
              (PrinterSetting{4.0, 8, PaperType::gap, 50, 30, 0, 0, 0, 0, 0, AutoDottedType::off}));
}

TEST_F(PrintActionFixture, TheOverWidthTipAsksOnlyForAWiderTurnedLabelAndRememberTurnsItOff) {
    // 72 mm at 8 dots per millimetre.
    PrinterBlocState printerState = labelPrinter(576);
    // At 0 degrees the label is 100 mm across, more than the printer's 72 mm. Turned by 90 degrees
    // it is 50 mm across and fits.
    auto wide = makeBloc({pictureItem(100, 50)});
    EXPECT_TRUE(wide->state().isOverPrintWidth());
    wide->add(PrintPreviewDirectionChanged{PDirectionType::d90});
    drain(*wide);
    EXPECT_FALSE(wide->state().isOverPrintWidth()) << "50 mm across at 90 degrees";
    // `press` would run into its time limit if the tip opened, as nothing here answers it.
    press(wide, printerState);
    EXPECT_EQ(started.size(), 1u);

    wide->add(PrintPreviewDirectionChanged{PDirectionType::d0});
    drain(*wide);
    // Called directly and not through `press`, because the action cannot finish until the tip has
    // been answered by the clicks below. The task must stay in a variable to be checked
    // afterwards.
    auto task = PrintPreviewPrintAction::onPrint(QPointer<QWidget>(&window_), wide->state(), printerState);
    DialogRoute* tip = top();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(PDialog::shownTitle(tip), QStringLiteral("Tip"));
    auto* remember = tip->findChild<QWidget*>(QStringLiteral("overWidthRemember"));
    ASSERT_NE(remember, nullptr);
    auto* box = remember->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    // `value(0)` gives a null pointer for an empty list, so a missing label ends in the assertion
    // below and not in an access out of range.
    QLabel* text = remember->findChildren<QLabel*>().value(0);
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(text, Qt::LeftButton);  // the row toggles the box
    EXPECT_TRUE(box->isChecked());
    auto buttons = tip->findChildren<AppButton*>();
    AppButton* confirm = nullptr;
    for (AppButton* b : buttons) {
        if (b->config().text == QStringLiteral("Continue")) {  // the English text of "Continue printing"
            confirm = b;
        }
    }
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return task.isReady(); }));
    EXPECT_EQ(started.size(), 2u);
    // A false setting means that the reminder is off. It is waited for, because it may be stored
    // later than the print action ends.
    ASSERT_TRUE(spinUntil([] { return !AppSettingStorageService::getPrintWideReminderSetting(); }));
    // Not asked again.
    press(wide, printerState);
    // The label is still at 0 degrees and too wide, so this third job shows that the stored choice
    // was used.
    EXPECT_EQ(started.size(), 3u);
}

TEST_F(PrintActionFixture, ASelectedQueueWinsAndGetsAJobPerPageFileAtTheLabelSize) {
    // What each direction should give: 50 × 30 mm at 8 dots per millimetre is 400 × 240 pixels,
    // and 90 degrees swaps both the pixels and the sides in the media name.
    struct Case {
        PDirectionType direction;
        QSize file;
        QString media;
    };
    for (const Case& c : {Case{PDirectionType::d0, QSize(400, 240), "media=Custom.50.0x30.0mm"},
                          Case{PDirectionType::d90, QSize(240, 400), "media=Custom.30.0x50.0mm"}}) {
        // Only the calls are cleared between the cases. The notices and the records add up over
        // both, and the checks on them count on that.
        runner->calls.clear();
        auto bloc = makeBloc({pictureItem()});
        bloc->add(PrintPreviewPrintCountChanged{2});
        bloc->add(PrintPreviewDirectionChanged{c.direction});
        drain(*bloc);
        // A label printer is connected as well, so the empty `started` below shows that the
        // selected queue is preferred.
        PrinterBlocState state = labelPrinter();
        state.selectedMacSystemPrinter = SystemProfilerModel{QStringLiteral("Label_Queue"), QStringLiteral("ipp://x")};
        PPDPrinterOption media{QStringLiteral("PageSize"),
                               QStringLiteral("Media"),
                               QStringLiteral("w50h30"),
                               {PPDPrinterOptionValue{QStringLiteral("w50h30"), QStringLiteral("50 x 30"), true}},
                               {}};
        // The chosen value "gone" is not among the option's values, so the expected arguments hold
        // nothing for Darkness.
        PPDPrinterOption stale{QStringLiteral("Darkness"),
                               QStringLiteral("Darkness"),
                               QStringLiteral("gone"),
                               {PPDPrinterOptionValue{QStringLiteral("5"), QStringLiteral("5"), false}},
                               {}};
        PPDPrinterOption resolution{QStringLiteral("Resolution"),
                                    QStringLiteral("Resolution"),
                                    QStringLiteral("203dpi"),
                                    {PPDPrinterOptionValue{QStringLiteral("203dpi"), QStringLiteral("203"), true}},
                                    {}};
        // Differs from the page size option only in its name, so it is the name that keeps it out
        // of the arguments.
        PPDPrinterOption region = media;
        region.name = QStringLiteral("PageRegion");
        PPDInfo info;
        info.groups = {PPDPrinterGroup{QStringLiteral("General"), QStringLiteral("General"), {media, stale}}};
        info.ungroupedOptions = {resolution, region};
        state.macSystemPrinterPPDInfo = std::make_shared<const PPDInfo>(info);
        press(bloc, state);
        EXPECT_TRUE(started.empty()) << "no label-printer job";
        // A job per page file: the options of the groups, then those outside them but PageRegion
        // (which CUPS sets from PageSize).
        const QStringList options{
            "-d", "Label_Queue", "-o", "PageSize=w50h30",     "-o", "Resolution=203dpi",  "-o", "fit-to-page=false",
            "-o", "scaling=100", "-o", "natural-scaling=100", "-o", "print-scaling=none", "-o", c.media};
        // One page in two copies makes two `lp` calls; the expected options hold no copy count.
        ASSERT_EQ(runner->calls.size(), 2u);
        QStringList files;
        for (const auto& [program, args] : runner->calls) {
            EXPECT_EQ(program, QStringLiteral("lp"));
            // The one argument more is the page file, which comes last. The size is asserted
            // before `last()` is used.
            ASSERT_EQ(args.size(), options.size() + 1);
            EXPECT_EQ(args.mid(0, options.size()), options);
            files << args.last();
            QImage page(files.last());
            EXPECT_EQ(page.size(), c.file) << files.last().toStdString();
            // The picture's black mark begins 8 dots from one side and a quarter of the way down,
            // so in both directions this corner shows bare paper.
            EXPECT_EQ(page.pixelColor(0, 0), QColor(Qt::white)) << "white paper";
        }
        EXPECT_EQ(QImage(files[0]), QImage(files[1])) << "copies are files of equal content";
        // Not reset between the cases: 1 after the first press and 2 after the second.
        EXPECT_EQ(notices, 0 + (c.direction == PDirectionType::d0 ? 1 : 2));
    }
    // One record for each press, whatever the number of copies, so the two cases leave two.
    ASSERT_TRUE(spinUntil([&] { return records().size() == 2; }));
    EXPECT_EQ(records()[0]["connectType"], "mac-System");
    EXPECT_EQ(records()[0]["customerName"], "Mac system printer");
    EXPECT_EQ(records()[0]["printerName"], "Label_Queue");
    EXPECT_TRUE(records()[0]["paperType"].is_null());
}

TEST_F(PrintActionFixture, SystemPagesPlacePicturesAtTheirOffsetAndCutWhatSticksOut) {
    // (5, 0) mm at 8 dots per millimetre starts 40 pixels in.
    auto offset = pictureItem(20, 30, 0, 8, QPointF(5, 0));
    QImage page = QImage::fromData(
        test::await(PrintPreviewPrintAction::systemPrinterPage(offset, QSizeF(50, 30), PDirectionType::d0)));
    ASSERT_EQ(page.size(), QSize(400, 240));
    // The picture's mark begins at its own left edge, so columns 39 and 40 lie on either side of
    // the offset. Row 120 is the middle of the page, well inside the mark's height.
    EXPECT_EQ(page.pixelColor(39, 120), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(40, 120), QColor(Qt::black));
    // A picture one dot wider than the page is cut at the page edge.
    auto wide = pictureItem(50.125, 30, 398);
    page = QImage::fromData(
        test::await(PrintPreviewPrintAction::systemPrinterPage(wide, QSizeF(50, 30), PDirectionType::d0)));
    EXPECT_EQ(page.size(), QSize(400, 240));
    // The picture is 401 dots wide and black from column 398 to its right edge, so the page's last
    // column, 399, has to be black.
    EXPECT_EQ(page.pixelColor(399, 120), QColor(Qt::black));
}

TEST_F(PrintActionFixture, AFailedQueueJobWarnsAndStillRecordsAndPrintCenterFallsBackToTheJobsPage) {
    runner->exitCode = 1;
    auto bloc = makeBloc({pictureItem()});
    PrinterBlocState state;
    state.selectedMacSystemPrinter = SystemProfilerModel{QStringLiteral("Q"), QStringLiteral("ipp://q")};
    // The state has neither a connected printer nor PPD data; the selected queue alone is enough
    // to print.
    press(bloc, state);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(toast(),
              std::pair(QStringLiteral("warning"),
                        QStringLiteral(
                            "Print failed, please try again")));  // the English text of "Print failed, please retry"
    ASSERT_TRUE(spinUntil([&] { return records().size() == 1; }));

    PrintPreviewPrintAction::openMacPrintCenter();
    // `open` is tried first. The stub reports failure, and only then is the CUPS jobs page opened.
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0], std::pair(QStringLiteral("open"), QStringList{"-a", "Print Center"}));
    EXPECT_EQ(urls, std::vector<QUrl>{QUrl(QStringLiteral("http://localhost:631/jobs/"))});
}

}  // namespace
}  // namespace qp::test
