#pragma once

#include <optional>
#include <utility>

namespace pallad {

// A sequence container used as a FIFO: add at the back, take from the front.
template <typename Container, typename Value>
void pld_enqueue(Container& queue, Value&& value) {
    queue.push_back(std::forward<Value>(value));
}

template <typename Container>
auto pld_dequeue(Container& queue) -> std::optional<typename Container::value_type> {
    if (queue.empty()) return std::nullopt;
    auto head = std::move(*queue.begin());
    queue.erase(queue.begin());
    return head;
}

// Takes from the front, like pld_dequeue: the queue is a FIFO, not a stack.
template <typename Container>
auto pld_pop(Container& queue) -> std::optional<typename Container::value_type> {
    return pld_dequeue(queue);
}

template <typename Container>
auto pld_queueHead(const Container& queue) -> std::optional<typename Container::value_type> {
    if (queue.empty()) return std::nullopt;
    return *queue.begin();
}

}  // namespace pallad
