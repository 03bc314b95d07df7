// Lets only the front-most file drop zone take dropped files. A dialog that accepts drops pushes
// its id when it opens and releases it when it closes; the zones beneath ignore drops meanwhile.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "fluxon_component/async/observable.h"
#include "fluxon_component/drop/drop_item.h"

class QMimeData;
class QWidget;

namespace qp {

class DropTargetGuard {
  public:
    // The owner id of the zone that owns drops now, or none; views follow its changes.
    static Observable<std::optional<QString>>& activeOwner();

    // True when no zone owns drops or `ownerId` does.
    static bool canAccept(const QString& ownerId);
    // Makes `ownerId` the owner and gives the operation that hands the ownership back: its first
    // call restores the owner before the push, unless another zone took over in between; later
    // calls do nothing.
    using Release = std::function<void()>;
    static Release push(const QString& ownerId);

    // The local files a drag carries (a "text/uri-list" of file addresses), in order; empty when
    // any address is not a local file.
    static QList<DropItem> localFiles(const QMimeData* data);

    // Forgets the owner (tests).
    static void reset();
};

// Turns a widget into a drop zone: it takes drags of local files while its owner may accept
// drops, and hands the dropped files to `onDrop`.
class FileDropArea : public QObject {
    Q_OBJECT
  public:
    FileDropArea(QWidget* zone, QString ownerId, std::function<void(const QList<DropItem>&)> onDrop);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QString ownerId_;
    std::function<void(const QList<DropItem>&)> onDrop_;
};

}  // namespace qp
