#include "hostspool/process_runner.h"

#include <qcoro/qcoroprocess.h>

#include <QProcess>
#include <QProcessEnvironment>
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
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(QIODevice::ReadOnly);
    auto started = qCoro(process.get()).waitForStarted(-1);
    if (!co_await std::move(started)) {
        throw ProcessStartError(QStringLiteral("%1: %2").arg(program, process->errorString()).toStdString());
    }
    auto finished = qCoro(process.get()).waitForFinished(-1);
    co_await std::move(finished);
    if (process->exitStatus() != QProcess::NormalExit) {
        throw ProcessStartError(QStringLiteral("%1 did not exit normally: %2").arg(program, process->errorString()).toStdString());
    }
    co_return ProcessResult{process->exitCode(), QString::fromUtf8(process->readAllStandardOutput()),
                            QString::fromUtf8(process->readAllStandardError())};
}

}  // namespace qp
