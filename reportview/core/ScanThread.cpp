#include "reportview/core/ScanThread.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "platform/Host.h"

namespace quillet {

namespace {

// The object whose worker this thread is, if it is one.
thread_local const ScanThread* t_worker = nullptr;

// The worker's stack is as large as the calling thread's (within 256 KB and 64 MB): the walks are
// iterative and need no more room than the thread that asked for the scan had, and a host that
// runs its scans on a thread with a small stack (the deep-tree tests) keeps them to it.
// Windows tells no thread its own stack's size: there the worker gets the size a program's main
// thread is given on Linux.
std::size_t CallerStackSize() {
    std::size_t size = 0;
#ifndef _WIN32
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        if (pthread_attr_getstacksize(&attributes, &size) != 0) {
            size = 0;
        }
        pthread_attr_destroy(&attributes);
    }
#endif
    constexpr std::size_t kMegabyte = 1024 * 1024;
    return size == 0 ? 8 * kMegabyte : std::clamp<std::size_t>(size, kMegabyte / 4, 64 * kMegabyte);
}

void* RunWork(void* work) {
    (*static_cast<std::function<void()>*>(work))();
    return nullptr;
}

// One thread of `stackSize` bytes running `work`, joined by Join.
class Worker {
  public:
    Worker(std::function<void()>& work, std::size_t stackSize) {
        pthread_attr_t attributes;
        int error = pthread_attr_init(&attributes);
        if (error == 0) {
            error = pthread_attr_setstacksize(&attributes, stackSize);
            if (error == 0) {
                error = pthread_create(&m_thread, &attributes, RunWork, &work);
            }
            pthread_attr_destroy(&attributes);
        }
        if (error != 0) {
            throw std::system_error(error, std::generic_category(), "the scan's thread");
        }
    }
    ~Worker() { Join(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    void Join() {
        if (!m_joined) {
            m_joined = true;
            pthread_join(m_thread, nullptr);
        }
    }

  private:
    pthread_t m_thread{};
    bool m_joined = false;
};

}  // namespace

bool ScanThread::OnWorker() const noexcept {
    return t_worker == this;
}

void ScanThread::Run(const std::function<void()>& body, const std::function<void()>& atPause) {
    platform::Host* host = platform::detail::g_installedHost;
    const int interval = host ? std::max(0, host->EventInterval()) : 0;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_parked = false;
        m_quiet = false;
        m_pumping = false;
        m_done = false;
        m_bodyError = nullptr;
        m_hostError = nullptr;
        m_hostErrorPending.store(false);
        // The first safe point (the tables just emptied) already lets the host process its events:
        // the window shows at once that a scan runs.
        m_pauseRequested.store(host != nullptr);
    }
    std::function<void()> work = [this, &body] {
        t_worker = this;
        try {
            body();
        } catch (...) {
            m_bodyError = std::current_exception();
        }
        t_worker = nullptr;
        const std::lock_guard<std::mutex> guard(m_lock);
        m_done = true;
        m_pauseRequested.store(false);
        m_changed.notify_all();
    };
    Worker worker(work, CallerStackSize());
    if (host != nullptr) {
        WaitingLoop(interval, atPause);
    }
    worker.Join();  // the loop ends only once the body has
    m_pauseRequested.store(false);
    if (m_bodyError) {
        std::rethrow_exception(std::exchange(m_bodyError, nullptr));
    }
    if (m_hostError) {
        m_hostErrorPending.store(false);
        std::rethrow_exception(std::exchange(m_hostError, nullptr));
    }
}

void ScanThread::WaitingLoop(int interval, const std::function<void()>& atPause) {
    using Clock = std::chrono::steady_clock;
    const auto pace = std::chrono::milliseconds(interval);
    auto next = Clock::now() + pace;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (!m_pauseRequested.load()) {
            if (m_changed.wait_until(lock, next, [this] { return m_done; })) {
                return;
            }
            m_pauseRequested.store(true);
        }
        // A host that wants its events at every safe point gets them there only.
        const bool quietWill = interval > 0;
        m_changed.wait(lock,
                       [this, quietWill] { return m_done || m_parked || (quietWill && m_quiet); });
        if (!m_parked && !(quietWill && m_quiet)) {
            return;  // the body ended before its next safe point
        }
        // The worker stands still, or works on something the host never looks at: the host's
        // events may look at and change what the scan works on.
        m_pumping = true;
        lock.unlock();
        const auto pumped = Clock::now();
        std::exception_ptr raised;
        try {
            if (atPause) {
                atPause();
            }
            if (platform::Host* host = platform::detail::g_installedHost) {
                host->DoEventsNow();
            }
        } catch (...) {
            raised = std::current_exception();
        }
        next = pumped + pace;
        lock.lock();
        if (raised && !m_hostError) {
            m_hostError = raised;
            m_hostErrorPending.store(true);
        }
        m_pumping = false;
        m_parked = false;
        m_pauseRequested.store(interval == 0);
        ++m_resumes;
        m_changed.notify_all();
    }
}

void ScanThread::Quietly(const std::function<void()>& work) {
    if (t_worker != this) {
        work();
        return;
    }
    // Ends the quiet part however `work` ends, once the host's events are not being processed.
    class QuietPart {
      public:
        explicit QuietPart(ScanThread& thread) : m_thread(thread) {
            const std::lock_guard<std::mutex> guard(m_thread.m_lock);
            m_thread.m_quiet = true;
            m_thread.m_changed.notify_all();
        }
        ~QuietPart() {
            std::unique_lock<std::mutex> lock(m_thread.m_lock);
            m_thread.m_changed.wait(lock, [this] { return !m_thread.m_pumping; });
            m_thread.m_quiet = false;
        }
        QuietPart(const QuietPart&) = delete;
        QuietPart& operator=(const QuietPart&) = delete;

      private:
        ScanThread& m_thread;
    } quiet(*this);
    work();
}

bool ScanThread::Pause(bool mayThrow) {
    if (t_worker != this) {
        return !m_hostErrorPending.load(std::memory_order_relaxed);
    }
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_pauseRequested.load()) {
        m_parked = true;
        const std::uint64_t resumes = m_resumes;
        m_changed.notify_all();
        m_changed.wait(lock, [this, resumes] { return m_resumes != resumes; });
    }
    if (!m_hostError) {
        return true;
    }
    if (!mayThrow) {
        return false;
    }
    m_hostErrorPending.store(false);
    std::rethrow_exception(std::exchange(m_hostError, nullptr));
}

}  // namespace quillet
