/* Preloaded into the program by end-to-end tests (LD_PRELOAD): appends the
 * name of each FluidSynth call that loads, stops or releases a tune to the
 * file named by WHITEOUT_FLUID_TRACE_FILE, one a line, then makes the call.
 * With WHITEOUT_FLUID_TICKS_FILE set, each block of samples the program
 * renders adds a line "WALL_CLOCK_MS TICK FRAMES THREAD" there: where in
 * the tune the block starts, and which thread rendered it. The program itself prints nothing and writes no file, so
 * this is how a test sees its tune stopped and closed as it ends, and keep
 * to time. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <fluidsynth.h>
#include <stdlib.h>
#include <string.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

static void append(const char* variable, const char* line, size_t length)
{
    const char* path = getenv(variable);
    if (path == NULL)
        return;
    int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
        return;
    /* One write per line, so lines from several threads never mix. */
    if (write(file, line, length) < 0) { }
    close(file);
}

static void record(const char* name)
{
    char line[64];
    size_t length = strlen(name);
    memcpy(line, name, length);
    line[length] = '\n';
    append("WHITEOUT_FLUID_TRACE_FILE", line, length + 1);
}

/* The library's own function of that name; memcpy, since ISO C has no cast
 * from dlsym's object pointer to a function pointer. */
#define REAL(name, call)                        \
    __typeof__(&name) call;                     \
    do {                                        \
        void* symbol = dlsym(RTLD_NEXT, #name); \
        memcpy(&call, &symbol, sizeof call);    \
    } while (0)

/* The program's one player, for the position of each rendered block. */
static fluid_player_t* volatile the_player;

fluid_player_t* new_fluid_player(fluid_synth_t* synth)
{
    REAL(new_fluid_player, real);
    fluid_player_t* player = real(synth);
    the_player = player;
    record("new_fluid_player");
    return player;
}

int fluid_synth_write_float(fluid_synth_t* synth, int len, void* lout, int loff, int lincr, void* rout, int roff,
    int rincr)
{
    fluid_player_t* player = the_player;
    if (player != NULL) {
        /* Looked up, not linked: the library is preloaded into every tool a test runs. */
        REAL(fluid_player_get_current_tick, current_tick);
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        char line[96];
        int length = snprintf(line, sizeof line, "%lld %d %d %ld\n",
            (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000, current_tick(player), len, (long)gettid());
        if (length > 0 && (size_t)length < sizeof line)
            append("WHITEOUT_FLUID_TICKS_FILE", line, (size_t)length);
    }
    REAL(fluid_synth_write_float, real);
    return real(synth, len, lout, loff, lincr, rout, roff, rincr);
}

int fluid_player_stop(fluid_player_t* player)
{
    record("fluid_player_stop");
    REAL(fluid_player_stop, real);
    return real(player);
}

void delete_fluid_player(fluid_player_t* player)
{
    the_player = NULL;
    record("delete_fluid_player");
    REAL(delete_fluid_player, real);
    real(player);
}
