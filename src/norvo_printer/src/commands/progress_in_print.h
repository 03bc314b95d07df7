// Progress of one printed label, by stage.
#pragma once

#include <QtGlobal>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace qp {

// Stages of one label: turning the image, packing it into dot bytes, writing the job.
enum class ProgressType { compress, dither, writeToPrinter };

constexpr std::string_view progressTypeName(ProgressType t) {
    switch (t) {
        case ProgressType::compress:
            return "compress";
        case ProgressType::dither:
            return "dither";
        case ProgressType::writeToPrinter:
            return "writeToPrinter";
    }
    return "compress";
}

struct ProgressInPrint {
    ProgressType type = ProgressType::compress;
    double percent = 0.0;
    // The job's byte length, on the events that relay the connector's write progress only.
    std::optional<qint64> totalBytes{};

    friend bool operator==(const ProgressInPrint&, const ProgressInPrint&) = default;
};

// A failure of the printer SDK given as a plain text ("unsupported printer", "task before print
// failed", ...).
class NorvoPrinterError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace qp
