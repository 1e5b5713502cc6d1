// The call trace's file: PC98_TRACE names it; a regular file is written in whole blocks by a
// thread of its own, a pipe or a terminal at every wait and at exit.
#include "host/trace.h"

#include "host/output_file.h"

#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// A regular file has no reader to wait for: the block goes in whole, in as few writes as the
// kernel takes. Returns 0 or the write's errno.
int write_regular(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return w < 0 ? errno : EIO;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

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

} // namespace

// The writer of a regular file: the program formats its lines into one block of a ring while
// this thread writes the blocks handed on before, oldest first. Writing a file (and
// truncating the old one, which may wait for the file system to finish writing its pages
// out) then costs the program almost nothing. The ring is all the memory there is: when the
// writer is behind, the program waits for it to free a block.
struct Trace::Writer {
    static constexpr std::size_t blocks = 16;

    explicit Writer(int file) : fd(file), memory(new char[blocks * block_size])
    {
        // The signals are the program's: this thread takes none of them.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        thread = std::thread([this] { run(); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

    char* block(std::size_t i)
    {
        return memory.get() + i * block_size;
    }

    // The writer's thread: truncates the file, then writes each block handed on until the
    // end is asked for and nothing is left. After a failure, said once, blocks are only
    // given back.
    void run()
    {
        const int truncated = ::ftruncate(fd, 0) == 0 ? 0 : errno;
        std::unique_lock<std::mutex> lock(mutex);
        note_failure(truncated);
        for (;;) {
            work.wait(lock, [this] { return pending > 0 || ending; });
            if (pending == 0) {
                return;
            }
            const std::size_t i = first;
            const bool failed = error != 0;
            lock.unlock();
            const int err = failed ? 0 : write_regular(fd, block(i), sizes[i]);
            lock.lock();
            note_failure(err);
            first = (first + 1) % blocks;
            --pending;
            freed.notify_one();
        }
    }

    void note_failure(int err)
    {
        if (err != 0 && error == 0) {
            error = err;
            say_write_failed(err);
        }
    }

    // Hands on the program's block with `n` bytes in it and returns the next one to fill,
    // once it is free; null when the writer has failed.
    char* hand_on(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (n > 0 && error == 0) {
            sizes[current] = n;
            ++pending;
            work.notify_one();
            current = (current + 1) % blocks;
            freed.wait(lock, [this] { return pending < blocks || error != 0; });
        }
        return error != 0 ? nullptr : block(current);
    }

    // Waits until every block handed on is written, and for the thread's end.
    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ending = true;
            work.notify_one();
        }
        thread.join();
    }

    const int fd;
    const std::unique_ptr<char[]> memory;
    std::size_t current = 0; // the block the program fills: the one after those pending

    std::mutex mutex;
    std::condition_variable work;  // a block handed on, or the end asked for
    std::condition_variable freed; // a block written
    std::array<std::size_t, blocks> sizes{};
    std::size_t first = 0;   // the oldest block handed on and not yet written
    std::size_t pending = 0; // how many are
    bool ending = false;
    int error = 0; // the first failure, said already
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
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = "edamaru: PC98_TRACE: cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    // Our own open file: on a FIFO, writes then wait for the reader in `poll`, where the
    // signals are seen too (a regular file is not affected).
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    struct stat st;
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        writer_ = new Writer(fd_);
        start_block(writer_->block(0));
    } else {
        own_.reset(new char[block_size]);
        start_block(own_.get());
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
        start_block(writer_->hand_on(used()));
        if (buf_ == nullptr) {
            turn_off();
        }
        return;
    }
    if (fd_ >= 0 && used() > 0) {
        // A pipe or a terminal is written as the other outputs are, waiting for its reader
        // with the signals in view, PIPE_BUF bytes at a time.
        const int err = write_all(fd_, buf_, used(),
                                  closing_ ? Patience::bounded : Patience::through_signals);
        if (err != 0) {
            say_write_failed(err);
            turn_off();
            return;
        }
    }
    pos_ = buf_;
}

void Trace::close()
{
    closing_ = true;
    flush();
    turn_off();
}

} // namespace host
