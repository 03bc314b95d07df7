// The system's print queues through the CUPS command-line tools: listing the queues (lpstat),
// reading a queue's PPD options and current choices (lpstat, lpoptions) and printing page images
// (lp). Failures answer none, false or an empty map and are printed to the console as developer
// diagnostics; nothing here is shown to the user.
#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "hostspool/ppd_info.h"
#include "hostspool/process_runner.h"
#include "hostspool/system_profiler_model.h"

namespace qp {

// PPD files larger than this are not read.
inline constexpr qint64 kMaxPpdBytes = 16 * 1024 * 1024;

// The PPD text of a queue as the scheduler serves it, for a PPD file this user may not read; none
// when the scheduler has none. Runs off the event loop. Fails with an error the caller prints.
using SchedulerPpdSource = std::function<std::optional<QByteArray>(const QString& queue)>;

class PrinterProcessCommands {
  public:
    using OptionChoice = std::pair<PPDPrinterOption, PPDPrinterOptionValue>;

    // The installed queues in the order `lpstat -v` lists them (name = queue, uri = device URI);
    // no queues gives an empty list. Fails (FormatException, ProcessStartError) when the listing
    // cannot be read; no partial list is returned.
    static QCoro::Task<std::vector<SystemProfilerModel>> getSystemPrinters();
    // The queue's PPD file: /etc/cups/ppd/‹queue›.ppd when it exists, else the "Interface:" path
    // `lpstat` reports; none otherwise.
    static QCoro::Task<std::optional<QString>> getPrinterPPDPath(SystemProfilerModel printer);
    // Option keyword → keyword of its current choice, from `lpoptions -l`; empty or partial on errors.
    static QCoro::Task<QHash<QString, QString>> getCurrentPrinterOptions(SystemProfilerModel printer);
    // The queue's options with their current choices; none when there is no readable PPD.
    static QCoro::Task<std::optional<PPDInfo>> getPrinterPPDInfo(SystemProfilerModel printer);
    // Prints the files (PNG pages) with the page size in millimetres, scaling off and the given
    // option choices, each file as an `lp` job of its own, in order; true when `lp` accepted every
    // job. The first refused job stops the rest (the jobs before it stay queued).
    static QCoro::Task<bool> printFiles(SystemProfilerModel printer, QStringList filePaths, double widthMm,
                                        double heightMm, std::vector<OptionChoice> options);

    // "-o fit-to-page=false -o scaling=100 -o natural-scaling=100 -o print-scaling=none".
    static QStringList disableScalingParams();
    // Every UTF-16 unit that is not an ASCII letter, digit, "_" or "-" becomes "_".
    static QString normalizePrinterName(const QString& name);
    // The queue the tools are given: the name as listed when it is one CUPS accepts as a queue
    // name, else the normalised name.
    static QString queueName(const SystemProfilerModel& printer);

    // Appends the groups and the options outside any group of a PPD text; each option's current
    // value is its choice in `currentChoices`, else the PPD default.
    static void parsePPDContent(QStringView text, const QHash<QString, QString>& currentChoices,
                                std::vector<PPDPrinterGroup>& groups, std::vector<PPDPrinterOption>& ungroupedOptions);
    // The first "*Default‹option›:" choice anywhere in the text; empty when there is none.
    static QString findDefaultValueInPPD(QStringView text, const QString& optionName);

    // Test seams: the process runner and the scheduler PPD source (nullptr: this machine's).
    static void setProcessRunner(std::shared_ptr<ProcessRunner> runner);
    static void setSchedulerPpdSource(SchedulerPpdSource source);
};

}  // namespace qp
