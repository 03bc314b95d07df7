/*
 * Writes picture bytes to a .png file while the developer switch is on, and reports failure
 * through the result and a debug line.
 */
#include "debug_kit/debug_image_saver.h"

#include <QDebug>
#include <QDir>
#include <QSaveFile>

#include "debug_kit/debug_kit.h"

namespace qp {

QCoro::Task<bool> DebugImageSaver::saveImageBytesToDirIfEnabled(QByteArray bytes, QString folder, QString name) {
    if (!DebugKit::saveCanvasDebugImageEnabled()) {
        co_return false;
    }
    QString error;
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create ") + folder;
    } else {
        // QSaveFile replaces the target only on commit, so a failed write leaves an older picture
        // as it was.
        QSaveFile file(QDir(folder).filePath(name + QStringLiteral(".png")));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            error = file.errorString();
        }
    }
    if (!error.isEmpty()) {
        qDebug().noquote() << QStringLiteral("DebugImageSaver 目录保存失败（") + name + QStringLiteral("）：") + error;
        co_return false;
    }
    co_return true;
}

}  // namespace qp
