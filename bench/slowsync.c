// fsync and fdatasync made slower, as on a slow disk, for the benchmarks: preloaded into a
// process (LD_PRELOAD), each call sleeps first and then does the real one.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <time.h>

// How much longer each sync takes, and how many there were so far; the benchmark reads both
// (dlsym) to see that it runs with them.
int kovrel_slowsync_msecs = 20;
long kovrel_slowsync_calls = 0;

static int (*real_fsync)(int);
static int (*real_fdatasync)(int);

// Looked up before main, so no two threads race for them.
__attribute__((constructor)) static void find_real_syncs(void)
{
    real_fsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    real_fdatasync = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
}

static void slow_down(void)
{
    __atomic_fetch_add(&kovrel_slowsync_calls, 1, __ATOMIC_RELAXED);
    struct timespec left = {0, kovrel_slowsync_msecs * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int fsync(int fd)
{
    const int saved = errno;
    slow_down();
    errno = saved;
    return real_fsync(fd);
}

int fdatasync(int fd)
{
    const int saved = errno;
    slow_down();
    errno = saved;
    return real_fdatasync(fd);
}
