#include "hostspool/ppd_default_index.h"

#include <QRandomGenerator>
#include <algorithm>

#include "hostspool/printer_process_commands.h"

namespace qp {
namespace {

// Polynomial hashes modulo the Mersenne prime 2^61 - 1: the hash of any stretch of the text comes
// from two prefix hashes, so keys that overlap (a "*Default" inside another key) cost nothing extra.
constexpr uint64_t kModulus = (uint64_t(1) << 61) - 1;

uint64_t mulMod(uint64_t a, uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    uint64_t r = static_cast<uint64_t>(product & kModulus) + static_cast<uint64_t>(product >> 61);
    return r >= kModulus ? r - kModulus : r;
}

uint64_t powMod(uint64_t base, uint64_t exponent) {
    uint64_t result = 1;
    while (exponent > 0) {
        if (exponent & 1) {
            result = mulMod(result, base);
        }
        base = mulMod(base, base);
        exponent >>= 1;
    }
    return result;
}

uint64_t bucketOf(uint64_t hash, qsizetype length) { return hash ^ (uint64_t(length) * 0x9E3779B97F4A7C15ULL); }

// The white space of the default search ("\s" without Unicode properties).
bool isSearchSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

constexpr QStringView kDefaultKeyword = u"*Default";

}  // namespace

PpdDefaultIndex::PpdDefaultIndex(QStringView text) : text_(text) {
    // A random base keeps crafted collisions from slowing the look-ups; answers never depend on it.
    base_ = 256 + QRandomGenerator::global()->bounded(quint64(kModulus - 512));

    std::vector<Entry> found;
    qsizetype colon = -1;
    for (qsizetype at = text.indexOf(kDefaultKeyword); at >= 0; at = text.indexOf(kDefaultKeyword, at + 1)) {
        const qsizetype keyStart = at + kDefaultKeyword.size();
        if (colon < keyStart) {
            colon = text.indexOf(u':', keyStart);
            if (colon < 0) {
                break;  // no later "*Default‹name›:" can follow
            }
        }
        found.push_back({keyStart, colon});
    }
    if (found.empty()) {
        return;
    }

    // Prefix hashes at the ends of every key, in one pass.
    std::vector<qsizetype> marks;
    marks.reserve(found.size() * 2);
    for (const Entry& e : found) {
        marks.push_back(e.keyStart);
        marks.push_back(e.colon);
    }
    std::sort(marks.begin(), marks.end());
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    std::vector<uint64_t> prefix(marks.size());
    uint64_t h = 0;
    size_t next = 0;
    for (qsizetype i = 0; next < marks.size(); ++i) {
        while (next < marks.size() && marks[next] == i) {
            prefix[next++] = h;
        }
        if (i < text.size()) {
            h = mulMod(h, base_) + text[i].unicode();
            h = h >= kModulus ? h - kModulus : h;
        }
    }
    const auto prefixAt = [&](qsizetype position) {
        return prefix[size_t(std::lower_bound(marks.begin(), marks.end(), position) - marks.begin())];
    };
    for (const Entry& e : found) {
        const qsizetype length = e.colon - e.keyStart;
        const uint64_t hash =
            (prefixAt(e.colon) + kModulus - mulMod(prefixAt(e.keyStart), powMod(base_, uint64_t(length)))) % kModulus;
        entries_[bucketOf(hash, length)].push_back(e);
    }
}

uint64_t PpdDefaultIndex::hashOf(QStringView key) const {
    uint64_t h = 0;
    for (QChar c : key) {
        h = mulMod(h, base_) + c.unicode();
        h = h >= kModulus ? h - kModulus : h;
    }
    return h;
}

QString PpdDefaultIndex::valueAfter(qsizetype colon) const {
    qsizetype start = colon + 1;
    while (start < text_.size() && isSearchSpace(text_[start])) {
        ++start;
    }
    qsizetype end = start;
    while (end < text_.size() && !isSearchSpace(text_[end])) {
        ++end;
    }
    return text_.mid(start, end - start).toString().trimmed();
}

QString PpdDefaultIndex::defaultValue(const QString& optionName) {
    if (const auto known = answers_.constFind(optionName); known != answers_.cend()) {
        return *known;
    }
    QString answer;
    if (optionName.contains(u':')) {
        // Keys end at the first ':', so such a name is searched for as it is.
        answer = PrinterProcessCommands::findDefaultValueInPPD(text_, optionName);
    } else if (const auto bucket = entries_.find(bucketOf(hashOf(optionName), optionName.size()));
               bucket != entries_.end()) {
        for (const Entry& e : bucket->second) {
            if (e.colon - e.keyStart == optionName.size() &&
                text_.mid(e.keyStart, optionName.size()) == QStringView(optionName)) {
                answer = valueAfter(e.colon);
                break;
            }
        }
    }
    answers_.insert(optionName, answer);
    return answer;
}

}  // namespace qp
