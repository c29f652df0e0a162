#pragma once
// A console view that reports every time the console shows the screen: once before each key
// code is read, so a test sees each screen the user saw.

#include <functional>
#include <utility>

#include "platform/Console.h"

class FrameWatcher final : public console::ConsoleView {
 public:
  explicit FrameWatcher(std::function<void(int frame)> on_frame) : on_frame_(std::move(on_frame)) {
    console::AttachView(this);
  }
  ~FrameWatcher() override { console::AttachView(nullptr); }
  FrameWatcher(const FrameWatcher&) = delete;
  FrameWatcher& operator=(const FrameWatcher&) = delete;
  void Present(const console::TextScreen&) override { on_frame_(++frames_); }

 private:
  std::function<void(int)> on_frame_;
  int frames_ = 0;
};
