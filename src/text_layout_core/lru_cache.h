// A bounded map that forgets its least recently used entry first. A hit becomes the most recent.
#pragma once

#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace qp {

template <typename Key, typename Value, typename Hash, typename Equal = std::equal_to<Key>>
class LruCache {
  public:
    explicit LruCache(std::size_t capacity) : capacity_(capacity) {}

    // The value, made the most recent; nullptr on a miss.
    Value* find(const Key& key) {
        const auto it = index_.find(key);
        if (it == index_.end()) {
            return nullptr;
        }
        order_.splice(order_.end(), order_, it->second);
        return &it->second->second;
    }

    // Whether the key is cached, without touching recency.
    bool contains(const Key& key) const { return index_.find(key) != index_.end(); }

    // Stores the value as the most recent, then forgets the least recent entries beyond the capacity.
    void put(Key key, Value value) {
        if (const auto it = index_.find(key); it != index_.end()) {
            order_.erase(it->second);
            index_.erase(it);
        }
        order_.emplace_back(std::move(key), std::move(value));
        index_.emplace(order_.back().first, std::prev(order_.end()));
        while (order_.size() > capacity_) {
            index_.erase(order_.front().first);
            order_.pop_front();
        }
    }

    std::size_t size() const { return order_.size(); }

  private:
    using Entry = std::pair<Key, Value>;
    std::size_t capacity_;
    std::list<Entry> order_;  // least recent first
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash, Equal> index_;
};

}  // namespace qp
