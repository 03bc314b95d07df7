/*
 * Holds decoded pictures in a vector with the oldest first, finds them by a linear search over
 * their encoded buffers, and admits new ones only as far as the byte budget allows.
 */
#include "quillet_pro_pc/pages/image/decoded_picture_cache.h"

#include <algorithm>

namespace qp {

DecodedPicture DecodedPictureCache::find(const QByteArray& encoded) const {
    for (const Entry& entry : entries_) {
        if (same(entry.encoded, encoded)) {
            return entry.decoded;
        }
    }
    return nullptr;
}

void DecodedPictureCache::insert(const QByteArray& encoded, DecodedPicture decoded, bool onShow) {
    if (encoded.isEmpty() || !decoded || find(encoded)) {
        return;
    }
    const qint64 bytes = DecodedPictureExt::byteSize(decoded);
    // Tested before anything is evicted, so an oversized picture cannot empty the cache and still
    // not fit.
    if (bytes > budget_) {
        return;
    }
    qint64 held = heldBytes();
    if (held + bytes > budget_) {
        if (!onShow) {
            return;
        }
        // With a budget of 128, 120 held and 40 to add, oldest entries of 30 and 20 both go: 90 +
        // 40 is still too much, 70 + 40 fits.
        auto it = entries_.begin();
        while (it != entries_.end() && held + bytes > budget_) {
            held -= it->bytes;
            ++it;
        }
        entries_.erase(entries_.begin(), it);
    }
    entries_.push_back(Entry{encoded, std::move(decoded), bytes});
}

void DecodedPictureCache::keepOnly(const QList<QByteArray>& inUse) {
    std::erase_if(entries_, [&inUse](const Entry& entry) {
        return std::none_of(inUse.begin(), inUse.end(),
                            [&entry](const QByteArray& b) { return same(entry.encoded, b); });
    });
}

qint64 DecodedPictureCache::heldBytes() const {
    qint64 held = 0;
    for (const Entry& entry : entries_) {
        held += entry.bytes;
    }
    return held;
}

}  // namespace qp
