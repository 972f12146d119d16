// The registry of background work; see background_work.h. One mutex guards the table of tasks;
// the settle count is an atomic so that DoneFlag needs no lock. Any thread.
#include "engine/platform/background_work.h"

#include <pthread.h>

#include <map>
#include <mutex>

namespace engine {

namespace {

struct Entry {
  std::string name;
  const BackgroundHandOver* waitingFor = nullptr;  // null: busy
};

struct Registry {
  std::mutex m;
  std::condition_variable changed;  // a task finished or began to wait for a hand-over
  std::map<uint64_t, Entry> tasks;  // by id, so in the order they were registered
  uint64_t nextId = 1;
  std::atomic<uint64_t> settles{0};
  std::atomic<int> settling{0};

  bool AllSettled() const {
    for (const auto& [id, e] : tasks)
      if (!e.waitingFor) return false;
    return true;
  }
};

Registry* g_registry = nullptr;

// A forked child has only the thread that forked: the tasks of every other thread will never
// finish there, and the lock may have been held by one of them. The child starts a fresh table
// (the old one is left as it is) that goes on counting from the same numbers.
void ResetInForkedChild() {
  Registry* old = g_registry;
  auto* fresh = new Registry;
  fresh->nextId = old->nextId;
  fresh->settles.store(old->settles.load(std::memory_order_relaxed), std::memory_order_relaxed);
  fresh->settling.store(old->settling.load(std::memory_order_relaxed), std::memory_order_relaxed);
  g_registry = fresh;
}

// Never destroyed: tasks may finish on any thread until the very end.
Registry& registry() {
  static Registry* r = [] {
    g_registry = new Registry;
    pthread_atfork(nullptr, nullptr, ResetInForkedChild);
    return g_registry;
  }();
  (void)r;
  return *g_registry;
}

}  // namespace

BackgroundTask::BackgroundTask(std::string name) {
  Registry& r = registry();
  std::lock_guard lock(r.m);
  id_ = r.nextId++;
  r.tasks.emplace(id_, Entry{std::move(name), nullptr});
}

BackgroundTask& BackgroundTask::operator=(BackgroundTask&& other) noexcept {
  if (this != &other) {
    Finish();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void BackgroundTask::Finish() {
  if (!id_) return;
  Registry& r = registry();
  {
    std::lock_guard lock(r.m);
    r.tasks.erase(id_);
  }
  id_ = 0;
  r.changed.notify_all();
}

void BackgroundHandOver::Await(const BackgroundTask& task) {
  if (!task.id_) return;
  Registry& r = registry();
  {
    std::lock_guard lock(r.m);
    auto it = r.tasks.find(task.id_);
    if (it == r.tasks.end()) return;
    it->second.waitingFor = this;
  }
  r.changed.notify_all();
}

void BackgroundHandOver::Resume(const BackgroundTask& task) {
  if (!task.id_) return;
  Registry& r = registry();
  std::lock_guard lock(r.m);
  auto it = r.tasks.find(task.id_);
  if (it != r.tasks.end()) it->second.waitingFor = nullptr;
}

void BackgroundHandOver::Give() {
  Registry& r = registry();
  std::lock_guard lock(r.m);
  for (auto& [id, e] : r.tasks)
    if (e.waitingFor == this) e.waitingFor = nullptr;
}

void DoneFlag::Set() {
  set_at_.store(registry().settles.load(std::memory_order_acquire) + 1, std::memory_order_release);
}

bool DoneFlag::Seen() const {
  const uint64_t at = set_at_.load(std::memory_order_acquire);
  if (at == 0) return false;
  const Registry& r = registry();
  if (r.settling.load(std::memory_order_relaxed) == 0) return true;
  return at - 1 < r.settles.load(std::memory_order_acquire);
}

namespace background_work {

SettlingScope::SettlingScope() {
  registry().settling.fetch_add(1, std::memory_order_relaxed);
}
SettlingScope::~SettlingScope() {
  registry().settling.fetch_sub(1, std::memory_order_relaxed);
}

bool Settle(std::chrono::milliseconds timeout, std::vector<std::string>* busy) {
  Registry& r = registry();
  std::unique_lock lock(r.m);
  const bool settled = r.changed.wait_for(lock, timeout, [&] { return r.AllSettled(); });
  if (!settled && busy) {
    busy->clear();
    for (const auto& [id, e] : r.tasks)
      if (!e.waitingFor) busy->push_back(e.name);
  }
  // Counted under the lock: a flag set by a task that finished before this settle saw it
  // finished carries an earlier count.
  if (settled) r.settles.fetch_add(1, std::memory_order_acq_rel);
  return settled;
}

std::vector<std::string> BusyTasks() {
  Registry& r = registry();
  std::lock_guard lock(r.m);
  std::vector<std::string> out;
  for (const auto& [id, e] : r.tasks)
    if (!e.waitingFor) out.push_back(e.name);
  return out;
}

}  // namespace background_work

}  // namespace engine
