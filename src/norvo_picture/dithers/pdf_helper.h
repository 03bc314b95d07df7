// The PDF helper process: opens, measures and renders the PDF the application asks for, in a process
// of its own with a CPU time and memory limit, so that a PDF that makes the PDF library loop or
// allocate without end only ends the helper. The application's executable runs it when started
// with --pdf-helper (see PdfDocument for the application's side).
#pragma once

#include <QStringList>
#include <cstdint>

namespace qp::PdfHelper {

inline constexpr const char* kModeArgument = "--pdf-helper";

// The limits the helper sets on itself (setrlimit) before it reads a PDF: CPU seconds for each
// request, and address space it may add to what it has mapped when it starts.
struct Limits {
    int cpuSecondsPerRequest = 30;
    qint64 memoryBytes = qint64(1) << 30;
};

// The helper's command line after the program: the mode and the limits.
QStringList arguments(const Limits& limits);

// Runs the helper on standard input and output until the input ends: sets the limits given in the
// arguments (the process's own, as QCoreApplication::arguments() gives them), moves standard output
// aside so that nothing but replies reaches the application, and answers each request. Returns the
// exit code: 0 at the end of the input, 2 for arguments or a request it does not understand.
int run(const QStringList& arguments);

}  // namespace qp::PdfHelper
