// Column converters shared by the tables of a user database.
#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

#include "fluxon_component/models/canvas_geometry.h"
#include "norvo_printer/enums/auto_dotted_type.h"
#include "norvo_printer/enums/paper_type.h"
#include "quillet_pro_pc/core/canvas_info_enter_type.h"
#include "quillet_pro_pc/core/show_bg_item.h"

namespace qp {

// Raised when a stored value cannot be read into its program value; the whole row is unreadable.
class RowReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct PaperShapeTypeConverter {
    static long long toSql(CanvasShape shape) { return shapeTypeCode(shape); }
    // A code that names no shape gives rectangle.
    static CanvasShape fromSql(long long code);
};

struct CanvasInfoEnterTypeConverter {
    static long long toSql(CanvasInfoEnterType type) { return canvasInfoEnterTypeCode(type); }
    // A code that names no enter type gives edit.
    static CanvasInfoEnterType fromSql(long long code);
};

struct PaperTypeConverter {
    static long long toSql(PaperType type) { return paperTypeCode(type); }
    // Throws RowReadError for a code that names no paper type.
    static PaperType fromSql(long long code);
};

struct AutoDottedTypeConverter {
    static long long toSql(AutoDottedType type) { return autoDottedTypeCode(type); }
    // Throws RowReadError for a code that names no mode.
    static AutoDottedType fromSql(long long code);
};

struct ShowBgItemConverter {
    // Nothing stays nothing (SQL NULL); otherwise the item's JSON object as text.
    static std::optional<QString> toSql(const std::optional<ShowBgItem>& item);
    // NULL or empty text gives nothing; text that is not a JSON background item throws RowReadError.
    static std::optional<ShowBgItem> fromSql(const std::optional<QString>& text);
};

struct DatetimeNonNullFieldConverter {
    // A text passes unchanged; nothing becomes the current time in microseconds since 1970 (UTC).
    static QString toSql(const std::optional<QString>& text);
    static std::optional<QString> fromSql(const std::optional<QString>& text) { return text; }
};

// Current time as decimal text: milliseconds / microseconds since 1970-01-01 UTC.
QString nowMillisecondsText();
QString nowMicrosecondsText();

}  // namespace qp
