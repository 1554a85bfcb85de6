/* Preloaded into the program by end-to-end tests (LD_PRELOAD): appends the
 * name of each FluidSynth call that loads, stops or releases a tune to the
 * file named by WHITEOUT_FLUID_TRACE_FILE, one a line, then makes the call.
 * The program itself prints nothing and writes no file, so this is how a test
 * sees its tune stopped and closed as it ends. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <fluidsynth.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void record(const char* name)
{
    const char* path = getenv("WHITEOUT_FLUID_TRACE_FILE");
    if (path == NULL)
        return;
    int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
        return;
    /* One write per line, so lines from several threads never mix. */
    char line[64];
    size_t length = strlen(name);
    memcpy(line, name, length);
    line[length] = '\n';
    if (write(file, line, length + 1) < 0) { }
    close(file);
}

/* The library's own function of that name; memcpy, since ISO C has no cast
 * from dlsym's object pointer to a function pointer. */
#define REAL(name, call)                        \
    __typeof__(&name) call;                     \
    do {                                        \
        void* symbol = dlsym(RTLD_NEXT, #name); \
        memcpy(&call, &symbol, sizeof call);    \
    } while (0)

fluid_player_t* new_fluid_player(fluid_synth_t* synth)
{
    REAL(new_fluid_player, real);
    fluid_player_t* player = real(synth);
    record("new_fluid_player");
    return player;
}

int fluid_player_stop(fluid_player_t* player)
{
    record("fluid_player_stop");
    REAL(fluid_player_stop, real);
    return real(player);
}

void delete_fluid_player(fluid_player_t* player)
{
    record("delete_fluid_player");
    REAL(delete_fluid_player, real);
    real(player);
}
