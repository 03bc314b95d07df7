// Starting the CUPS command-line tools: a program found on the search path, an argument list passed
// as it is (never a shell), nothing on standard input, and the whole standard output and error
// read as UTF-8 once it has exited. Tests put a recording runner behind the same interface.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace qp {

struct ProcessResult {
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// A program that could not be started or was killed by a signal.
class ProcessStartError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A tool that ran but failed in a way its caller cannot read an answer from.
class ProcessExitError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;
    // Waits, without blocking the event loop and without a time limit, until the program exits.
    // Fails with ProcessStartError when it cannot be started or does not exit normally.
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments) = 0;
};

// Runs the programs of this machine. Their messages are the untranslated ones (LC_ALL=C), as the
// callers read some of them; the rest of the environment is passed on.
class SystemProcessRunner : public ProcessRunner {
  public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments) override;
};

}  // namespace qp
