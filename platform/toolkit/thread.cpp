#include "thread.h"

namespace toolkit {

TThread::TThread(bool CreateSuspended, UiQueue& Ui) : ui_(Ui) {
  if (!CreateSuspended) Start();
}

TThread::~TThread() {
  Terminate();
  WaitFor();
}

void TThread::Start() {
  if (thread_.joinable() || finished_) return;
  thread_ = std::thread([this] { Run(); });
}

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    fatalException_ = std::current_exception();
  }
  finished_ = true;
  ui_.Wake();
}

void TThread::WaitFor() {
  if (!thread_.joinable()) return;
  if (ui_.IsUiThread()) ui_.ServeUntil([this] { return finished_.load(); });
  thread_.join();
}

}  // namespace toolkit
