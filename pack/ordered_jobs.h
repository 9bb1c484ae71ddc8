// Runs numbered pieces of work on several threads and hands their results back one by one
// in number order on the calling thread, so that what is written from them cannot depend on
// how many threads there were or which finished first.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pack {

// work(i) runs on a worker thread for i = 0 .. count-1; consume(i, result) runs on the
// caller's thread in order of i. At most `ahead` results are made before they are consumed,
// which bounds the memory they hold. An exception from work(i) is thrown from this call
// where consume(i) would have run; one from consume ends the work and is thrown on. With
// jobs <= 1 everything runs on the calling thread.
template <typename Result>
void RunOrdered(size_t count, int jobs, size_t ahead, const std::function<Result(size_t)>& work,
                const std::function<void(size_t, Result&)>& consume) {
  if (jobs <= 1 || count <= 1) {
    for (size_t i = 0; i < count; ++i) {
      Result r = work(i);
      consume(i, r);
    }
    return;
  }
  if (ahead < size_t(jobs)) ahead = size_t(jobs);
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr error;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Slot> slots;  // slots[k] belongs to piece consumed + k
  size_t consumed = 0, started = 0;
  bool stop = false;

  auto worker = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || started >= count || started < consumed + ahead; });
      if (stop || started >= count) return;
      size_t i = started++;
      lock.unlock();
      Slot done;
      try {
        done.result.emplace(work(i));
      } catch (...) {
        done.error = std::current_exception();
      }
      lock.lock();
      while (slots.size() <= i - consumed) slots.emplace_back();
      slots[i - consumed] = std::move(done);
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  auto finish = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    for (auto& t : threads) t.join();
  };
  threads.reserve(size_t(jobs));
  try {
    for (int t = 0; t < jobs; ++t) threads.emplace_back(worker);
    for (size_t i = 0; i < count; ++i) {
      Slot slot;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !slots.empty() && (slots.front().result || slots.front().error); });
        slot = std::move(slots.front());
        slots.pop_front();
        ++consumed;
      }
      changed.notify_all();
      if (slot.error) std::rethrow_exception(slot.error);
      consume(i, *slot.result);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace pack
