/* The floor for whiteout's shimmer on X11: a plain xcb program with a 320x320
 * white window whose four 1-px edges get new pale noise every 60 ms, each
 * edge sent as one PutImage. bench/cpu_xcb_floor.sh measures whiteout
 * against it, side by side. */
#include <xcb/xcb.h>

#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* The window's side in pixels, and the milliseconds between two frames of noise. */
enum { ClientSize = 320,
    NoiseInterval = 60 };

/* Monotonic, so changes to the wall clock don't move the schedule. */
static int64_t NowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static uint32_t NoisePixel(void)
{
    /* rand() % 47 is 0 to 46, so each channel is 208 to 254 and every pixel stays pale. */
    const uint32_t red = 208 + (uint32_t)(rand() % 47);
    const uint32_t green = 208 + (uint32_t)(rand() % 47);
    const uint32_t blue = 208 + (uint32_t)(rand() % 47);
    return red << 16 | green << 8 | blue;
}

static void PutStrip(xcb_connection_t* connection, xcb_window_t window, xcb_gcontext_t gc, uint8_t depth,
    const uint32_t* pixels, uint16_t width, uint16_t height, int16_t x, int16_t y)
{
    /* Sends width × height 4-byte pixels: a 320 × 1 strip is 1,280 bytes. */
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, width, height, x, y, 0, depth,
        (uint32_t)width * height * sizeof(uint32_t), (const uint8_t*)pixels);
}

int main(void)
{
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fputs("cannot open the display\n", stderr);
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    /* The strips hold 32-bit pixels, so only these depths are accepted. */
    if (screen->root_depth != 24 && screen->root_depth != 32) {
        fputs("needs a 24- or 32-bit TrueColor screen\n", stderr);
        return 1;
    }

    const xcb_window_t window = xcb_generate_id(connection);
    /* The values must follow the order of the mask bits: the background pixel before the event
       mask. */
    const uint32_t values[] = { screen->white_pixel, XCB_EVENT_MASK_EXPOSURE };
    /* Where whiteout's window is, wholly on screen: clipped strips cost less. */
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 263, 135, ClientSize, ClientSize, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, window, 0, NULL);
    xcb_map_window(connection, window);
    xcb_flush(connection);

    srand((unsigned)NowMs());
    static uint32_t top[ClientSize], bottom[ClientSize], left[ClientSize], right[ClientSize];
    int64_t due = NowMs() + NoiseInterval;
    /* Polling the connection's descriptor lets events wake the loop before the frame is due. */
    struct pollfd events = { xcb_get_file_descriptor(connection), POLLIN, 0 };
    for (;;) {
        const int64_t wait = due - NowMs();
        /* When the frame is already late, wait is zero or less and the loop draws at once. */
        if (wait > 0)
            poll(&events, 1, (int)wait);
        xcb_generic_event_t* event;
        while ((event = xcb_poll_for_event(connection)))
            free(event);
        /* The program ends with 0 once the connection fails or closes. */
        if (xcb_connection_has_error(connection))
            return 0;
        /* Woken early by an event, the loop goes back to waiting. */
        if (NowMs() < due)
            continue;
        /* Advancing from the last due time keeps a fixed 60 ms rhythm, and a late frame makes the
           next one come sooner. */
        due += NoiseInterval;
        for (int i = 0; i < ClientSize; ++i)
            top[i] = bottom[i] = left[i] = right[i] = NoisePixel();
        PutStrip(connection, window, gc, screen->root_depth, top, ClientSize, 1, 0, 0);
        PutStrip(connection, window, gc, screen->root_depth, bottom, ClientSize, 1, 0, ClientSize - 1);
        PutStrip(connection, window, gc, screen->root_depth, left, 1, ClientSize, 0, 0);
        PutStrip(connection, window, gc, screen->root_depth, right, 1, ClientSize, ClientSize - 1, 0);
        /* One flush sends all four PutImage requests together. */
        xcb_flush(connection);
    }
}
