/*
 * Keeps drawn strips in a map beside a list of line numbers in order of use, so lookup, promotion
 * and eviction each avoid a search through the list.
 */
#include "LineStrips.h"

namespace kvaros::render {

void LineStrips::prepare(const Conditions& conditions, std::size_t capacity) {
    if (!(conditions == conditions_)) {
        strips_.clear();
        order_.clear();
        conditions_ = conditions;
    }
    capacity_ = std::max<std::size_t>(capacity, 1);
    while (strips_.size() > capacity_) {
        strips_.erase(order_.back());
        order_.pop_back();
    }
}

const LineStrip* LineStrips::find(std::int64_t line) {
    const auto it = strips_.find(line);
    if (it == strips_.end()) {
        return nullptr;
    }
    // Splicing relinks the node without copying, so the iterator stored in the entry stays valid.
    order_.splice(order_.begin(), order_, it->second.use);
    return &it->second.strip;
}

const LineStrip& LineStrips::insert(std::int64_t line, LineStrip strip) {
    // Evicting before adding means the new strip cannot itself be dropped: at capacity 2, holding
    // 5 then 4, adding 6 drops 4.
    if (strips_.size() >= capacity_ && !order_.empty()) {
        strips_.erase(order_.back());
        order_.pop_back();
    }
    order_.push_front(line);
    auto [it, added] = strips_.insert_or_assign(line, Entry{std::move(strip), order_.begin()});
    (void)added;
    return it->second.strip;
}

} // namespace kvaros::render
