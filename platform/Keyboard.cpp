/*
 * Keeps the list of attached key sources, which SourceAttachment alone changes, and pumps them
 * into the one shared queue.
 */
#include "platform/Keyboard.h"

#include <algorithm>

namespace keyboard {

SourceAttachment::SourceAttachment(Keyboard& keyboard, KeySource* source)
    : keyboard_(&keyboard), source_(source) {
  if (source_ != nullptr) keyboard_->sources_.push_back(source_);
}

SourceAttachment& SourceAttachment::operator=(SourceAttachment&& other) noexcept {
  if (this != &other) {
    // Detaches the source held so far, which would otherwise stay listed with no attachment left
    // to remove it.
    Release();
    keyboard_ = other.keyboard_;
    source_ = other.source_;
    other.source_ = nullptr;
  }
  return *this;
}

void SourceAttachment::Release() {
  if (source_ != nullptr) std::erase(keyboard_->sources_, source_);
  source_ = nullptr;
}

void Keyboard::PumpSources(int timeout_ms) {
  // A first round without waiting, so keys ready in a later source are not held up by a wait in
  // the first.
  for (KeySource* source : sources_) source->Pump(queue_, 0);
  if (!queue_.codes.empty() || queue_.break_requested || sources_.empty() || timeout_ms == 0) {
    return;
  }
  // With more than one source no single one may block for good: wait in slices instead.
  const int wait = timeout_ms < 0 && sources_.size() > 1 ? 10 : timeout_ms;
  sources_.front()->Pump(queue_, wait);
  for (std::size_t i = 1; i < sources_.size(); ++i) sources_[i]->Pump(queue_, 0);
}

}  // namespace keyboard
