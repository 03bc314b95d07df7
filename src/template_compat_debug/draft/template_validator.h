// Whether a template JSON may be uploaded (errors) and what looks wrong but may still be uploaded
// (warnings), with the messages in the order the pages show them.
#pragma once

#include <QStringList>

#include "template_compat_core/template_compat.h"

namespace qp::TemplateValidator {

inline const QString kParseFailed = QStringLiteral("JSON 解析失败，无法上传");
inline const QString kEmptyDrawInfo = QStringLiteral("drawInfo 不能为空，至少放一个元素");

// `root` null: the text did not parse as a JSON object.
QStringList errors(const TemplateJson* root);
QStringList warnings(const TemplateJson* root);

}  // namespace qp::TemplateValidator
