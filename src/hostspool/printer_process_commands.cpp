/*
 * Drives the CUPS command-line tools through a shared ProcessRunner to list queues, collect a
 * queue's options and submit page images. getPrinterPPDInfo is the longest path: it finds the PPD
 * file, reads its text, asks lpoptions for the current choices and parses both on a worker thread.
 * The runner and the scheduler PPD source sit in replaceable slots that fall back to the real
 * system when empty. getSystemPrinters lets its errors reach the caller, while the other
 * coroutines catch standard exceptions, print them and answer none, false or what they have
 * collected.
 */
#include "hostspool/printer_process_commands.h"

#include <qcoro/qcorofuture.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include "fluxon_component/async/container_hook.h"
#include "fluxon_component/format_exception.h"
#include "fluxon_component/values/number_text.h"
#include "hostspool/scheduler_ppd.h"

namespace qp {
namespace {

// Returned by reference so that setProcessRunner and processRunner work on the same slot.
std::shared_ptr<ProcessRunner>& runnerSlot() {
    static std::shared_ptr<ProcessRunner> runner;
    return runner;
}

// The default runner is created on first use and kept; after setProcessRunner(nullptr) the next
// call creates a new one. Callers hold the returned shared_ptr in a local, so the runner stays
// alive across co_await even if the slot is replaced meanwhile.
std::shared_ptr<ProcessRunner> processRunner() {
    if (!runnerSlot()) {
        runnerSlot() = std::make_shared<SystemProcessRunner>();
    }
    return runnerSlot();
}

struct SchedulerPpdSourceHook : ContainerHook<std::optional<QByteArray>(const QString&)> {};
SchedulerPpdSource& schedulerSourceSlot() { return containerHook<SchedulerPpdSourceHook>(); }

// Unlike the runner, the default source is not stored: an empty slot yields a new function each
// time, bounded by kMaxPpdBytes.
SchedulerPpdSource schedulerPpdSource() {
    if (!schedulerSourceSlot()) {
        return [](const QString& queue) { return fetchPpdFromScheduler(queue, kMaxPpdBytes); };
    }
    return schedulerSourceSlot();
}

// Developer diagnostics go to the console, not to the application's loggers.
void consolePrint(const QString& text) { qDebug().noquote() << text; }

// Reads the message as UTF-8, matching the toStdString() calls with which the errors here are
// built.
QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A regular file, or a link to one.
bool fileExists(const QString& path) { return QFileInfo(path).isFile(); }

constexpr QStringView kDeviceLinePrefix = u"device for ";

// Each line of `lpstat -v`: "device for ‹queue›: ‹device URI›".
std::vector<SystemProfilerModel> parseDeviceListing(const QString& output) {
    std::vector<SystemProfilerModel> printers;
    for (QStringView line : QStringView(output).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        // Queue names hold no white space, so the first ": " ends the name.
        const qsizetype separator = line.indexOf(u": ");
        // The prefix is 11 characters long. A missing separator gives -1 and an empty queue name
        // gives 11, so this one comparison refuses both. One bad line fails the whole listing.
        if (!line.startsWith(kDeviceLinePrefix) || separator <= kDeviceLinePrefix.size()) {
            throw FormatException(QStringLiteral("unexpected line in the printer listing: ") + line.toString());
        }
        printers.push_back({line.mid(kDeviceLinePrefix.size(), separator - kDeviceLinePrefix.size()).toString(),
                            line.mid(separator + 2).trimmed().toString()});
    }
    return printers;
}

// The text of a PPD file, valid UTF-8 of at most kMaxPpdBytes. A file this user may not read is
// asked of the scheduler instead.
QCoro::Task<QString> readPpdText(QString path, QString queue) {
    // Capturing by reference works across the suspension below because path is a by-value
    // parameter and so lives in the coroutine frame.
    const auto tooLarge = [&path] {
        return std::runtime_error(
            QStringLiteral("%1: larger than %2 bytes").arg(path, QString::number(kMaxPpdBytes)).toStdString());
    };
    QByteArray bytes;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // Refuses an oversized file before any of it is read into memory.
        if (file.size() > kMaxPpdBytes) {
            throw tooLarge();
        }
        // Asks for one byte more than allowed, so a file that grew after the size check, or
        // reported a smaller size than it has, still trips the limit check below instead of being
        // cut off silently.
        bytes = file.read(kMaxPpdBytes + 1);
        // A failed read can still return some bytes; without this check a truncated PPD would be
        // parsed as if complete.
        if (file.error() != QFileDevice::NoError) {
            throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
        }
    } else {
        // Any failure to open leads here, not only missing permission; the console line carries
        // the actual reason.
        consolePrint(QStringLiteral("PPD文件无法读取，改从打印服务获取: ") + path + QStringLiteral(" (") +
                     file.errorString() + QStringLiteral(")"));
        // The worker hands its failure back as text: an exception would lose its message there.
        struct Served {
            std::optional<QByteArray> bytes;
            QString error;
        };
        const SchedulerPpdSource source = schedulerPpdSource();
        // The worker gets its own copies of the source and the queue name, so it depends on
        // nothing in the coroutine frame.
        QFuture<Served> fetch = QtConcurrent::run([source, queue]() -> Served {
            try {
                return {source(queue), {}};
            } catch (const std::exception& e) {
                return {std::nullopt, errorText(e)};
            }
        });
        Served served = co_await std::move(fetch);
        // An exception with an empty message passes this test, but its bytes are none, so the next
        // check still fails the read.
        if (!served.error.isEmpty()) {
            throw std::runtime_error(served.error.toStdString());
        }
        if (!served.bytes) {
            throw std::runtime_error(QStringLiteral("%1: not readable, and the print scheduler has no PPD for %2")
                                         .arg(path, queue)
                                         .toStdString());
        }
        bytes = std::move(*served.bytes);
    }
    // Applies to both origins: the extra byte read from a file and whatever a replaced scheduler
    // source returned.
    if (bytes.size() > kMaxPpdBytes) {
        throw tooLarge();
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder works lazily: the conversion happens on assignment to QString. With auto here,
    // hasError() would be asked before anything had been decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw FormatException(path + QStringLiteral(": not valid UTF-8 text"));
    }
    co_return text;
}

// The greedy class runs to the last ".ppd" on the line, so paths with spaces or an earlier ".ppd"
// are captured whole. An interface that does not end in a PPD name gives no match.
const QRegularExpression& interfacePattern() {
    static const QRegularExpression re(QStringLiteral(R"re(Interface:\s+([^\n\r\x{2028}\x{2029}]+\.ppd))re"));
    return re;
}

// The characters CUPS never accepts in a queue name.
bool isCupsQueueName(const QString& name) {
    if (name.isEmpty()) {
        return false;
    }
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // The first comparison covers the space and all control characters below it. Characters
        // beyond ASCII pass. Refusing "/" also matters to getPrinterPPDPath, which puts the name
        // into a file path.
        if (u <= u' ' || u == 0x7F || u == u'/' || u == u'\\' || u == u'\'' || u == u'"' || u == u'#') {
            return false;
        }
    }
    return true;
}

}  // namespace

// Calls already under way keep the runner they started with; only later ones see the new one.
void PrinterProcessCommands::setProcessRunner(std::shared_ptr<ProcessRunner> runner) {
    runnerSlot() = std::move(runner);
}

void PrinterProcessCommands::setSchedulerPpdSource(SchedulerPpdSource source) {
    schedulerSourceSlot() = std::move(source);
}

// Works unit by unit, so the length stays the same: "Büro 2.OG" becomes "B_ro_2_OG", and a
// character stored as a surrogate pair becomes two underscores. Different names can end up equal.
QString PrinterProcessCommands::normalizePrinterName(const QString& name) {
    QString queue = name;
    for (QChar& c : queue) {
        const char16_t u = c.unicode();
        const bool kept =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
        if (!kept) {
            c = u'_';
        }
    }
    return queue;
}

QString PrinterProcessCommands::queueName(const SystemProfilerModel& printer) {
    // The listing gives real queue names, which may hold characters such as "." or "@"; only a
    // name that cannot be a queue is turned into one.
    return isCupsQueueName(printer.name) ? printer.name : normalizePrinterName(printer.name);
}

// Each "-o" and its setting are separate list entries because the arguments reach the program as a
// list, without a shell to split them.
QStringList PrinterProcessCommands::disableScalingParams() {
    return {QStringLiteral("-o"), QStringLiteral("fit-to-page=false"),
            QStringLiteral("-o"), QStringLiteral("scaling=100"),
            QStringLiteral("-o"), QStringLiteral("natural-scaling=100"),
            QStringLiteral("-o"), QStringLiteral("print-scaling=none")};
}

QCoro::Task<std::vector<SystemProfilerModel>> PrinterProcessCommands::getSystemPrinters() {
    const std::shared_ptr<ProcessRunner> runner = processRunner();
    auto listing = runner->run(QStringLiteral("lpstat"), {QStringLiteral("-v")});
    const ProcessResult result = co_await std::move(listing);
    // The message compared below is the English one; SystemProcessRunner sets LC_ALL to C so that
    // lpstat's wording does not follow the user's language.
    if (result.exitCode != 0) {
        // With no queue at all, lpstat says so and fails.
        if (result.standardOutput.trimmed().isEmpty() &&
            result.standardError.contains(QStringLiteral("No destinations added."))) {
            co_return std::vector<SystemProfilerModel>{};
        }
        throw ProcessExitError(QStringLiteral("lpstat -v exited with %1: %2")
                                   .arg(QString::number(result.exitCode), result.standardError.trimmed())
                                   .toStdString());
    }
    co_return parseDeviceListing(result.standardOutput);
}

QCoro::Task<std::optional<QString>> PrinterProcessCommands::getPrinterPPDPath(SystemProfilerModel printer) {
    try {
        const QString queue = queueName(printer);
        const QString candidate = QStringLiteral("/etc/cups/ppd/") + queue + QStringLiteral(".ppd");
        // Finding the file here saves starting lpstat.
        if (fileExists(candidate)) {
            co_return candidate;
        }
        // lpstat applies "-l" only to the options after it.
        const std::shared_ptr<ProcessRunner> runner = processRunner();
        auto status = runner->run(QStringLiteral("lpstat"), {QStringLiteral("-l"), QStringLiteral("-p"), queue});
        const ProcessResult result = co_await std::move(status);
        if (result.exitCode == 0) {
            const QRegularExpressionMatch m = interfacePattern().match(result.standardOutput);
            if (m.hasMatch()) {
                // The reported path is returned without checking that it exists; getPrinterPPDInfo
                // does that.
                co_return m.captured(1);
            }
        }
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("获取PPD文件路径时发生错误: ") + errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<QHash<QString, QString>> PrinterProcessCommands::getCurrentPrinterOptions(SystemProfilerModel printer) {
    QHash<QString, QString> choices;
    try {
        const std::shared_ptr<ProcessRunner> runner = processRunner();
        auto listing =
            runner->run(QStringLiteral("lpoptions"), {QStringLiteral("-p"), queueName(printer), QStringLiteral("-l")});
        const ProcessResult result = co_await std::move(listing);
        if (result.exitCode != 0) {
            consolePrint(QStringLiteral("获取打印机选项失败: ") + result.standardError);
            co_return choices;
        }
        // "‹keyword›/‹text›: ‹choice› *‹current choice› ‹choice›..."
        for (QStringView line : QStringView(result.standardOutput).split(u'\n')) {
            if (line.trimmed().isEmpty()) {
                continue;
            }
            const qsizetype colon = line.indexOf(u':');
            if (colon < 0) {
                continue;
            }
            // "PageSize/Media Size: A4 *Letter Legal" gives the key "PageSize" and the choice
            // "Letter". The key must be the bare keyword, since parsePPDContent looks choices up
            // by option name.
            const QStringView left = line.left(colon).trimmed();
            const QStringView right = line.mid(colon + 1).trimmed();
            const qsizetype slash = left.indexOf(u'/');
            const QString key = (slash < 0 ? left : left.left(slash)).trimmed().toString();
            for (QStringView piece : right.split(u' ')) {
                // Only the first starred piece counts. A line without one adds no entry, and the
                // parser then falls back to the PPD's default for that option.
                if (!piece.trimmed().isEmpty() && piece.startsWith(u'*')) {
                    choices.insert(key, piece.mid(1).toString());
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("获取当前打印机选项时发生错误: ") + errorText(e));
    }
    co_return choices;
}

QCoro::Task<std::optional<PPDInfo>> PrinterProcessCommands::getPrinterPPDInfo(SystemProfilerModel printer) {
    try {
        auto find = getPrinterPPDPath(printer);
        const std::optional<QString> path = co_await std::move(find);
        if (!path) {
            consolePrint(QStringLiteral("未找到打印机 ") + printer.name + QStringLiteral(" 的PPD文件"));
            co_return std::nullopt;
        }
        consolePrint(QStringLiteral("找到PPD文件: ") + *path);
        // Needed for the path taken from lpstat's output, and for a file removed since it was
        // found.
        if (!fileExists(*path)) {
            consolePrint(QStringLiteral("PPD文件不存在: ") + *path);
            co_return std::nullopt;
        }
        // The text is read before lpoptions is run, so an unreadable PPD ends the call without
        // starting that program.
        auto read = readPpdText(*path, queueName(printer));
        const QString text = co_await std::move(read);
        auto current = getCurrentPrinterOptions(printer);
        const QHash<QString, QString> choices = co_await std::move(current);

        // Megabytes of PPD text are parsed off the event loop.
        QFuture<PPDInfo> parse = QtConcurrent::run([text, choices, ppdPath = *path] {
            // The parser takes a view of the text; the lambda's own copy keeps it valid for the
            // whole parse.
            PPDInfo info{ppdPath, {}, {}};
            parsePPDContent(text, choices, info.groups, info.ungroupedOptions);
            return info;
        });
        PPDInfo info = co_await std::move(parse);
        co_return std::optional<PPDInfo>(std::move(info));
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("获取PPD信息时发生错误: ") + errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> PrinterProcessCommands::printFiles(SystemProfilerModel printer, QStringList filePaths, double widthMm,
                                                     double heightMm, std::vector<OptionChoice> options) {
    try {
        if (filePaths.isEmpty()) {
            consolePrint(QStringLiteral("图片路径列表为空"));
            co_return false;
        }
        // All files are checked before the first job is submitted, so a path missing at the start
        // prints nothing rather than part of the set.
        for (const QString& path : filePaths) {
            if (!fileExists(path)) {
                consolePrint(QStringLiteral("图片文件不存在: ") + path);
                co_return false;
            }
        }
        consolePrint(QStringLiteral("开始打印 %1 张图片").arg(filePaths.size()));

        QStringList common{QStringLiteral("-d"), queueName(printer)};
        // Each choice becomes an argument such as "PageSize=A4", built from the keywords and not
        // from the display names. The choices are not checked against the queue's PPD.
        for (const auto& [option, value] : options) {
            common << QStringLiteral("-o") << option.name + QLatin1Char('=') + value.key;
        }
        common << disableScalingParams();
        common << QStringLiteral("-o")
               << QStringLiteral("media=Custom.%1x%2mm")
                      .arg(NumberText::doubleText(widthMm), NumberText::doubleText(heightMm));

        // One job per page, in order: a queue that hands PNG to the printer as it is (a driverless
        // queue) passes on only the first document of a job of several.
        const std::shared_ptr<ProcessRunner> runner = processRunner();
        for (qsizetype page = 0; page < filePaths.size(); ++page) {
            // The jobs differ only in this last argument; every page gets the same queue, options
            // and size.
            const QStringList arguments = common + QStringList{filePaths[page]};
            // The joined text is for the console only. lp receives the list, so a path with spaces
            // remains one argument.
            consolePrint(QStringLiteral("执行打印命令: lp ") + arguments.join(QLatin1Char(' ')));
            auto submit = runner->run(QStringLiteral("lp"), arguments);
            // Waiting for each lp to exit before starting the next keeps the jobs in page order.
            // Exit code 0 means the job was accepted, not that it has been printed.
            const ProcessResult result = co_await std::move(submit);
            if (result.exitCode != 0) {
                consolePrint(QStringLiteral("多张图片打印失败，退出码: ") + QString::number(result.exitCode));
                consolePrint(QStringLiteral("错误信息: ") + result.standardError);
                // The zero-based index of the refused page equals the number accepted before it:
                // if the third of five fails, page is 2 and the line reads 2 / 5.
                consolePrint(QStringLiteral("已提交 %1 / %2 张图片").arg(page).arg(filePaths.size()));
                co_return false;
            }
            if (const QString info = result.standardOutput.trimmed(); !info.isEmpty()) {
                consolePrint(QStringLiteral("打印任务信息: ") + info);
            }
        }
        consolePrint(QStringLiteral("多张图片打印任务提交成功"));
        co_return true;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("打印多张图片时发生错误: ") + errorText(e));
    }
    // Reached only after an exception, which may come when earlier pages are already queued.
    co_return false;
}

}  // namespace qp
