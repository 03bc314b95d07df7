// The pictures of an image workspace kept decoded, so that a change of the print settings dithers
// them again without decoding them again.
//
//     auto cache = std::make_shared<DecodedPictureCache>();
//     cache->insert(picture.fileBytes, decoded, /*onShow=*/true);
//     DecodedPicture again = cache->find(picture.fileBytes);   // the same pixels, nothing decoded
//
// A picture is known by its encoded bytes themselves (the shared bytes that every copy of its
// record holds, which the cache holds too), not by their content. The pixels kept stay within a
// byte budget: a picture that does not fit is not kept, except the one on show, for which the
// pictures kept longest make room. UI thread only; the ditherings share it with their workspace.
#pragma once

#include <QByteArray>
#include <QList>
#include <vector>

#include "norvo_picture/dithers/decoded_picture.h"

namespace qp {

class DecodedPictureCache {
  public:
    // About eleven A4 pages at 2000 pixels or five photos of 3000 x 2000 pixels.
    static constexpr qint64 kDefaultBudgetBytes = qint64(128) << 20;

    explicit DecodedPictureCache(qint64 budgetBytes = kDefaultBudgetBytes) : budget_(budgetBytes) {}

    // The pixels kept for these bytes, or none.
    DecodedPicture find(const QByteArray& encoded) const;
    // Keeps `decoded` for `encoded` (a picture already kept is kept as it is).
    void insert(const QByteArray& encoded, DecodedPicture decoded, bool onShow);
    // Forgets every picture whose bytes are not among `inUse`.
    void keepOnly(const QList<QByteArray>& inUse);
    void clear() { entries_.clear(); }

    int size() const { return static_cast<int>(entries_.size()); }
    qint64 heldBytes() const;

  private:
    struct Entry {
        QByteArray encoded;
        DecodedPicture decoded;
        qint64 bytes = 0;
    };
    static bool same(const QByteArray& a, const QByteArray& b) {
        return a.constData() == b.constData() && a.size() == b.size();
    }

    qint64 budget_;
    std::vector<Entry> entries_;  // in the order they were kept
};

// Where a dithering looks for its picture already decoded and leaves what it decoded.
struct DecodedPictureUse {
    std::shared_ptr<DecodedPictureCache> cache;
    bool onShow = false;
};

}  // namespace qp
