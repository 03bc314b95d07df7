// Results of the IPP client: printer state and reasons, job ids and job states, and its errors.
#pragma once

#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

#include "fluxon_component/enums/enum_table.h"

namespace qp {

template <typename T>
struct IppBaseResponse {
    T value;
    bool operator==(const IppBaseResponse&) const = default;
};

// Its presence means a Print-Job was accepted with a job id.
struct IppPrintJobResponse {
    bool operator==(const IppPrintJobResponse&) const = default;
};

enum class IppPrinterState { idle, processing, stopped };
inline constexpr EnumTable<IppPrinterState, 3> kIppPrinterStateTable{
    "IppPrinterState",
    {{{IppPrinterState::idle, "idle", 3},
      {IppPrinterState::processing, "processing", 4},
      {IppPrinterState::stopped, "stopped", 5}}},
};

enum class IppPrinterStateReason { none, mediaEmptyReport, coverOpen, spoolAreaFull, unkown };
inline constexpr EnumTable<IppPrinterStateReason, 5> kIppPrinterStateReasonTable{
    "IppPrinterStateReason",
    {{{IppPrinterStateReason::none, "none", 0},
      {IppPrinterStateReason::mediaEmptyReport, "mediaEmptyReport", 1},
      {IppPrinterStateReason::coverOpen, "coverOpen", 2},
      {IppPrinterStateReason::spoolAreaFull, "spoolAreaFull", 3},
      {IppPrinterStateReason::unkown, "unkown", 4}}},
};

namespace IppPrinterStateReasonExt {
// Exact comparison: "none", "media-empty-report" / "media-empty-error" / "media-needed-error",
// "cover-open", "spool-area-full"; anything else is `unkown`.
IppPrinterStateReason from(const QString& text);
}  // namespace IppPrinterStateReasonExt

struct IppPrinterStateResponse {
    std::vector<IppPrinterStateReason> printerStateReasons;
    IppPrinterState printerState = IppPrinterState::idle;

    QString toString() const;
    bool operator==(const IppPrinterStateResponse&) const = default;
};

enum class IppJobState { pending, pendingHeld, processing, processingStopped, canceled, aborted, completed };
inline constexpr EnumTable<IppJobState, 7> kIppJobStateTable{
    "IppJobState",
    {{{IppJobState::pending, "pending", 3},
      {IppJobState::pendingHeld, "pendingHeld", 4},
      {IppJobState::processing, "processing", 5},
      {IppJobState::processingStopped, "processingStopped", 6},
      {IppJobState::canceled, "canceled", 7},
      {IppJobState::aborted, "aborted", 8},
      {IppJobState::completed, "completed", 9}}},
};

namespace IppJobStateExt {
std::optional<IppJobState> from(qint64 value);  // 3..9, else none
}

// The Send-Document request of a streamed job was refused or failed.
class SendDocumentInStreamFailed : public std::runtime_error {
  public:
    explicit SendDocumentInStreamFailed(const QString& message)
        : std::runtime_error(("SendDocumentInStreamFailed: " + message).toStdString()), message_(message) {}
    const QString& message() const { return message_; }

  private:
    QString message_;
};

// An answer carried a value of another kind than the one the client takes (a text for an integer).
class IppTypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace qp
