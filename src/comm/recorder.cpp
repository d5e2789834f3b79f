/*
 * Runs the online recorder: TRecorder lives on the main thread and owns a worker, TRecorderThread,
 * that connects, waits for the earliest of its interval timers and starts sampling or clock
 * protocols through the bound hooks. The worker reports back only by posting WM_RECORDER_*
 * messages to the recorder's window, which Dispatch handles on the main thread. While a child
 * protocol runs, the worker blocks until ChildSucceeded or ChildFailed stores a result and wakes
 * it. Start builds the tasks and the worker. Stop or the worker's finish message leads to
 * Finished, which saves, detaches the connection and clears the tasks.
 */
#include "comm/recorder.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/app_globals.h"
#include "base/archive_hooks.h"
#include "base/dt_stamp.h"
#include "base/ini_file.h"
#include "base/msg_handler.h"
#include "base/res_string.h"
#include "comm/comm_gui_hooks.h"
#include "comm/connection.h"
#include "comm/dev_handl_coll.h"
#include "datastore/dt_navigator.h"
#include "devices/db_shell.h"
#include "devices/tavra2g_device.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/format.h"

namespace qv {

TRecorder* Recorder = nullptr;

namespace {

// INI section read by the constructor and written by the destructor.
constexpr char kSection[] = "Recorder";
// Seconds above this would overflow the milliseconds of a timer.
constexpr uint32_t kMaxSeconds = 4294967;
// Bounds for the save interval, applied in the worker's constructor: a MinSaveInt of 30 s gives
// 30000 ms, which is raised to 60000.
constexpr uint32_t kMinSaveMs = 60000;
constexpr uint32_t kMaxSaveMs = 86400000;
// Upper bound for the synchronisation interval. A value of 0 is handled apart and means no sync
// timer at all.
constexpr uint32_t kMaxSyncMs = 1728000000;
// Period of the display timer, which drives Animate and the retry of kept samples.
constexpr uint32_t kDisplayMs = 500;

// Example: 120 s gives 120000 ms, while 5000000 s is first cut to 4294967 and gives 4294967000 ms,
// which still fits in 32 bits.
uint32_t SecondsToMs(uint32_t seconds) { return std::min(seconds, kMaxSeconds) * 1000u; }

// True only for a TTavra2GModul whose TavraTyp is 7. Any other device, including null, gives
// false.
bool IsKind7(const TDevice* device) {
  auto* module = dynamic_cast<const TTavra2GModul*>(device);
  return module && module->TavraTyp() == 7;
}

std::string RecBufName(const TDevice* device) { return device->Dir() + kRecBufFile; }

class TSystemRecorderClock : public TRecorderClock {
public:
  uint32_t GetTickCount() const override { return DefaultTickSource().GetTickCount(); }
  TDateTime Now() const override { return DefaultWallClock().Now(); }
  // Real-time wait: returns when ready answers true or the time has passed, with the lock held
  // again.
  void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t ms,
               const std::function<bool()>& ready) const override {
    cv.wait_for(lock, std::chrono::milliseconds(ms), ready);
  }
};

}  // namespace

// A single shared instance, made on first use and kept until program exit, so references to it
// stay valid.
const TRecorderClock& SystemRecorderClock() {
  static const TSystemRecorderClock clock;
  return clock;
}

// The exception is caught inside the main-thread call and rethrown here, on the calling thread.
// This is how errors from the connection or the hooks reach the worker's own try blocks.
void RunOnMainThread(const std::function<void()>& fn) {
  std::exception_ptr error;
  Synchronize([&] {
    try {
      fn();
    } catch (...) {
      error = std::current_exception();
    }
  });
  if (error) std::rethrow_exception(error);
}

// Marshals the report to the main thread, so the worker may call it as well.
void ReportRecorderError(const std::string& text, TMsgKind kind) {
  RunOnMainThread([&] {
    if (MsgHandler)
      MsgHandler->HandleMessage(text, LoadResString("rcd_Recorder"), TMsgDlgType::mtError, mbOK, 0, 0, true, kind);
  });
}

// ---------------------------------------------------------------------------------------------
// The worker thread. It talks to the main thread only by posted messages and by RunOnMainThread
// (connection, protocols); the main thread talks to it by the stop and wake signals.

class TRecorder::TRecorderThread {
public:
  // The save interval is always clamped to 60000..86400000 ms. A sync timer exists only for a
  // nonzero sync_ms, so Timer() can return null for its slot.
  TRecorderThread(TRecorder& recorder, HWND wnd, uint32_t save_ms, uint32_t sync_ms)
      : rec_(recorder),
        wnd_(wnd),
        save_(std::clamp(save_ms, kMinSaveMs, kMaxSaveMs), recorder.Clock(), recorder.Clock()),
        display_(kDisplayMs, recorder.Clock(), recorder.Clock()) {
    if (sync_ms > 0)
      sync_ = std::make_unique<TTimer2>(std::min(sync_ms, kMaxSyncMs), recorder.Clock(), recorder.Clock());
  }
  // Joining here keeps a still-joinable std::thread from being destroyed, which would call
  // std::terminate.
  ~TRecorderThread() { Join(); }

  void Resume() {
    thread_ = std::thread([this] { Execute(); });
  }
  // terminated_ is set before the stop signal, so the loop sees the request even after a wait has
  // already consumed stop_.
  void Terminate() {
    terminated_ = true;
    Signal(stop_);
  }
  void Wake() { Signal(wake_); }
  bool Done() const { return done_; }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  bool HasSyncTimer() const { return sync_ != nullptr; }
  uint32_t SaveInterval() const { return save_.Interval(); }

  // 0 idle, 1 waiting, 2 sample running, 3 synchronisation running.
  std::atomic<uint8_t> ThreadState{0};
  // 0 none, 1 success, 2 failure of the running child protocol.
  std::atomic<uint8_t> ChildResult{0};

private:
  enum class TWait { Stop, Wake, TimeOut };

  // The flag is set under the mutex, so a waiter that is checking its predicate cannot miss it.
  void Signal(bool& flag) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      flag = true;
    }
    signalled_.notify_all();
  }
  // Both signals reset themselves when a wait takes them. ms < 0 waits without time-out.
  TWait WaitFor(int64_t ms, bool wake_too) {
    // Stop wins when both flags are set. With wake_too false, a wake stays pending and is taken by
    // the next child wait.
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [&] { return stop_ || (wake_too && wake_); };
    if (ms < 0)
      signalled_.wait(lock, ready);
    else
      rec_.Clock().WaitFor(signalled_, lock, ms, ready);
    if (stop_) {
      stop_ = false;
      return TWait::Stop;
    }
    if (wake_too && wake_) {
      wake_ = false;
      return TWait::Wake;
    }
    return TWait::TimeOut;
  }

  // The worker's posts carry LParam 0. The display retry posts directly with LParam 1.
  void Post(uint32_t msg, uintptr_t wparam = 0) { PostMessage(wnd_, msg, wparam, 0); }

  void Execute();
  void Loop();
  void CloseConnection();
  // The timers in their order of preference: save, tasks, synchronisation, display.
  int TimerCount() const { return rec_.TaskCount() + 3; }
  TTimer2* Timer(int index);
  void HandleExpired(int shortest);
  void StartChild(uint8_t state, int task);

  TRecorder& rec_;
  HWND wnd_;
  std::thread thread_;
  std::mutex mutex_;  // guards stop_ and wake_; a leaf lock
  std::condition_variable signalled_;
  bool stop_ = false;
  bool wake_ = false;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> done_{false};
  // The worker's own from here on.
  TTimer2 save_;
  std::unique_ptr<TTimer2> sync_;
  TTimer2 display_;
  bool first_sample_ = true;
  bool stop_seen_ = false;
  int child_task_ = 0;
};

// Runs on the worker thread. Any std::exception ends the recording and its text travels in
// WM_RECORDER_FINISHED; done_ is set only after that post.
void TRecorder::TRecorderThread::Execute() {
  std::string error;
  bool connected = false;
  try {
    ThreadState = 0;
    first_sample_ = true;
    // The 500 ms pause lets a Stop that comes right after Start cancel the recording before the
    // port is touched.
    if (WaitFor(500, false) == TWait::TimeOut && !terminated_) {
      // The port is opened and closed on the main thread, which owns its menu item and cursor.
      RunOnMainThread([&] {
        if (!Connection || !Connection->Port()) return;
        connected = Connection->InProcess() || Connection->Connect();
      });
    }
    if (connected) {
      // All timers restart at connect time, so the first intervals count from the moment the line
      // is up.
      save_.Restart();
      if (sync_) sync_->Restart();
      display_.Restart();
      for (auto& task : rec_.tasks_) task->Timer.Restart();
      if (rec_.RecInitProtocols) RunOnMainThread(rec_.RecInitProtocols);
      ThreadState = 1;
      Loop();
      CloseConnection();
      if (rec_.RecDone) RunOnMainThread(rec_.RecDone);
    }
  } catch (const std::exception& e) {
    error = e.what();
    try {
      if (connected) CloseConnection();
    } catch (const std::exception&) {
      // The error that ended the recording is the one to report.
    }
  }
  // Ownership of the text passes to the window's handler. If the post fails, nobody would free it,
  // so it is deleted here.
  auto* text = error.empty() ? nullptr : new std::string(error);
  if (!PostMessage(wnd_, WM_RECORDER_FINISHED, 0, reinterpret_cast<intptr_t>(text))) delete text;
  done_ = true;
}

void TRecorder::TRecorderThread::CloseConnection() {
  RunOnMainThread([] {
    if (Connection) Connection->DisConnect();
  });
}

// With two tasks the indexes are 0 save, 1 and 2 the tasks, 3 sync (null without a sync timer) and
// 4 display. TimerCount is 5.
TTimer2* TRecorder::TRecorderThread::Timer(int index) {
  if (index == 0) return &save_;
  if (index <= rec_.TaskCount()) return &rec_.tasks_[static_cast<size_t>(index - 1)]->Timer;
  if (index == rec_.TaskCount() + 1) return sync_.get();
  return &display_;
}

// State 1 waits for timers, and states 2 and 3 wait for a child protocol's result. The loop leaves
// only from state 1, so a Stop during a child protocol takes effect after that protocol ends.
void TRecorder::TRecorderThread::Loop() {
  for (;;) {
    const uint8_t state = ThreadState;
    if (state == 1) {
      if (terminated_ || stop_seen_) return;
      int shortest = -1;
      uint32_t remaining = 0;
      for (int i = 0; i < TimerCount(); ++i) {
        TTimer2* t = Timer(i);
        if (!t) continue;
        const uint32_t r = t->Remaining();
        // The comparison is strict, so on equal remaining times the lower index, which is the
        // preferred timer, wins.
        if (shortest < 0 || r < remaining) shortest = i, remaining = r;
      }
      // A timer already due is handled at once, without waiting.
      if (remaining > 0) {
        const TWait w = WaitFor(remaining, false);
        if (w == TWait::Stop) {
          stop_seen_ = true;
          continue;
        }
        // Wake is not accepted in this wait, so only Stop or a time-out can come back.
        if (w != TWait::TimeOut) throw Exception("TRecorderThread.Execute: invalid WaitResult");
      }
      HandleExpired(shortest);
    } else if (state == 2 || state == 3) {
      if (terminated_) stop_seen_ = true;
      // ChildResult is read before waiting. A result stored after this read also sets wake_, so
      // the wait below returns at once instead of losing the result.
      const uint8_t result = ChildResult;
      if (result == 1) {
        if (state == 2) {
          first_sample_ = false;
          if (rec_.RecInsertSample) rec_.RecInsertSample(child_task_);
          Post(WM_RECORDER_SAMPLE, static_cast<uintptr_t>(child_task_));
        }
        ThreadState = 1;
      } else if (result == 2) {
        // The message depends on the state. A failed sync gives SYNC_FAILED; otherwise a failure
        // before any success gives FIRST_FAILED, and later failures give SAMPLE_FAILED. WParam 1
        // marks a kind-7 device.
        Post(state == 3      ? WM_RECORDER_SYNC_FAILED
             : first_sample_ ? WM_RECORDER_FIRST_FAILED
                             : WM_RECORDER_SAMPLE_FAILED,
             IsKind7(rec_.RecDevice) ? 1 : 0);
        ThreadState = 1;
      } else {
        // A child protocol ends through its own time-outs, on the main thread.
        if (WaitFor(-1, true) == TWait::Stop) stop_seen_ = true;
      }
    } else {
      // ThreadState holds only 1, 2 or 3 once Loop runs.
      throw Exception("TRecorderThread.Execute: invalid ThreadState");
    }
  }
}

// ChildResult is reset before ThreadState changes, so an old result cannot end the new protocol.
// The hook itself is called on the worker thread.
void TRecorder::TRecorderThread::StartChild(uint8_t state, int task) {
  ChildResult = 0;
  child_task_ = task;
  ThreadState = state;
  try {
    if (state == 2 && rec_.RecProcessSample) rec_.RecProcessSample(task);
    if (state == 3 && rec_.RecSyncClock) rec_.RecSyncClock();
  } catch (const std::exception& e) {
    // A protocol that cannot start (the port went away) is a failed sample; the next timer tries
    // again.
    ReportRecorderError(e.what(), mkDiagnoseOnly);
    ChildResult = 2;
  }
}

// If the chosen timer is not expired after all, the first expired timer in preference order is
// taken instead. If none is expired, control returns and Loop computes the waits again.
void TRecorder::TRecorderThread::HandleExpired(int shortest) {
  int index = shortest;
  if (index < 0 || !Timer(index) || !Timer(index)->Expired()) {
    index = -1;
    for (int i = 0; i < TimerCount() && index < 0; ++i)
      if (Timer(i) && Timer(i)->Expired()) index = i;
    if (index < 0) return;
  }
  Timer(index)->CatchUp();
  if (index == 0) return Post(WM_RECORDER_SAVE);
  if (index <= rec_.TaskCount()) return StartChild(2, index - 1);
  if (index == rec_.TaskCount() + 1) return StartChild(3, 0);
  // Display: samples kept because a data set was busy are tried again.
  for (int i = 0; i < rec_.TaskCount(); ++i) {
    // Only the first task with kept samples is retried on each display tick. The others wait for
    // later ticks.
    if (rec_.tasks_[static_cast<size_t>(i)]->Buffer.Size() == 0) continue;
    if (rec_.RecInsertSample) rec_.RecInsertSample(i);
    // LParam 1 tells Dispatch that this is a retry, so it neither counts a sample taken nor ends a
    // lost line.
    PostMessage(wnd_, WM_RECORDER_SAMPLE, static_cast<uintptr_t>(i), 1);
    break;
  }
  Post(WM_RECORDER_DISPLAY);
}

// ---------------------------------------------------------------------------------------------

TRecorder::TRecorder(const TRecorderClock& clock) : clock_(&clock) {
  // The window receives the worker's posts on the main thread and routes them to HandleMessage.
  wnd_ = AllocateHWnd([this](TMessage& m) { HandleMessage(m); });
  if (!IniFileName.empty()) {
    TIniFile ini(IniFileName);
    const int32_t save = ini.ReadInteger(kSection, "MinSaveInt", 0);
    // A missing, zero or negative MinSaveInt keeps the default of 120.
    if (save > 0) MinSaveInt = static_cast<uint32_t>(save);
    // A negative SyncInt is read as 0, which means no synchronisation.
    SyncInt = static_cast<uint32_t>(std::max<int32_t>(0, ini.ReadInteger(kSection, "SyncInt", 0)));
    auto_scroll_ = ini.ReadBool(kSection, "AutoScroll", false);
  }
  // Recorder points at the newest instance. The destructor clears it only if it still points here.
  Recorder = this;
}

// The settings are written first, then any recording is stopped, and the window is released last.
// Nothing can throw out of this destructor.
TRecorder::~TRecorder() {
  try {
    if (!IniFileName.empty()) {
      TIniFile ini(IniFileName);
      ini.Update([&] {
        // Values are capped at INT32_MAX, because the INI file stores signed 32-bit integers.
        ini.WriteInteger(kSection, "MinSaveInt", static_cast<int32_t>(std::min<uint32_t>(MinSaveInt, INT32_MAX)));
        ini.WriteInteger(kSection, "SyncInt", static_cast<int32_t>(std::min<uint32_t>(SyncInt, INT32_MAX)));
        ini.WriteBool(kSection, "AutoScroll", auto_scroll_);
      });
    }
  } catch (const std::exception& e) {
    if (MsgHandler)
      MsgHandler->HandleMessage(e.what(), "TRecorder.Destroy", TMsgDlgType::mtError, mbOK, 0, 0, true, mkError);
  }
  try {
    Stop();
  } catch (const std::exception&) {
    // The program is ending; the stop's own messages have been reported.
  }
  // Messages still queued, such as a FINISHED whose error text this side owns, are handled before
  // the window goes away.
  ProcessPostedMessages();
  // The line-lost callback captures this and must not outlive the recorder.
  if (Connection) Connection->OnLineLost = nullptr;
  DeallocateHWnd(wnd_);
  ClearTasks();
  if (DevHandlColl && DevHandlColl->BoundRecorder() == this) DevHandlColl->BindRecorder(nullptr);
  if (Recorder == this) Recorder = nullptr;
}

void TRecorder::UnbindHooks() {
  // Each hook is reset to empty, so the recorder's null checks skip it from now on.
  RecPrepareTasks = RecInitProtocols = RecInsertStartRec = RecOnSaveData = RecReserved = RecSyncClock = RecDone =
      RecDetachData = nullptr;
  RecProcessSample = RecInsertSample = nullptr;
  RecGetLastTime = nullptr;
}

// ---- tasks ----

void TRecorder::AddTask(TDevice* device, uint32_t interval_ms) {
  // Tasks can change only while stopped, because the worker indexes tasks_ without a lock.
  if (running_) throw Exception("TRecorder.AddTask: not permitted while running");
  // A null device or a zero interval is ignored without error.
  if (!device || interval_ms == 0) return;
  auto task = std::make_unique<TRecTask>(device, interval_ms, *clock_);
  const std::string file = RecBufName(device);
  if (std::filesystem::exists(file)) {
    // A file that cannot be read is reported; it does not keep the recording from starting.
    // The file stays until its samples are stored or mirrored again: a crash before the first
    // sample must not lose them.
    try {
      const std::string bytes = ReadFileBytes(file);
      task->Buffer.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
      // This flag lets DeleteTask remove the loaded file once the buffer has been emptied.
      task->BufferFileWritten = true;
    } catch (const std::exception& e) {
      ReportRecorderError(e.what());
    }
  }
  tasks_.push_back(std::move(task));
}

void TRecorder::DeleteTask(int index) {
  if (running_) throw Exception("TRecorder.DeleteTask: not permitted while running");
  if (index < 0 || index >= TaskCount()) return;
  // The task is taken out before the file work, so the list shrinks even if writing the file
  // throws.
  std::unique_ptr<TRecTask> task = std::move(tasks_[static_cast<size_t>(index)]);
  tasks_.erase(tasks_.begin() + index);
  const std::string file = RecBufName(task->Device);
  try {
    // A non-empty buffer replaces the file atomically. An empty buffer removes the file only when
    // this task loaded or wrote it.
    if (task->Buffer.Size() > 0)
      WriteFileAtomic(file, task->Buffer.Bytes());
    else if (task->BufferFileWritten)
      std::filesystem::remove(file);
  } catch (const std::exception& e) {
    if (MsgHandler)
      MsgHandler->HandleMessage(e.what(), LoadResString("rcd_Recorder"), TMsgDlgType::mtError, mbOK, 0, 0, true,
                                mkError);
  }
}

// Deletion runs from the last index, so the remaining indexes stay valid and each buffer reaches
// its file.
void TRecorder::ClearTasks() {
  while (TaskCount() > 0) DeleteTask(TaskCount() - 1);
  RecDevice = nullptr;
}

TRecTask* TRecorder::GetTask(int index) const {
  return index >= 0 && index < TaskCount() ? tasks_[static_cast<size_t>(index)].get() : nullptr;
}

// ---- state and controls ----

void TRecorder::SetClock(const TRecorderClock& clock) {
  // The worker and the task timers keep using the clock they were built with.
  if (running_) throw Exception("TRecorder.SetClock: not permitted while running");
  clock_ = &clock;
}

void TRecorder::SetEnabled(bool enabled) {
  if (running_) throw Exception("TRecorder.SetEnabled: no en/disable while running");
  enabled_ = enabled;
  UpdateControls();
}

// Turning the option on while stopped only records it. Start then forces the scrolling on. Turning
// it off clears the setting.
void TRecorder::SetAutoScroll(bool on) {
  if (on) {
    auto_scroll_ = true;
    StartAutoScroll(false);
  } else {
    StopAutoScroll(false);
  }
  UpdateControls();
}

void TRecorder::SetView(std::unique_ptr<TRecorderView> view) {
  view_ = std::move(view);
  UpdateControls();
}

void TRecorder::UpdateControls() {
  if (view_) view_->UpdateControls();
}

void TRecorder::UpdateLanguage() {
  UpdateControls();
  // The running hint is not refreshed while the line is lost, so the line-lost text stays in view.
  if (running_ && view_ && !line_lost_) view_->UpdateRunningHint();
}

// running_ is updated before the view and OnChange are told, so they read the new state.
void TRecorder::SetRunning(bool running) {
  running_ = running;
  UpdateControls();
  if (OnChange) OnChange(this);
  if (view_) view_->ShowRunning(running);
}

void TRecorder::Log(const std::string& key, uint8_t kind) const {
  if (MsgHandler)
    MsgHandler->HandleMessage(LoadResString(key), LoadResString("rcd_Recorder"), TMsgDlgType::mtInformation, mbOK, 0, 0,
                              true, static_cast<TMsgKind>(kind));
}

std::string TRecorder::RecDeviceKennung() const { return RecDevice ? std::to_string(RecDevice->Kennung()) : ""; }

// ---- start and stop ----

void TRecorder::Start() {
  // Nothing happens while already running, while disabled, or when no OnStart is bound.
  if (running_ || !enabled_ || !OnStart) return;
  if (MsgHandler)
    MsgHandler->HandleMessage(LoadResString("rcd_BatteryWarning"), LoadResString("rcd_Recorder"),
                              TMsgDlgType::mtInformation, mbOK, 0, mrOk, false, mkQuestion);
  // The task list starts empty. OnStart and RecPrepareTasks are expected to fill it.
  ClearTasks();
  Log("deh_StartRecorder", mkLogOnly);
  bool auto_mode = false;
  try {
    OnStart(this);
    if (RecPrepareTasks) RecPrepareTasks();
    // With no tasks, the recording does not start and no error is raised.
    if (tasks_.empty()) {
      UpdateControls();
      return;
    }
    if (RecInsertStartRec) RecInsertStartRec();
    if (MsgHandler) {
      MsgHandler->SetModes(MsgHandler->Modes() | AutoModeEnabled);
      auto_mode = true;
    }
    // Not running yet: forced, or the view would not follow the recording from its start.
    if (auto_scroll_) StartAutoScroll(true);
    ProcessPostedMessages();
    // Reset before the worker runs: the alarm list and the mail time are then the worker's.
    LastAlarmMailTime = 0;
    ClearAlarmStates();
    if (AlarmChannels) AlarmChannels->Clear();
    sample_done_ = save_due_ = false;
    // Synchronisation follows the first task's device: a kind-7 device never gets a sync timer.
    const bool sync = SyncInt > 0 && !IsKind7(tasks_.front()->Device);
    // Example: MinSaveInt 120 and SyncInt 5000000 give 120000 ms and 4294967000 ms. The worker
    // then cuts the latter to 1728000000.
    thread_ = std::make_unique<TRecorderThread>(*this, wnd_, SecondsToMs(MinSaveInt), sync ? SecondsToMs(SyncInt) : 0);
    line_lost_ = false;
    // A lost line reaches LineLost only while a recording is set up.
    if (Connection) Connection->OnLineLost = [this](const std::string& text) { return LineLost(text); };
    thread_->Resume();
    SetRunning(true);
  } catch (...) {
    if (Connection) Connection->OnLineLost = nullptr;
    // On failure everything is undone in reverse. The worker is stopped while main-thread messages
    // keep running, because its RunOnMainThread calls need the main thread.
    if (thread_) {
      thread_->Terminate();
      while (!thread_->Done()) WaitAndProcessMessages(10);
      thread_.reset();
    }
    if (auto_mode && MsgHandler) MsgHandler->SetModes(MsgHandler->Modes() & ~AutoModeEnabled);
    ClearTasks();
    UpdateControls();
    StopAutoScroll(true);
    throw;
  }
  // The audit event is logged only after a successful start.
  AddAuditEvent(TDY_AuditEventKind::DeviceRecorderStart, RecDeviceKennung());
}

bool TRecorder::SlotInAlarm(int32_t slot) const {
  // Slot n maps to index n - 1. Out-of-range slots always read as not in alarm.
  return slot >= 1 && slot <= kAlarmSlots && slot_alarm_[static_cast<size_t>(slot - 1)];
}

bool TRecorder::SetSlotInAlarm(int32_t slot, bool on) {
  if (slot < 1 || slot > kAlarmSlots) return false;
  bool& state = slot_alarm_[static_cast<size_t>(slot - 1)];
  // An unchanged state returns false, so a caller acts only when a slot enters or leaves its
  // alarm.
  if (state == on) return false;
  state = on;
  return true;
}

// Stop waits for the worker itself and then calls Finished. stopping_ makes the worker's FINISHED
// message, handled during the wait, only note that it arrived.
void TRecorder::Stop() {
  if (!running_ || !thread_) return;
  stopping_ = true;
  thread_->Terminate();
  // A running child protocol needs the main thread's events to end.
  while (!thread_->Done()) WaitAndProcessMessages(10);
  // The worker has already finished its work; joining releases the thread before Finished.
  thread_->Join();
  AddAuditEvent(TDY_AuditEventKind::DeviceRecorderStopped, RecDeviceKennung());
  if (AlarmChannels) AlarmChannels->Clear();
  ProcessPostedMessages();
  stopping_ = false;
  finish_pending_ = false;
  // Finished is called with stopping_ cleared and running_ still true, so it runs in full.
  Finished();
}

void StopRecording() {
  if (Recorder && Recorder->Running()) Recorder->Stop();
}

bool TRecorder::ConfirmStop() {
  if (!running_) return true;
  // Without a message handler, the answer stays No and a running recording is left running.
  uint16_t answer = mrNo;
  if (MsgHandler)
    answer = MsgHandler->HandleMessage(LoadResString("rcd_ConfStop"), LoadResString("rcd_Recorder"),
                                       TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, mrNo, false, mkQuestion);
  if (answer == mrYes) Stop();
  return !running_;
}

void TRecorder::Finished() {
  // The running_ guard makes a second call a no-op, for example a FINISHED message that arrives
  // after Stop.
  if (!running_) return;
  if (thread_) thread_->Join();
  // A failed save is reported; the recording still ends and the buffers are kept.
  try {
    // Saving happens before ClearTasks, which writes any samples still kept to their buffer files.
    SaveData();
  } catch (const std::exception& e) {
    ReportRecorderError(e.what());
  }
  Log("deh_StopRecorder", mkLogOnly);
  if (MsgHandler) MsgHandler->SetModes(MsgHandler->Modes() & ~AutoModeEnabled);
  if (Connection) Connection->OnLineLost = nullptr;
  // A lost line still shown at the end is cleared from the view with an empty text.
  if (line_lost_) {
    line_lost_ = false;
    if (view_) view_->ShowLineLost("");
  }
  SetRunning(false);
  ClearTasks();
  // The stop is forced, so the user's auto-scroll setting survives for the next recording.
  StopAutoScroll(true);
  thread_.reset();
}

bool TRecorder::LineLost(const std::string& text) {
  // Returns true while recording even when the line was already lost, so the user is told only
  // once.
  if (!running_) return false;
  if (line_lost_) return true;
  line_lost_ = true;
  const std::string shown = Format(LoadResString("rcd_LineLostF"), text);
  if (view_) view_->ShowLineLost(shown);
  // Logged only while recording (automatic mode); the status bar keeps it in view.
  if (MsgHandler)
    MsgHandler->HandleMessage(shown, LoadResString("rcd_Recorder"), TMsgDlgType::mtError, mbOK, 0, 0, true, mkError);
  return true;
}

void TRecorder::LineBack() {
  // Reached only from a fresh sample (LParam 0), so retries of kept samples never end a lost line.
  if (!line_lost_) return;
  line_lost_ = false;
  if (view_) view_->ShowLineBack();
  Log("rcd_LineBack", mkLogOnly);
}

// The result is stored before Wake, so the worker finds it when its wait returns.
void TRecorder::ChildSucceeded(TComProtocol*) {
  if (!running_ || !thread_) return;
  thread_->ChildResult = 1;
  thread_->Wake();
}

void TRecorder::ChildFailed(TComProtocol*) {
  if (!running_ || !thread_) return;
  thread_->ChildResult = 2;
  thread_->Wake();
}

// ---- messages of the worker ----

void TRecorder::SaveData() {
  // Both handshake flags are cleared, so the next save again needs a save tick and a sample.
  sample_done_ = save_due_ = false;
  if (RecOnSaveData) RecOnSaveData();
}

void TRecorder::HandleMessage(TMessage& m) {
  // An error here must not leave the main loop: it is reported and the recording goes on.
  try {
    Dispatch(m);
  } catch (const std::exception& e) {
    ReportRecorderError(e.what());
  }
}

void TRecorder::Dispatch(TMessage& m) {
  const std::string source = LoadResString("rcd_Recorder");
  switch (m.Msg) {
    case WM_RECORDER_FINISHED: {
      // The unique_ptr takes over the worker's string and frees it on every path.
      std::unique_ptr<std::string> error(reinterpret_cast<std::string*>(m.LParam));
      // During Stop, Finished is left to Stop itself, and the error is still reported here.
      if (stopping_) {
        finish_pending_ = true;
      } else {
        Finished();
      }
      if (error && MsgHandler)
        MsgHandler->HandleMessage(*error, source, TMsgDlgType::mtError, mbOK, 0, mrOk, true, mkError);
      return;
    }
    // Data is saved only after both a save tick and a sample. Example: SAVE arrives first and sets
    // save_due_; the next SAMPLE then calls SaveData, which clears both flags.
    case WM_RECORDER_SAMPLE:
      if (m.LParam == 0) {
        ++samples_taken_;
        LineBack();
      }
      if (save_due_)
        SaveData();
      else
        sample_done_ = true;
      // Retried kept samples move the view forward as well.
      FollowNewest(static_cast<int32_t>(m.WParam));
      return;
    case WM_RECORDER_SAVE:
      if (sample_done_)
        SaveData();
      else
        save_due_ = true;
      return;
    case WM_RECORDER_SYNC_FAILED:
    case WM_RECORDER_SAMPLE_FAILED:
    case WM_RECORDER_FIRST_FAILED: {
      // A kind-7 logger has no display of its own: the failure is heard.
      if (m.WParam) WarningBeep();
      // A failed sync is only a warning and does not count as a failed sample.
      if (m.Msg == WM_RECORDER_SYNC_FAILED) {
        if (MsgHandler)
          MsgHandler->HandleMessage(LoadResString("rcd_SyncAborted"), source, TMsgDlgType::mtWarning, mbOK, 0, mrOk,
                                    true, mkWarning);
        return;
      }
      // Only the first failure is shown to the user, as an alert. Later failures are for diagnosis
      // only.
      ++samples_failed_;
      const bool first = m.Msg == WM_RECORDER_FIRST_FAILED;
      if (MsgHandler)
        MsgHandler->HandleMessage(LoadResString("rcd_SampleAborted"), source, TMsgDlgType::mtError, mbOK, 0, mrOk,
                                  first, first ? mkAlert : mkDiagnoseOnly);
      return;
    }
    case WM_RECORDER_DISPLAY:
      // A display tick that arrives after the recording has ended is ignored.
      if (view_ && running_) view_->Animate();
      return;
    default: return;
  }
}

// Brings the navigator's time window forward to the task's newest sample, but only with
// auto-scroll set and a valid stamp.
void TRecorder::FollowNewest(int32_t task) {
  if (!RecGetLastTime) return;
  TDtStamp stamp = NoDtStamp;
  RecGetLastTime(task, stamp);
  auto* nav = dynamic_cast<TDtNavigator*>(DtNavigator);
  if (!auto_scroll_ || stamp.Date == NoDayNo || stamp.Time < 0 || !nav) return;
  if (nav->Dt1Start.Date != NoDayNo && nav->Dt1Stop.Date != NoDayNo && nav->Dt1Start.Time >= 0 &&
      nav->Dt1Stop.Time >= 0) {
    TDtStamp start = nav->Dt1Start, stop = nav->Dt1Stop;
    // A window more than its own span behind the sample would take countless small steps: it
    // goes straight to the sample's window, as the newest-data command does.
    const double span = DtStampDiffSecs(start, stop) + 1;
    // Example: a window from 10:00:00 to 10:59:59 has a span of 3600 s. A sample at 12:30 lies
    // 5401 s past the stop and jumps straight to its window. A sample at 11:10 lies 611 s past it
    // and is reached by stepping.
    if (DtStampDiffSecs(stop, stamp) > span) {
      uint8_t level = nav->ZoomLevel;
      // The jump keeps the navigator's current zoom level.
      LevelInterval(stamp, level, start, stop);
      nav->SetDt1Zoom(start, stop, level);
    } else if (DtStampLater(stamp, stop)) {
      // A window's span holds a few dozen of its small steps at most; bounded for the calendar's end.
      for (int guard = 0; guard < 1000 && DtStampLater(stamp, stop); ++guard)
        StepInterval(1, nav->ZoomLevel, start, stop);
      // Stepping can lengthen a window, so it is capped at one year before it is applied.
      LimitToOneYear(start, stop);
      nav->SetDt1(start, stop);
    }
  }
  // The day view only moves forward, and only when it has a day set.
  if (nav->Dt2Start.Date != NoDayNo && nav->Dt2Start.Date < stamp.Date) nav->SetDay(stamp.Date);
}

void TRecorder::StartAutoScroll(bool forced) {
  // Unless forced, activation waits for a running recording. SetAutoScroll relies on this.
  if (!forced && !running_) return;
  try {
    auto_scroll_on_ = true;
    AutoScrollActive = true;
    if (DtNavigator) DtNavigator->UpdateControls();
    if (DbShell) {
      DbShell->SetEnabled(false);
      if (RecDevice) DbShell->SelectDevice(RecDevice);
    }
    if (DtNavigator) DtNavigator->GotoNewest();
  } catch (...) {
    StopAutoScroll(true);
  }
}

// Only an unforced call clears the user's setting. A forced call just ends the active state and
// re-enables the database shell.
void TRecorder::StopAutoScroll(bool forced) {
  if (!forced) auto_scroll_ = false;
  if (!auto_scroll_on_) return;
  auto_scroll_on_ = false;
  AutoScrollActive = false;
  if (DtNavigator) DtNavigator->UpdateControls();
  if (DbShell) DbShell->SetEnabled(true);
}

}  // namespace qv
