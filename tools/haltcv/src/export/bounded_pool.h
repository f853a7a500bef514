// A fixed number of worker threads with a bounded queue, for the HTTP
// server's accepted connections. enqueue() waits while the queue is full, so
// the server's accepting thread stops accepting meanwhile: never more
// threads, never an unbounded queue, whatever the number of clients.
#ifndef HALTCV_TOOL_EXPORT_BOUNDED_POOL_H
#define HALTCV_TOOL_EXPORT_BOUNDED_POOL_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace haltcv::tool {

class BoundedPool : public httplib::TaskQueue {
public:
  BoundedPool(std::size_t workers, std::size_t queue);
  ~BoundedPool() override;
  BoundedPool(const BoundedPool&) = delete;
  BoundedPool& operator=(const BoundedPool&) = delete;

  void enqueue(std::function<void()> task) override;
  /// Runs what is queued, then joins the workers.
  void shutdown() override;

private:
  void work();
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

} // namespace haltcv::tool

#endif // HALTCV_TOOL_EXPORT_BOUNDED_POOL_H
