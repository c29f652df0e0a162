#include "platform/Keyboard.h"

#include <algorithm>
#include <vector>

namespace keyboard {
namespace {

KeyQueue queue;
std::vector<KeySource*> sources;

}  // namespace

SourceAttachment::SourceAttachment(KeySource* source) : source_(source) {
  if (source_ != nullptr) sources.push_back(source_);
}

SourceAttachment& SourceAttachment::operator=(SourceAttachment&& other) noexcept {
  if (this != &other) {
    Release();
    source_ = other.source_;
    other.source_ = nullptr;
  }
  return *this;
}

void SourceAttachment::Release() {
  if (source_ != nullptr) std::erase(sources, source_);
  source_ = nullptr;
}

KeyQueue& Queue() { return queue; }

bool HasSources() { return !sources.empty(); }

void Reset() {
  sources.clear();
  queue = KeyQueue{};
}

void PumpSources(int timeout_ms) {
  for (KeySource* source : sources) source->Pump(queue, 0);
  if (!queue.codes.empty() || queue.break_requested || sources.empty() || timeout_ms == 0) return;
  // With more than one source no single one may block for good: wait in slices instead.
  const int wait = timeout_ms < 0 && sources.size() > 1 ? 10 : timeout_ms;
  sources.front()->Pump(queue, wait);
  for (std::size_t i = 1; i < sources.size(); ++i) sources[i]->Pump(queue, 0);
}

}  // namespace keyboard
