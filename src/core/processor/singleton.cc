// The process-wide shutdown list of the processor singletons and the exit
// steps that empty it. The list lock guards the head, the state and every
// link; each link operation also takes the link lock, always after it.
#include "core/processor/singleton.h"

#include <cstdlib>

#include "core/diag/trace.h"

namespace Processor {

void ClearProcessorActive() noexcept;  // ref_object.cc

namespace SingletonDetail {
namespace {

constinit RecursiveLock g_list_lock;
constinit RecursiveLock g_link_lock;

constexpr int kOpen = 0;
constexpr int kShutDown = 1;
constexpr int kDestroyed = 2;

struct ShutdownList {
  Link head;
};
ShutdownList* g_list = nullptr;
bool g_list_built = false;
int g_state = kOpen;

// Owners whose references a list change handed back; they are released only
// after every node access of the change is done.
class PendingReleases {
 public:
  ~PendingReleases() {
    for (int i = 0; i < count_; ++i) owners_[i]->Release();
  }
  void Add(RefObject* owner) {
    if (owner != nullptr) owners_[count_++] = owner;
  }

 private:
  RefObject* owners_[6] = {};
  int count_ = 0;
};

// Stores `node` in the link (taking a reference to its owner) and answers the
// owner the link held before, for the caller to release.
RefObject* SetLink(Link& link, Node* node) {
  Common::LockGuard<RecursiveLock> hold(g_link_lock);
  RefObject* old = link.owner;
  link.node = node;
  link.owner = node != nullptr ? node->owner : nullptr;
  if (link.owner != nullptr) link.owner->AddRef();
  return old;
}

RefObject* ClearLink(Link& link) { return SetLink(link, nullptr); }

// The linked node, with a reference to its owner taken for the caller.
Node* GetLink(const Link& link) {
  Common::LockGuard<RecursiveLock> hold(g_link_lock);
  if (link.owner != nullptr) link.owner->AddRef();
  return link.node;
}

void ListExitHandler();

void BuildListLocked() {
  if (g_list_built) return;
  g_list_built = true;
  MarkProcessorActive();
  g_list = new ShutdownList;
  std::atexit(ListExitHandler);
}

void ListExitHandler() {
  ShutdownSingletons();
  PendingReleases releases;
  Common::LockGuard<RecursiveLock> hold(g_list_lock);
  g_state = kDestroyed;
  if (g_list != nullptr) {
    releases.Add(ClearLink(g_list->head));
    delete g_list;
    g_list = nullptr;
  }
}

}  // namespace

void RegisterNode(Node& node, RefObject* owner) {
  node.owner = owner;
  node.previous = Link{};
  node.next = Link{};
  Common::LockGuard<RecursiveLock> hold(g_list_lock);
  BuildListLocked();
  if (g_state != kOpen || g_list == nullptr) return;
  PendingReleases releases;
  Node* old_head = GetLink(g_list->head);
  if (old_head != nullptr) releases.Add(old_head->owner);
  releases.Add(SetLink(node.next, old_head));
  releases.Add(SetLink(g_list->head, &node));
  if (old_head != nullptr) releases.Add(SetLink(old_head->previous, &node));
}

void UnlinkNode(Node& node) noexcept {
  Common::LockGuard<RecursiveLock> hold(g_list_lock);
  PendingReleases releases;
  Node* previous = GetLink(node.previous);
  Node* next = GetLink(node.next);
  if (previous != nullptr) releases.Add(previous->owner);
  if (next != nullptr) releases.Add(next->owner);
  releases.Add(ClearLink(node.previous));
  releases.Add(ClearLink(node.next));
  if (next != nullptr) releases.Add(SetLink(next->previous, previous));
  if (previous != nullptr) {
    releases.Add(SetLink(previous->next, next));
  } else if (g_state == kOpen && g_list != nullptr && g_list->head.node == &node) {
    releases.Add(SetLink(g_list->head, next));
  }
}

}  // namespace SingletonDetail

void ShutdownSingletons() {
  using namespace SingletonDetail;
  Common::LockGuard<RecursiveLock> hold(g_list_lock);
  BuildListLocked();
  if (g_state != kOpen) return;
  while (g_list != nullptr) {
    Node* head = GetLink(g_list->head);
    if (head == nullptr) break;
    RefObject* owner = head->owner;
    g_list_lock.Unlock();
    UnlinkNode(*head);
    g_list_lock.Lock();
    owner->Release();  // destroys the singleton unless somebody still holds it
  }
  g_state = kShutDown;
}

void ProcessorShutdown() {
  if (!IsProcessorActive()) return;
  SetTraceLevel(6);
  ShutdownSingletons();
  ClearProcessorActive();
}

int ShutdownListState() {
  Common::LockGuard<RecursiveLock> hold(SingletonDetail::g_list_lock);
  return SingletonDetail::g_state;
}

namespace {
const bool g_shutdown_registered = (std::atexit(ProcessorShutdown), true);
}  // namespace

}  // namespace Processor
