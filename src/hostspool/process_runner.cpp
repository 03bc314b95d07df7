/*
 * Runs a program as a child process and suspends the calling coroutine until it ends, then returns
 * its exit code and both outputs as text. QProcess signals finish a promise whose future the
 * coroutine awaits. A program that is missing, cannot start or crashes throws ProcessStartError,
 * whereas a non-zero exit code is an ordinary result for the caller to judge.
 */
#include "hostspool/process_runner.h"

#include <qcoro/qcorofuture.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QPromise>
#include <QStandardPaths>
#include <memory>

namespace qp {

QCoro::Task<ProcessResult> SystemProcessRunner::run(QString program, QStringList arguments) {
    const QString executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty()) {
        throw ProcessStartError(QStringLiteral("%1: not found on the search path").arg(program).toStdString());
    }
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process->setProcessEnvironment(environment);
    process->setProgram(executable);
    process->setArguments(arguments);
    // A program that reads its input meets the end at once instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    // A program that finished and one that could not start both end the wait; no time limit.
    QPromise<void> ended;
    ended.start();
    QFuture<void> waiting = ended.future();
    const auto end = [&ended] {
        if (!ended.future().isFinished()) {
            ended.finish();
        }
    };
    QObject::connect(process.get(), &QProcess::finished, process.get(), end);
    // Other errors are left alone because a crash is also followed by finished; only a failed
    // start is not.
    QObject::connect(process.get(), &QProcess::errorOccurred, process.get(), [end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            end();
        }
    });
    // The signals are connected first, since a start can fail inside this call.
    process->start(QIODevice::ReadOnly);
    co_await std::move(waiting);
    if (process->error() == QProcess::FailedToStart) {
        throw ProcessStartError(QStringLiteral("%1: %2").arg(program, process->errorString()).toStdString());
    }
    if (process->exitStatus() != QProcess::NormalExit) {
        throw ProcessStartError(
            QStringLiteral("%1 did not exit normally: %2").arg(program, process->errorString()).toStdString());
    }
    co_return ProcessResult{process->exitCode(), QString::fromUtf8(process->readAllStandardOutput()),
                            QString::fromUtf8(process->readAllStandardError())};
}

}  // namespace qp
