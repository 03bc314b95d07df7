/*
 * Serves one peer over a pair of pipes: it reads its limits from the command line, caps its own
 * address space, then loops over reading a framed request, renewing the CPU allowance, computing a
 * reply and writing it back. The state carried from one request to the next is the open document,
 * which an open request replaces and the size and render requests use, so they need a successful
 * open before them. Standard output is moved aside and the memory limit set before the first
 * request is read. A malformed or misplaced request ends the loop, as does the end of the input.
 */
#include "norvo_picture/dithers/pdf_helper.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "norvo_picture/dithers/local_pdf_document.h"
#include "norvo_picture/dithers/pdf_helper_protocol.h"
#include "norvo_picture/dithers/pdf_utils.h"

namespace qp::PdfHelper {

namespace {

using PdfHelperProtocol::Kind;
using PdfHelperProtocol::Reply;
using PdfHelperProtocol::Request;

// Both the writer and the parser of the command line use these prefixes, so the two cannot drift
// apart.
const QString kCpuPrefix = QStringLiteral("--cpu-seconds=");
const QString kMemoryPrefix = QStringLiteral("--memory-bytes=");

// Skips the program name and insists on the mode and both limits, so the defaults in Limits never
// stand in for a missing argument. If a limit is given twice, the last one counts.
std::optional<Limits> limitsFrom(const QStringList& arguments) {
    Limits limits;
    bool mode = false;
    bool cpu = false;
    bool memory = false;
    for (const QString& a : arguments.mid(1)) {
        bool ok = false;
        if (a == QLatin1String(kModeArgument)) {
            mode = true;
            continue;
        }
        if (a.startsWith(kCpuPrefix)) {
            limits.cpuSecondsPerRequest = a.mid(kCpuPrefix.size()).toInt(&ok);
            // A number that parses but is not positive, as in "--cpu-seconds=0", passes the check
            // of `ok` below and is refused after the loop, because `cpu` stays false.
            cpu = ok && limits.cpuSecondsPerRequest > 0;
        } else if (a.startsWith(kMemoryPrefix)) {
            limits.memoryBytes = a.mid(kMemoryPrefix.size()).toLongLong(&ok);
            memory = ok && limits.memoryBytes > 0;
        }
        // Still false for an argument that matches neither prefix, so an unknown argument is
        // refused just like a number that does not parse.
        if (!ok) {
            return std::nullopt;
        }
    }
    if (!mode || !cpu || !memory) {
        return std::nullopt;
    }
    return limits;
}

// The address space mapped now, from /proc/self/statm (its first number, in pages).
qint64 mappedBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    bool ok = false;
    const qint64 pages = statm.readLine(64).split(' ').value(0).toLongLong(&ok);
    // With pages of 4096 bytes, 5000 pages come to 20480000 bytes; -1 tells the caller that the
    // size is unknown.
    return ok ? pages * sysconf(_SC_PAGESIZE) : -1;
}

// RLIMIT_AS counts the whole address space, so the budget is added to what is already mapped: 200
// MiB mapped and a budget of 1 GiB give a limit of 1224 MiB. The hard limit gets the same value,
// so an unprivileged process cannot raise it again.
bool limitMemory(qint64 budget) {
    const qint64 mapped = mappedBytes();
    if (mapped < 0) {
        return false;
    }
    const rlimit limit{static_cast<rlim_t>(mapped + budget), static_cast<rlim_t>(mapped + budget)};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// The next request may use `seconds` of CPU time beyond what the process has used so far; past it the
// kernel ends the process (SIGXCPU, whose default action ends it).
bool limitCpuForNextRequest(int seconds) {
    rusage usage{};
    rlimit limit{};
    if (getrusage(RUSAGE_SELF, &usage) != 0 || getrlimit(RLIMIT_CPU, &limit) != 0) {
        return false;
    }
    const double used =
        usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // The kernel counts this limit in whole seconds since the process started, so the time used is
    // rounded up: 2.3 seconds used and 30 allowed give 33.
    rlim_t soft = static_cast<rlim_t>(std::ceil(used)) + static_cast<rlim_t>(seconds);
    // setrlimit refuses a soft limit above the hard one, so the sum is cut to the hard limit.
    if (limit.rlim_max != RLIM_INFINITY && soft > limit.rlim_max) {
        soft = limit.rlim_max;
    }
    // Only the soft limit moves; lowering the hard one as well would keep the next request from
    // getting its own allowance.
    limit.rlim_cur = soft;
    return setrlimit(RLIMIT_CPU, &limit) == 0;
}

// Reads exactly n bytes; false at the end of the input or on an error.
bool readExactly(int fd, char* into, size_t n) {
    while (n > 0) {
        const ssize_t got = ::read(fd, into, n);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        // A pipe may hand over fewer bytes than asked for, so the loop goes on from where this
        // read stopped.
        into += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// Writes all the bytes, going on after partial writes and interrupted calls; false means that the
// reader can no longer be reached.
bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    size_t n = static_cast<size_t>(bytes.size());
    while (n > 0) {
        const ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// `end` leads to exit code 0 and `bad` to 2, so the input may stop between two messages but not
// inside a payload.
enum class Read { request, end, bad };

Read readRequest(int fd, Request& request) {
    unsigned char length[4];
    if (!readExactly(fd, reinterpret_cast<char*>(length), 4)) {
        return Read::end;
    }
    const quint32 n =
        quint32(length[0]) | quint32(length[1]) << 8 | quint32(length[2]) << 16 | quint32(length[3]) << 24;
    // Checked before the buffer is allocated, so the announced length cannot ask for more than
    // kMaxRequestBytes.
    if (n == 0 || n > PdfHelperProtocol::kMaxRequestBytes) {
        return Read::bad;
    }
    QByteArray payload(static_cast<qsizetype>(n), Qt::Uninitialized);
    if (!readExactly(fd, payload.data(), n)) {
        return Read::bad;
    }
    try {
        request = PdfHelperProtocol::decodeRequest(payload);
    } catch (const PdfHelperProtocol::ProtocolError&) {
        return Read::bad;
    }
    return Read::request;
}

// Nothing is returned for a request that has no place here: a size or render without an open
// document, or a kind that is not a request. A PDF that fails to open is an ordinary reply, and
// the helper goes on.
std::optional<Reply> answer(const Request& request, std::shared_ptr<LocalPdfDocument>& document) {
    Reply reply;
    switch (request.kind) {
        case Kind::open: {
            // The old document is let go before the new one is opened, so after a failed open
            // there is none, and a size or render request that follows ends the helper.
            document.reset();
            LocalPdfDocument::Opened opened = LocalPdfDocument::openFile(request.path, request.password);
            if (!opened.document) {
                reply.kind = Kind::openFailed;
                reply.error = opened.error;
                return reply;
            }
            document = std::move(opened.document);
            reply.kind = Kind::opened;
            reply.pageCount = document->pageCount();
            return reply;
        }
        case Kind::pageSize:
            if (!document) {
                return std::nullopt;
            }
            reply.kind = Kind::size;
            reply.size = document->pagePointSize(request.index);
            return reply;
        case Kind::render: {
            if (!document) {
                return std::nullopt;
            }
            PdfPageRender::Outcome outcome =
                PdfPageRender::renderSync(*document, request.index, QSize(request.width, request.height));
            // Set before the bitmap is looked at, because both the image and the noImage reply
            // carry the time.
            reply.renderMs = outcome.renderMs;
            const QImage& bitmap = outcome.bitmap;
            if (bitmap.isNull()) {
                reply.kind = Kind::noImage;
                return reply;
            }
            reply.kind = Kind::image;
            reply.width = bitmap.width();
            reply.height = bitmap.height();
            reply.spans = PdfHelperProtocol::bitmapSpans(bitmap.constBits(), bitmap.width(), bitmap.height(),
                                                         bitmap.bytesPerLine());
            return reply;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

QStringList arguments(const Limits& limits) {
    return {QString::fromLatin1(kModeArgument), kCpuPrefix + QString::number(limits.cpuSecondsPerRequest),
            kMemoryPrefix + QString::number(limits.memoryBytes)};
}

int run(const QStringList& arguments) {
    const std::optional<Limits> limits = limitsFrom(arguments);
    if (!limits) {
        std::fprintf(stderr, "PDF helper: expected %s --cpu-seconds=N --memory-bytes=N\n", kModeArgument);
        return 2;
    }
    // Replies go to the standard output the application reads; anything else that writes there
    // (a library's message) goes to standard error instead.
    const int replies = ::dup(STDOUT_FILENO);
    // The copy of the descriptor has to be taken first: once descriptor 1 points to standard
    // error, `replies` is the only way left to the application's pipe.
    if (replies < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        return 2;
    }
    // A page's spans usually fit the pipe whole (where the system allows a pipe of this size), so
    // that the helper goes on to the next page instead of waiting for the application to read.
    ::fcntl(replies, F_SETPIPE_SZ, 1 << 20);
    // The default action of SIGXCPU also dumps core; a limit of zero keeps a helper that ran out
    // of time from writing a core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (!limitMemory(limits->memoryBytes)) {
        std::fprintf(stderr, "PDF helper: cannot set its memory limit\n");
        return 2;
    }
    std::shared_ptr<LocalPdfDocument> document;
    while (true) {
        Request request;
        const Read read = readRequest(STDIN_FILENO, request);
        if (read == Read::end) {
            return 0;
        }
        if (read == Read::bad) {
            std::fprintf(stderr, "PDF helper: malformed request\n");
            return 2;
        }
        // Renewed after the request has arrived and before it is answered. The limit is counted
        // from the time used so far, so what one request leaves over is not added to the next.
        if (!limitCpuForNextRequest(limits->cpuSecondsPerRequest)) {
            std::fprintf(stderr, "PDF helper: cannot set its CPU time limit\n");
            return 2;
        }
        const std::optional<Reply> reply = answer(request, document);
        if (!reply) {
            std::fprintf(stderr, "PDF helper: request out of order\n");
            return 2;
        }
        if (!writeAll(replies, PdfHelperProtocol::encodeReply(*reply))) {
            return 0;  // the application has gone
        }
    }
}

}  // namespace qp::PdfHelper
