/*
 * Workers loop in work, taking tasks from one deque under one mutex. ready_ wakes them for a task
 * or a stop, and room_ wakes an enqueue that waits for space. After stopping_ is set, workers
 * drain the queue before they return.
 */
#include "export/bounded_pool.h"

namespace haltcv::tool {

// workers_ is declared last, so the mutex, the conditions and the queue exist before any thread
// starts.
BoundedPool::BoundedPool(std::size_t workers, std::size_t queue) : capacity_(queue) {
  for (std::size_t i = 0; i < workers; ++i)
    workers_.emplace_back([this] { work(); });
}

BoundedPool::~BoundedPool() {
  shutdown();
}

void BoundedPool::enqueue(std::function<void()> task) {
  std::unique_lock<std::mutex> lock(mutex_);
  // While stopping the queue takes what comes: the workers still run it.
  room_.wait(lock, [this] { return tasks_.size() < capacity_ || stopping_; });
  tasks_.push_back(std::move(task));
  ready_.notify_one();
}

void BoundedPool::shutdown() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  room_.notify_all();
  for (std::thread& worker : workers_)
    if (worker.joinable())
      worker.join();
}

void BoundedPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return !tasks_.empty() || stopping_; });
      // Only an empty queue ends a worker, so tasks queued before shutdown still run.
      if (tasks_.empty())
        return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Wakes one enqueue that waits for room; the task then runs outside the lock.
    room_.notify_one();
    task();
  }
}

} // namespace haltcv::tool
