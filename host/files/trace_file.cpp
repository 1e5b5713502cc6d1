// The call trace's file: PC98_TRACE names it; a regular file is written in whole blocks by a
// thread of its own (by the program on one core), a pipe or a terminal at every wait and at exit.
#include "host/files/trace.h"

#include "host/files/file_identity.h"
#include "host/files/patient_write.h"
#include "host/text/shown.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

void say_write_failed(int err)
{
    if (err == ETIMEDOUT) {
        std::fprintf(stderr,
                     "edamaru: PC98_TRACE: write failed: its reader took "
                     "nothing for %d seconds; trace stopped\n",
                     stall_ms / 1000);
    } else {
        std::fprintf(stderr, "edamaru: PC98_TRACE: write failed: %s; trace stopped\n",
                     std::strerror(err));
    }
}

// True when this thread may run on one processor only (its affinity, or the machine): a
// second thread would run by turns with it.
bool one_core()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1) {
        return true;
    }
    return ::sysconf(_SC_NPROCESSORS_ONLN) == 1;
}

// Waits a little without sleeping.
void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

// The writer of a regular file: the program formats its lines into one block of a ring while
// a thread of its own truncates the old file and writes the blocks handed on, oldest first.
// The jobs (the truncation, then each block) are done one at a time and in order, so the file
// only ever grows by whole blocks. The ring is all the memory there is: when it is full and
// the thread is not at a job (not started yet, or slow to wake), the program does the oldest
// job itself, and at the end it does what is left.
//
// Measured choices: the thread sleeps as soon as it has nothing to do (one that looks for work
// without sleeping slows the program down on a virtual machine), and it is woken when half
// the ring waits or at a wait of the program, whose lines should be in the file promptly. With
// one core there is no thread: it would run by turns with the program and only add switches.
struct Trace::Writer {
    static constexpr std::size_t blocks = 8;
    static constexpr std::size_t wake_at = blocks / 2;

    // `first_block`: the block the program fills first. `spare`: another descriptor of the
    // same file, or -1 (see `truncate`).
    Writer(int file, int spare, char* first_block)
        : fd(file), spare_fd(spare), memory(new (page) char[(blocks - 1) * block_size])
    {
        block[0] = first_block;
        for (std::size_t i = 1; i < blocks; ++i) {
            block[i] = memory.get() + (i - 1) * block_size;
        }
        if (one_core()) {
            // A thread would only take turns with the drawing on the one core: the program
            // writes each block itself, in the first block of the ring, which stays in the
            // cache.
            alone = true;
            return;
        }
        // The signals are the program's: this thread takes none of them.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        try {
            thread = std::thread([this] { run(); });
            pthread_setname_np(thread.native_handle(), "edamaru-trace");
        } catch (const std::system_error&) {
            alone = true; // no thread to be had: the program does every job at once
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

    // The thread: does the jobs as they come until the end is asked for and none is left.
    void run()
    {
        // The ring's pages are made here rather than at the program's first write to each:
        // their contents are not touched, so the program may be writing there already.
        ::madvise(memory.get(), (blocks - 1) * block_size, MADV_POPULATE_WRITE);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (do_a_job(lock)) {
                continue;
            }
            if (ending) {
                return;
            }
            writer_sleeps = true;
            work.wait(lock, [this] { return has_work() || ending; });
            writer_sleeps = false;
        }
    }

    // A job to do now: the truncation, or the oldest block, and nobody at one.
    bool has_work() const
    {
        return !busy && (!truncated || pending > 0);
    }

    // Does the next job, if there is one that nobody is doing; `lock` is held on entry and on
    // return, not during the job. False when there was none.
    bool do_a_job(std::unique_lock<std::mutex>& lock)
    {
        if (!has_work()) {
            return false;
        }
        busy = true;
        const bool truncating = !truncated;
        const std::size_t i = first;
        lock.unlock();
        const int err = truncating ? truncate() : write_regular(fd, block[i], sizes[i]);
        lock.lock();
        busy = false;
        if (truncating) {
            truncated = true;
        } else {
            first = (first + 1) % blocks;
            --pending;
        }
        if (err != 0 && error == 0) {
            error = err;
            say_write_failed(err);
        }
        if (error != 0) {
            // Nothing more is written; the blocks are given back.
            first = (first + pending) % blocks;
            pending = 0;
        }
        done.store(done.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        if (program_sleeps) {
            lock.unlock();
            finished.notify_one();
            lock.lock();
        }
        return true;
    }

    // Empties the old file. Truncated to nothing, a file on ext4 is written out to the disk
    // when it is next closed (in case it is being replaced); closing another descriptor of
    // it now, while it is empty, takes that with nothing to write, so that the trace's own
    // close does not wait for its pages to be written (nor the next run's truncation for
    // them), as with a file made new.
    int truncate()
    {
        int err = 0;
        while (::ftruncate(fd, 0) != 0) {
            if (errno != EINTR) {
                err = errno;
                break;
            }
        }
        if (spare_fd >= 0) {
            ::close(spare_fd);
            spare_fd = -1;
        }
        return err;
    }

    // Waits, the lock held, until the job at work ends: a job takes some tens of
    // microseconds, a thread put to sleep may take milliseconds to run again.
    void wait_for_the_job(std::unique_lock<std::mutex>& lock)
    {
        const std::size_t seen = done.load(std::memory_order_relaxed);
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
        while (done.load(std::memory_order_acquire) == seen &&
               std::chrono::steady_clock::now() < until) {
            relax();
        }
        lock.lock();
        program_sleeps = true;
        finished.wait(lock, [this, seen] { return done.load(std::memory_order_relaxed) != seen; });
        program_sleeps = false;
    }

    // Hands on the program's block with `n` bytes in it and returns the next one to fill,
    // once it is free; null when writing has failed. `now`: the lines should go out now (the
    // program is about to wait), not when it suits.
    char* hand_on(std::size_t n, bool now)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (n > 0 && error == 0) {
            sizes[current] = n;
            ++pending;
            current = (current + 1) % blocks;
        }
        wake_writer(lock, now);
        while ((pending == blocks || (alone && (pending > 0 || !truncated))) && error == 0) {
            if (!do_a_job(lock)) {
                wait_for_the_job(lock);
            }
        }
        if (pending == 0 && !busy) {
            // The ring is empty: the next block is the first again, the one in the cache.
            first = current = 0;
        }
        // The thread woken above may have found the program at the oldest job and gone back
        // to sleep: it is woken again for the blocks still waiting.
        wake_writer(lock, now);
        return error != 0 ? nullptr : block[current];
    }

    // Wakes the sleeping thread when there is a job for it and it is wanted now: the program
    // is about to wait (`now`), or half the ring waits. `lock` is held on entry and return.
    void wake_writer(std::unique_lock<std::mutex>& lock, bool now)
    {
        if (writer_sleeps && has_work() && (now || pending >= wake_at)) {
            lock.unlock();
            work.notify_one();
            lock.lock();
        }
    }

    // Writes out everything handed on (doing what the thread has not started) and ends the
    // thread.
    void finish()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!truncated || pending > 0 || busy) {
            if (!do_a_job(lock)) {
                wait_for_the_job(lock);
            }
        }
        ending = true;
        lock.unlock();
        work.notify_one();
        if (thread.joinable()) {
            thread.join();
        }
    }

    const int fd;
    int spare_fd;
    static constexpr std::align_val_t page{4096};
    struct Free {
        void operator()(char* p) const
        {
            ::operator delete[](p, page);
        }
    };
    const std::unique_ptr<char[], Free> memory;
    std::array<char*, blocks> block{};
    std::size_t current = 0; // the block the program fills: the one after those pending

    std::mutex mutex;
    std::condition_variable work;     // for the thread: a job, or the end
    std::condition_variable finished; // for the program: a job done
    std::array<std::size_t, blocks> sizes{};
    std::size_t first = 0;   // the oldest block handed on and not yet written
    std::size_t pending = 0; // blocks handed on and not yet written
    // Jobs done so far: changed under the lock, also read without it while waiting.
    std::atomic<std::size_t> done{0};
    bool truncated = false;
    bool busy = false; // a job is being done, by the thread or by the program
    bool writer_sleeps = false;
    bool program_sleeps = false;
    bool ending = false;
    bool alone = false; // no thread
    int error = 0;      // the first failure, said already
    std::thread thread;
};

Trace::~Trace()
{
    close();
}

bool Trace::open(const std::string& path, std::string& error)
{
    fail_writes_past_size_limit();
    // Not truncated here: a regular file's writer does it, and a device or a pipe has nothing
    // to truncate. A file that cannot be opened for writing is still told at once.
    // Its links followed only where they may be trusted (host/files/file_identity.h); a
    // link put at a name that was none is not followed.
    Resolved resolved;
    const bool followed = resolve(path, resolved);
    const int nofollow = resolved.through_link ? 0 : O_NOFOLLOW;
    fd_ = followed ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | nofollow, 0644) : -1;
    if (fd_ < 0) {
        error = "edamaru: PC98_TRACE: cannot write '" + shown(path) +
                "': " + (resolved.untrusted ? untrusted_link : std::strerror(errno));
        return false;
    }
    // Our own open file: on a FIFO, writes then wait for the reader in `poll`, where the
    // signals are seen too (a regular file is not affected).
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    own_.reset(new char[block_size]);
    start_block(own_.get());
    struct stat st;
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        // The same file once more, for the writer's truncation; none if the name now leads
        // elsewhere (never waiting for a FIFO put there meanwhile, never a terminal taken).
        int spare = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | nofollow);
        struct stat again;
        if (spare >= 0 && (::fstat(spare, &again) != 0 || again.st_dev != st.st_dev ||
                           again.st_ino != st.st_ino)) {
            ::close(spare);
            spare = -1;
        }
        writer_ = new Writer(fd_, spare, own_.get());
    }
    return true;
}

void Trace::turn_off()
{
    if (writer_ != nullptr) {
        writer_->finish();
        delete writer_;
        writer_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    own_.reset();
    start_block(nullptr);
}

void Trace::flush()
{
    if (writer_ != nullptr) {
        start_block(writer_->hand_on(used(), true));
        if (buf_ == nullptr) {
            turn_off();
        }
        return;
    }
    if (fd_ >= 0 && used() > 0) {
        // A pipe or a terminal is written as the other outputs are, waiting for its reader
        // with the signals in view, PIPE_BUF bytes at a time.
        const int err =
            write_all(fd_, buf_, used(), closing_ ? Patience::bounded : Patience::through_signals);
        if (err != 0) {
            say_write_failed(err);
            turn_off();
            return;
        }
    }
    pos_ = buf_;
}

void Trace::next_block()
{
    if (writer_ == nullptr) {
        flush();
        return;
    }
    start_block(writer_->hand_on(used(), false));
    if (buf_ == nullptr) {
        turn_off();
    }
}

void Trace::close()
{
    closing_ = true;
    flush();
    turn_off();
}

} // namespace host
