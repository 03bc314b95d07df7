// The system print queue commands against a recording process runner: the exact programs and
// argument lists, odd tool output and exit codes, and what each failure answers and prints.
#include "hostspool/printer_process_commands.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <deque>

#include "fluxon_component/format_exception.h"
#include "support/event_loop.h"

namespace qp {
namespace {

using test::await;

// One start of a program as a value. The defaulted comparison covers the program and its arguments
// in order, so a test can compare the whole list of calls at once and notices an extra, absent or
// swapped start.
struct Call {
    QString program;
    QStringList arguments;
    friend bool operator==(const Call&, const Call&) = default;
};

// GoogleTest uses this to print the calls when a comparison fails. Arguments are joined by spaces,
// so one that contains a space looks like two in the message, though the comparison still sees the
// real list.
std::ostream& operator<<(std::ostream& out, const Call& call) {
    return out << call.program.toStdString() << ' ' << call.arguments.join(' ').toStdString();
}

// Records every start and answers from a queue of results (exit code 0 and no output once empty).
class RecordingRunner : public ProcessRunner {
  public:
    // The call is recorded before an answer is looked up, so starts that get the default result
    // are counted too. Program and arguments come by value and live in the coroutine's own frame.
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments) override {
        calls.push_back({program, arguments});
        if (answers.empty()) {
            co_return ProcessResult{};
        }
        // The result is copied out first because pop_front destroys the element that front refers
        // to.
        ProcessResult next = answers.front();
        answers.pop_front();
        co_return next;
    }
    std::vector<Call> calls;
    std::deque<ProcessResult> answers;
};

// Each test queues answers on the runner, awaits a command, then checks the recorded calls, the
// result and the printed lines. The runner, the scheduler source and the Qt message handler are
// set for the whole process, which is why SetUp and TearDown must stay paired.
class PrinterProcessCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        runner = std::make_shared<RecordingRunner>();
        PrinterProcessCommands::setProcessRunner(runner);
        // The captured lines are static and outlive a test, so without this a line from an earlier
        // test could satisfy wasPrinted.
        printed().clear();
        // Qt takes a plain function pointer here. Only a lambda without captures converts to one,
        // so the handler reaches its storage through the static printed() and not through the
        // fixture.
        previousHandler = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { printed().push_back(text); });
    }
    // GoogleTest runs this even after a failed ASSERT in the test body. Clearing the scheduler
    // source matters because one test installs a lambda that refers to a local variable of that
    // test.
    void TearDown() override {
        qInstallMessageHandler(previousHandler);
        PrinterProcessCommands::setProcessRunner(nullptr);
        PrinterProcessCommands::setSchedulerPpdSource(nullptr);
    }
    static std::vector<QString>& printed() {
        static std::vector<QString> lines;
        return lines;
    }
    // Matches a whole message, not a part of it, so a text that ends in a newline has to be given
    // with that newline.
    bool wasPrinted(const QString& text) const {
        return std::find(printed().begin(), printed().end(), text) != printed().end();
    }
    // The QFile is closed when it goes out of scope, so the bytes are on file before the path is
    // used. The check is an EXPECT because ASSERT macros cannot be used in a function that returns
    // a value.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    std::shared_ptr<RecordingRunner> runner;
    QtMessageHandler previousHandler = nullptr;
    QTemporaryDir dir;
    // The name holds spaces and brackets on purpose: expected argument lists must show
    // Office_Printer__2nd_, which reveals any command that passes the display name instead of the
    // queue name.
    const SystemProfilerModel office{QStringLiteral("Office Printer (2nd)"), QStringLiteral("ipp://office/ipp/print")};
};

TEST_F(PrinterProcessCommandsTest, QueueNames) {
    EXPECT_EQ(PrinterProcessCommands::normalizePrinterName(QStringLiteral("Office Printer (2nd)")),
              "Office_Printer__2nd_");
    EXPECT_EQ(PrinterProcessCommands::normalizePrinterName(QStringLiteral("Label-1_a")), "Label-1_a");
    // The four bytes are one character outside the basic plane, which QString stores as two UTF-16
    // units, hence two underscores. The literal is split because B is a hex digit and would be
    // read as part of the escape before it.
    EXPECT_EQ(PrinterProcessCommands::normalizePrinterName(QString::fromUtf8("A\xf0\x9f\x96\xa8"
                                                                             "B")),
              "A__B");
    // A listed queue keeps characters CUPS allows; a name that cannot be a queue is normalised.
    const struct {
        const char* name;
        const char* queue;
    } cases[] = {{"Label_01-x", "Label_01-x"},
                 {"lab.printer@host", "lab.printer@host"},
                 {"B\xc3\xbcro", "B\xc3\xbcro"},
                 {"Office Printer (2nd)", "Office_Printer__2nd_"},
                 {"a/b", "a_b"},
                 {"tab\tname", "tab_name"}};
    // One disallowed character is enough to change a name: the slash in a/b gives a_b, while the
    // dot, the at sign and the non-ASCII letter stay as they are.
    for (const auto& c : cases) {
        EXPECT_EQ(PrinterProcessCommands::queueName({QString::fromUtf8(c.name), {}}), QString::fromUtf8(c.queue))
            << c.name;
    }
}

TEST_F(PrinterProcessCommandsTest, SystemProfilerModelJson) {
    const auto json = nlohmann::ordered_json::parse(R"({"_name": "Office", "uri": "ipp://o/ipp/print", "extra": 1})");
    const SystemProfilerModel model = SystemProfilerModel::fromJson(json);
    EXPECT_EQ(model, (SystemProfilerModel{"Office", "ipp://o/ipp/print"}));
    // The unknown key is accepted on reading but not kept, so writing the model back gives only
    // the two known keys, in this order.
    EXPECT_EQ(model.toJson().dump(), R"({"_name":"Office","uri":"ipp://o/ipp/print"})");
    // A wrong type, an absent key, a null and a value that is no object must all surface as
    // FormatException, not as the JSON library's own exception types.
    for (const char* bad :
         {R"({"_name": 1, "uri": "u"})", R"({"_name": "n"})", R"({"_name": "n", "uri": null})", "[]"}) {
        EXPECT_THROW(SystemProfilerModel::fromJson(nlohmann::ordered_json::parse(bad)), FormatException) << bad;
    }
}

TEST_F(PrinterProcessCommandsTest, ListingReadsEveryDeviceLineInOrder) {
    // The name ends at the first colon followed by a space. In the second line that leaves the
    // port colon and the later ": x" inside the address. The blank line is skipped, not treated as
    // odd output.
    runner->answers = {{0,
                        "device for Zebra: usb://Zebra/ZD421?serial=1\n"
                        "device for lab.printer@host: ipp://host:631/printers/lab: x\n"
                        "\n"
                        "device for Office: ///dev/null\n",
                        {}}};
    const auto printers = await(PrinterProcessCommands::getSystemPrinters());
    EXPECT_EQ(runner->calls, (std::vector<Call>{{"lpstat", {"-v"}}}));
    EXPECT_EQ(printers, (std::vector<SystemProfilerModel>{{"Zebra", "usb://Zebra/ZD421?serial=1"},
                                                          {"lab.printer@host", "ipp://host:631/printers/lab: x"},
                                                          {"Office", "///dev/null"}}));
}

TEST_F(PrinterProcessCommandsTest, ListingWithoutQueuesOrWithOddOutput) {
    // Exit code 1 with this message means an empty list, while the same code with the scheduler
    // message at the end of this test throws, so the exit code alone does not decide.
    runner->answers = {{1, {}, "lpstat: No destinations added.\n"}};
    EXPECT_TRUE(await(PrinterProcessCommands::getSystemPrinters()).empty());
    runner->answers = {{0, {}, {}}};
    EXPECT_TRUE(await(PrinterProcessCommands::getSystemPrinters()).empty());

    // Any other line, or a failing lpstat, fails the whole listing.
    for (const char* output : {"device for Zebra: usb://x\nprinter Zebra is idle.\n", "device for : ipp://x\n",
                               "device for Zebra:usb://x\n"}) {
        // These come with exit code 0, so the text alone causes the failure: a valid line followed
        // by a foreign one, an empty name, and no space after the colon. The first shows that
        // entries already read are not returned.
        runner->answers = {{0, output, {}}};
        EXPECT_THROW(await(PrinterProcessCommands::getSystemPrinters()), FormatException) << output;
    }
    runner->answers = {{1, {}, "lpstat: Scheduler is not running.\n"}};
    EXPECT_THROW(await(PrinterProcessCommands::getSystemPrinters()), ProcessExitError);
}

TEST_F(PrinterProcessCommandsTest, PpdPathFromLpstat) {
    runner->answers = {{0,
                        "printer Office_Printer__2nd_ is idle.  enabled since Mon\n"
                        "\tInterface: /private/etc/cups/ppd/Label.ppd\n"
                        "\tOn fault: no alert\n",
                        {}}};
    EXPECT_EQ(await(PrinterProcessCommands::getPrinterPPDPath(office)), "/private/etc/cups/ppd/Label.ppd");
    // The candidate under /etc/cups/ppd does not exist here, so lpstat is asked; "-l" comes first
    // because lpstat applies it only to the options after it.
    EXPECT_EQ(runner->calls, (std::vector<Call>{{"lpstat", {"-l", "-p", "Office_Printer__2nd_"}}}));

    // None of these yields a path: a good line is ignored when the exit code is 1, the path must
    // end in .ppd, and it must stand on the same line as its label.
    for (const ProcessResult& answer : {ProcessResult{1, "\tInterface: /etc/cups/ppd/A.ppd\n", {}},
                                        ProcessResult{0, "\tInterface: /etc/cups/ppd/A.txt\n", {}},
                                        ProcessResult{0, "\tInterface:\n/etc/cups/ppd/A\n.ppd\n", {}}}) {
        runner->answers = {answer};
        EXPECT_EQ(await(PrinterProcessCommands::getPrinterPPDPath(office)), std::nullopt)
            << answer.standardOutput.toStdString();
    }
}

TEST_F(PrinterProcessCommandsTest, CurrentChoicesFromLpoptions) {
    // ColorModel has no starred choice and is left out, as is the line without a colon. Of two
    // stars in one line the first wins, so Resolution is 300dpi. A later line for the same keyword
    // replaces the earlier one, so PageSize goes from A4 to Letter.
    runner->answers = {{0,
                        "PageSize/Media Size: Letter *A4 Legal\n"
                        "ColorModel/Color Mode: Gray RGB\n"
                        "no colon here *x\n"
                        "Resolution: *300dpi  *600dpi\n"
                        "  \n"
                        "PageSize/Again: *Letter\n",
                        {}}};
    const auto choices = await(PrinterProcessCommands::getCurrentPrinterOptions(office));
    EXPECT_EQ(runner->calls, (std::vector<Call>{{"lpoptions", {"-p", "Office_Printer__2nd_", "-l"}}}));
    EXPECT_EQ(choices, (QHash<QString, QString>{{"PageSize", "Letter"}, {"Resolution", "300dpi"}}));

    // The output lists a starred A4, yet a nonzero exit code discards it: the caller gets an empty
    // map and a printed message, not an exception.
    runner->answers = {{1, "PageSize/Media Size: *A4\n", "lpoptions: Unknown printer or class.\n"}};
    EXPECT_TRUE(await(PrinterProcessCommands::getCurrentPrinterOptions(office)).empty());
    EXPECT_TRUE(wasPrinted("获取打印机选项失败: lpoptions: Unknown printer or class.\n"));
}

// PageSize sits inside a group and Resolution outside any, so one text covers both lists of the
// parsed result. Each has a default for when lpoptions names no current choice.
const QByteArray kSmallPpd =
    "*PPD-Adobe: \"4.3\"\n"
    "*DefaultPageSize: w144h216\n*DefaultResolution: 203dpi\n"
    "*OpenGroup: General/General Settings\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*PageSize w144h216/2 x 3 in: \"\"\n*PageSize w288h432/4 x 6 in: \"\"\n"
    "*CloseUI: *PageSize\n"
    "*CloseGroup: General\n"
    "*OpenUI *Resolution: PickOne\n*Resolution 203dpi/203 DPI: \"\"\n*CloseUI: *Resolution\n";

TEST_F(PrinterProcessCommandsTest, PpdInfoWithCurrentChoicesElseDefaults) {
    const QString path = writeFile(QStringLiteral("Label.ppd"), kSmallPpd);
    // The order of the answers follows the order of the starts: lpstat for the path, then
    // lpoptions for the choices. The second names w288h432, which must win over the default
    // w144h216; it says nothing of Resolution, which therefore falls back to 203dpi.
    runner->answers = {{0, "\tInterface: " + path + "\n", {}}, {0, "PageSize/Media Size: w144h216 *w288h432\n", {}}};
    const auto info = await(PrinterProcessCommands::getPrinterPPDInfo(office));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->ppdPath, path);
    ASSERT_EQ(info->groups.size(), 1u);
    EXPECT_EQ(info->groups[0].options.at(0).currentValue, "w288h432");
    EXPECT_TRUE(info->groups[0].options.at(0).availableValues.at(1).isSelected);
    ASSERT_EQ(info->ungroupedOptions.size(), 1u);
    EXPECT_EQ(info->ungroupedOptions[0].currentValue, "203dpi");
    EXPECT_TRUE(wasPrinted("找到PPD文件: " + path));
    EXPECT_EQ(runner->calls.back(), (Call{"lpoptions", {"-p", "Office_Printer__2nd_", "-l"}}));
}

TEST_F(PrinterProcessCommandsTest, PpdInfoNoneForMissingOddOrHugeFiles) {
    // No path at all.
    runner->answers = {{1, {}, "lpstat: Invalid destination name in list \"Office_Printer__2nd_\".\n"}};
    EXPECT_EQ(await(PrinterProcessCommands::getPrinterPPDInfo(office)), std::nullopt);
    EXPECT_TRUE(wasPrinted("未找到打印机 Office Printer (2nd) 的PPD文件"));

    const QString missing = dir.filePath(QStringLiteral("missing.ppd"));
    runner->answers = {{0, "\tInterface: " + missing + "\n", {}}};
    EXPECT_EQ(await(PrinterProcessCommands::getPrinterPPDInfo(office)), std::nullopt);
    EXPECT_TRUE(wasPrinted("PPD文件不存在: " + missing));

    // The two escaped bytes are Latin-1 letters and do not form valid UTF-8. The literal is split
    // so that the following e is not taken as a hex digit.
    const QString latin1 = writeFile(QStringLiteral("latin1.ppd"),
                                     "*OpenUI *Gr\xf6\xdf"
                                     "e: PickOne\n");
    QFile huge(dir.filePath(QStringLiteral("huge.ppd")));
    // Resizing gives the file its length without writing content. One byte over kMaxPpdBytes is
    // the smallest size above the limit.
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(kMaxPpdBytes + 1));
    huge.close();
    for (const QString& path : {latin1, huge.fileName()}) {
        // Without this, the error printed for the first file would also satisfy the check for the
        // second.
        printed().clear();
        runner->answers = {{0, "\tInterface: " + path + "\n", {}}};
        EXPECT_EQ(await(PrinterProcessCommands::getPrinterPPDInfo(office)), std::nullopt) << path.toStdString();
        const bool reported = std::any_of(printed().begin(), printed().end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("获取PPD信息时发生错误: "));
        });
        EXPECT_TRUE(reported) << path.toStdString();
    }
}

// Drops the file-system override of root for this thread, so that file modes apply to it.
class WithoutFileOverride {
  public:
    // As root, setfsuid returns the former id, which is kept for the destructor. Any other user
    // gets -1 and no change, since file modes already apply to them.
    WithoutFileOverride() : previous_(geteuid() == 0 ? setfsuid(65534) : -1) {}
    ~WithoutFileOverride() {
        // The former id is normally 0 for root, so the test has to include zero; only -1 means
        // there is nothing to restore.
        if (previous_ >= 0) {
            setfsuid(uid_t(previous_));
        }
    }

  private:
    int previous_;
};

TEST_F(PrinterProcessCommandsTest, UnreadablePpdComesFromTheScheduler) {
    const QString path = writeFile(QStringLiteral("Locked.ppd"), "*PPD-Adobe: \"4.3\"\n");
    // Its folder may be searched by anyone, the file read by no one.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                      QFileDevice::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    std::vector<QString> asked;
    // The text handed back differs from the one on disk, which has no groups. The single group
    // checked below can therefore only have come from this source.
    PrinterProcessCommands::setSchedulerPpdSource([&asked](const QString& queue) -> std::optional<QByteArray> {
        asked.push_back(queue);
        return kSmallPpd;
    });
    const SystemProfilerModel label{QStringLiteral("Label@host"), QStringLiteral("ipp://label")};

    // Declared outside the block so that the result outlives the guard, which gives the thread its
    // former id back before the checks.
    std::optional<PPDInfo> info;
    {
        WithoutFileOverride guard;
        QFile probe(path);
        // Checks the premise first: if the file could still be opened, the scheduler would not be
        // needed and the rest would prove nothing.
        ASSERT_FALSE(probe.open(QIODevice::ReadOnly)) << "the test file stays readable here";
        runner->answers = {{0, "\tInterface: " + path + "\n", {}}};
        info = await(PrinterProcessCommands::getPrinterPPDInfo(label));
    }
    EXPECT_EQ(asked, std::vector<QString>{"Label@host"});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->ppdPath, path);  // the found path, not where the text came from
    EXPECT_EQ(info->groups.size(), 1u);

    // A scheduler without that PPD, or one that fails, gives none.
    for (bool fails : {false, true}) {
        // The flag is captured by value, so the stored function does not depend on the loop
        // variable after the iteration ends.
        PrinterProcessCommands::setSchedulerPpdSource([fails](const QString&) -> std::optional<QByteArray> {
            if (fails) {
                throw std::runtime_error("scheduler away");
            }
            return std::nullopt;
        });
        printed().clear();
        WithoutFileOverride guard;
        runner->answers = {{0, "\tInterface: " + path + "\n", {}}};
        EXPECT_EQ(await(PrinterProcessCommands::getPrinterPPDInfo(label)), std::nullopt);
        if (fails) {
            EXPECT_TRUE(wasPrinted("获取PPD信息时发生错误: scheduler away"));
        }
    }
}

TEST_F(PrinterProcessCommandsTest, PrintFilesArguments) {
    // The space in the file name shows that a path stays one argument.
    const QString first = writeFile(QStringLiteral("page 1.png"), "png");
    const QString second = writeFile(QStringLiteral("page2.png"), "png");
    const PPDPrinterOption pageSize{
        QStringLiteral("PageSize"), QStringLiteral("Media Size"), QStringLiteral("A4"), {}, {}};
    const PPDPrinterOptionValue a4{QStringLiteral("A4"), QStringLiteral("A4"), true};
    runner->answers = {{0, "request id is Office_Printer__2nd_-7 (1 file(s))\n", {}},
                       {0, "request id is Office_Printer__2nd_-8 (1 file(s))\n", {}}};
    EXPECT_TRUE(await(PrinterProcessCommands::printFiles(office, {first, second}, 50, 30, {{pageSize, a4}})));
    // Each page is a job of its own, in order, with the same options.
    const QStringList options = {
        "-d", "Office_Printer__2nd_", "-o", "PageSize=A4",        "-o", "fit-to-page=false",       "-o", "scaling=100",
        "-o", "natural-scaling=100",  "-o", "print-scaling=none", "-o", "media=Custom.50.0x30.0mm"};
    // The file comes last, after the shared options, and each page repeats the full list. The
    // sizes show the number format: 50 and 30 become 50.0 and 30.0.
    EXPECT_EQ(runner->calls,
              (std::vector<Call>{{"lp", options + QStringList{first}}, {"lp", options + QStringList{second}}}));
    EXPECT_TRUE(wasPrinted("打印任务信息: request id is Office_Printer__2nd_-8 (1 file(s))"));
    EXPECT_TRUE(wasPrinted("多张图片打印任务提交成功"));

    // The queued answers are used up by now, so the next job gets the default result with exit
    // code 0. Clearing the calls makes index 0 the new job.
    runner->calls.clear();
    EXPECT_TRUE(await(PrinterProcessCommands::printFiles(office, {first}, 62.5, 40, {})));
    // Without chosen options the queue takes positions 0 and 1 and the four scaling pairs take 2
    // to 9, so the media pair starts at 10.
    EXPECT_EQ(runner->calls.at(0).arguments.mid(10, 2), (QStringList{"-o", "media=Custom.62.5x40.0mm"}));

    EXPECT_EQ(PrinterProcessCommands::disableScalingParams(),
              (QStringList{"-o", "fit-to-page=false", "-o", "scaling=100", "-o", "natural-scaling=100", "-o",
                           "print-scaling=none"}));
}

TEST_F(PrinterProcessCommandsTest, PrintFilesRefusals) {
    const QString page = writeFile(QStringLiteral("page.png"), "png");
    EXPECT_FALSE(await(PrinterProcessCommands::printFiles(office, {}, 50, 30, {})));
    EXPECT_TRUE(wasPrinted("图片路径列表为空"));
    const QString missing = dir.filePath(QStringLiteral("gone.png"));
    // The first page exists, yet no program is started, as the empty call list below confirms:
    // every path is checked before the first job is sent. The folder in the next case is refused
    // in the same way.
    EXPECT_FALSE(await(PrinterProcessCommands::printFiles(office, {page, missing, page}, 50, 30, {})));
    EXPECT_TRUE(wasPrinted("图片文件不存在: " + missing));
    EXPECT_FALSE(await(PrinterProcessCommands::printFiles(office, {dir.path()}, 50, 30, {})));
    EXPECT_TRUE(runner->calls.empty());

    // A refused job stops the pages after it.
    runner->answers = {{0, {}, {}}, {1, {}, "lp: Error - The printer or class does not exist.\n"}};
    // Page one is accepted and page two refused, so there are two starts, the third page is not
    // tried, and the count reads 1 / 3. The job already sent still counts as submitted.
    EXPECT_FALSE(await(PrinterProcessCommands::printFiles(office, {page, page, page}, 50, 30, {})));
    EXPECT_EQ(runner->calls.size(), 2u);
    EXPECT_TRUE(wasPrinted("多张图片打印失败，退出码: 1"));
    EXPECT_TRUE(wasPrinted("错误信息: lp: Error - The printer or class does not exist.\n"));
    EXPECT_TRUE(wasPrinted("已提交 1 / 3 张图片"));
    EXPECT_FALSE(wasPrinted("多张图片打印任务提交成功"));
}

// The real runner: exit code and both outputs as UTF-8, untranslated messages, and failures to
// start or to exit normally.
TEST(SystemProcessRunnerTest, RunsProgramsFromTheSearchPath) {
    SystemProcessRunner runner;
    // The word after the script becomes the shell's $0 and has no effect on the output. The
    // doubled backslashes reach printf as octal escapes for the two UTF-8 bytes of one letter, so
    // the result tests decoding as well as the C locale.
    const ProcessResult result = await(runner.run(
        QStringLiteral("sh"), {"-c", "printf '%s \\303\\244' \"$LC_ALL\"; printf 'err' >&2; exit 3", "ignored"}));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.standardOutput, QString::fromUtf8("C \xc3\xa4"));
    EXPECT_EQ(result.standardError, "err");
    // An argument is passed as it is, never read by a shell.
    EXPECT_EQ(await(runner.run(QStringLiteral("printf"), {"%s", "$(id); *"})).standardOutput, "$(id); *");

    EXPECT_THROW(await(runner.run(QStringLiteral("qp-no-such-program"), {})), ProcessStartError);
    // The shell kills itself, so there is no normal exit code to return. This ends in the same
    // exception type as a program that cannot be started.
    EXPECT_THROW(await(runner.run(QStringLiteral("sh"), {"-c", "kill -9 $$"})), ProcessStartError);
}

}  // namespace
}  // namespace qp
