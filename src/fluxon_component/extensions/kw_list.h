// Extension families on lists: in-place replacement, list reconciliation, trimming and joining.
#pragma once

#include <QList>
#include <iterator>
#include <ranges>
#include <type_traits>
#include <utility>

namespace qp {

// An immutable pair.
template <typename A, typename B>
struct MyTuple {
    A first;
    B second;

    bool operator==(const MyTuple&) const = default;
};

// The result of ListKW::kwDiffWith; every list keeps the order in which its elements were found.
template <typename T, typename U = T>
struct ListDiffResult {
    QList<T> onlyInThis;           // receiver elements that matched nothing in the other list
    QList<U> onlyInOther;          // other elements that no receiver element matched, in index order
    QList<MyTuple<T, U>> matched;  // (receiver element, other element)

    bool operator==(const ListDiffResult&) const = default;
};

namespace ListKW {

// Replaces, in place, the first element for which `test` is true by `newElement` (nothing when none
// is) and returns the same list.
template <typename T, typename Test>
QList<T>& kwReplaceElementByCondition(QList<T>& self, Test&& test, const T& newElement) {
    for (T& element : self) {
        if (test(std::as_const(element))) {
            element = newElement;
            break;
        }
    }
    return self;
}

// Pairs every receiver element with the first still free element of `other` that `match(a, b)`
// accepts. Each other element is paired at most once; a receiver element whose match is already
// taken looks further along.
template <typename T, typename U, typename Match>
ListDiffResult<T, U> kwDiffWith(const QList<T>& self, const QList<U>& other, Match&& match) {
    ListDiffResult<T, U> result;
    QList<bool> taken(other.size(), false);
    for (const T& a : self) {
        bool found = false;
        for (qsizetype i = 0; i < other.size(); ++i) {
            if (!taken[i] && match(a, other[i])) {
                result.matched.append(MyTuple<T, U>{a, other[i]});
                taken[i] = true;
                found = true;
                break;
            }
        }
        if (!found) {
            result.onlyInThis.append(a);
        }
    }
    for (qsizetype i = 0; i < other.size(); ++i) {
        if (!taken[i]) {
            result.onlyInOther.append(other[i]);
        }
    }
    return result;
}

// A new list of the first n elements when the list is longer than n; otherwise the same list.
// "The same list" is a QList sharing the receiver's data: no element is copied, constData() is the
// receiver's and `isSameList` below tells it; writing to either side detaches as usual for Qt
// containers. A negative n counts as 0.
template <typename T>
QList<T> kwTailorList(const QList<T>& self, qsizetype n) {
    if (n < 0) {
        n = 0;
    }
    if (self.size() > n) {
        return QList<T>(self.cbegin(), self.cbegin() + n);
    }
    return self;
}

// True when both lists share one data block (an untouched result of kwTailorList that kept the list).
template <typename T>
bool isSameList(const QList<T>& a, const QList<T>& b) {
    return a.constData() == b.constData() && a.size() == b.size();
}

}  // namespace ListKW

namespace IterableKW {

// A new list with `separator` between each two neighbours: e1, s, e2, s, e3; empty for an empty range.
template <std::ranges::input_range Range, typename S>
auto superJoin(Range&& self, const S& separator) -> QList<std::ranges::range_value_t<Range>> {
    QList<std::ranges::range_value_t<Range>> result;
    bool first = true;
    for (auto&& element : self) {
        if (!first) {
            result.append(separator);
        }
        result.append(element);
        first = false;
    }
    return result;
}

}  // namespace IterableKW

}  // namespace qp
