// What can stand where the program expects a plain file, and the guards that
// keep a test meeting one of them from hanging or taking the machine's memory.
// A test program includes this header from one file only: it replaces the
// program's operator new.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

enum class Hostile {
    Fifo, // nobody ever writes to it
    Socket,
    LinkToZero,   // endless zeros
    LinkToRandom, // endless noise
    Sparse,       // huge, yet takes no disk
    Folder,
    Unreadable, // a plain file this process may not open
};

inline void CreateEmptyFile(const std::filesystem::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fclose(file);
}

// Puts the thing at path; size is the sparse file's. A socket is left bound
// to a closed descriptor: nothing listens on it.
inline void PlaceHostile(Hostile what, const std::filesystem::path& path, std::uintmax_t size = 0)
{
    switch (what) {
    case Hostile::Fifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        break;
    case Hostile::Socket: {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.string().size(), sizeof address.sun_path);
        path.string().copy(address.sun_path, sizeof address.sun_path - 1);
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socket, 0);
        const int bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::close(socket);
        ASSERT_EQ(bound, 0);
        break;
    }
    case Hostile::LinkToZero:
        std::filesystem::create_symlink("/dev/zero", path);
        break;
    case Hostile::LinkToRandom:
        std::filesystem::create_symlink("/dev/urandom", path);
        break;
    case Hostile::Sparse:
        ASSERT_NO_FATAL_FAILURE(CreateEmptyFile(path));
        std::filesystem::resize_file(path, size);
        break;
    case Hostile::Folder:
        std::filesystem::create_directory(path);
        break;
    case Hostile::Unreadable:
        ASSERT_NO_FATAL_FAILURE(CreateEmptyFile(path));
        std::filesystem::permissions(path, std::filesystem::perms::none);
        break;
    }
}

// Runs the rest of a scope as a user who may not read a file with no
// permissions; root reads anything. Skips the test when that cannot be had.
class AsUnprivilegedUser {
public:
    static constexpr uid_t Nobody = 65534;

    AsUnprivilegedUser()
    {
        if (geteuid() != 0)
            return;
        // The folders on the way must stay searchable for that user.
        for (std::filesystem::path folder = std::filesystem::current_path(); folder != folder.parent_path();
             folder = folder.parent_path()) {
            struct stat status { };
            if (stat(folder.c_str(), &status) == 0 && (status.st_mode & S_IXOTH) == 0) {
                m_skip = "folder " + folder.string() + " is closed to other users";
                return;
            }
        }
        if (seteuid(Nobody) != 0)
            m_skip = "cannot act as another user";
        else
            m_switched = true;
    }
    ~AsUnprivilegedUser()
    {
        if (m_switched && seteuid(0) != 0)
            std::abort();
    }
    AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
    AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

    // Why the scope cannot run as such a user; empty when it does.
    const std::string& Skip() const { return m_skip; }

private:
    bool m_switched = false;
    std::string m_skip;
};

// Ends the test program when a scope has not finished after a generous time:
// a test that blocks would otherwise wait for the test runner's timeout.
class Watchdog {
public:
    explicit Watchdog(std::string what, std::chrono::seconds patience = std::chrono::seconds(30))
        : m_thread([this, what = std::move(what), patience] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, patience, [this] { return m_finished; })) {
                std::fprintf(stderr, "%s did not finish within %lld s\n", what.c_str(), (long long)patience.count());
                std::_Exit(3);
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

namespace allocation {
// While above zero, a single allocation larger than this fails with
// std::bad_alloc, as it would on a machine that has not got the memory.
inline std::atomic<std::size_t> Ceiling { 0 };
inline std::atomic<std::size_t> Largest { 0 };
}

// Refuses any single allocation above a ceiling for the rest of a scope and
// measures the largest one made and how much the peak resident size grew.
class AllocationCeiling {
public:
    explicit AllocationCeiling(std::size_t ceiling)
        : m_peakBefore(PeakKilobytes())
    {
        allocation::Largest = 0;
        allocation::Ceiling = ceiling;
    }
    ~AllocationCeiling() { allocation::Ceiling = 0; }
    AllocationCeiling(const AllocationCeiling&) = delete;
    AllocationCeiling& operator=(const AllocationCeiling&) = delete;

    std::size_t Largest() const { return allocation::Largest; }
    // The peak is the whole process's so far: an earlier, larger peak hides
    // the growth, never inflates it.
    std::size_t PeakGrowth() const { return (PeakKilobytes() - m_peakBefore) * 1024; }

private:
    static std::size_t PeakKilobytes()
    {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return std::size_t(usage.ru_maxrss);
    }

    std::size_t m_peakBefore;
};

void* operator new(std::size_t size)
{
    const std::size_t ceiling = allocation::Ceiling;
    if (ceiling != 0) {
        if (size > ceiling)
            throw std::bad_alloc();
        std::size_t largest = allocation::Largest;
        while (size > largest && !allocation::Largest.compare_exchange_weak(largest, size)) { }
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete[](void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
