// Hooks between the platform layer's own units; not for the game.
#pragma once

#include "platform.h"

namespace platform_detail {

// Drawing: back to the start state (white, opaque, alpha blend, scale 1, no rotation, origin 0,
// full viewport, mask colour magenta, no auto mid handle) and no screen. Called by platform_init.
void graphics_reset();
// Audio: stops and forgets every channel and the sound records; closes the device. Called by platform_init.
void audio_reset();
// Input and clock: clears every key, button, typed character and the virtual clock. Called by platform_init.
void input_reset();
void clock_reset();
// Messages recorded in headless mode. Called by platform_init.
void dialogs_reset();

// Clock: the raw clock reading in milliseconds (virtual in headless mode).
int64_t now_ms();

// Journal (journal.cpp): every entry handed to the game goes through journal(); while a replay runs,
// the readings come from the recording through the replay_* functions instead of the machine.
void journal(const JournalEntry& e);
bool replaying();
int replay_clock();
uint32_t replay_seed(uint32_t asked);
int64_t replay_calendar();
bool replay_confirm();
void replay_online(const std::string& host, int port);
void replay_poll();            // the events of the frame's poll
void replay_viewer_closed();   // the window was closed during a replay
// Stops recording and replaying. Called by platform_init; the observer stays.
void journal_reset();
// Files and TCP: a stream over a connected socket, and the limit for waiting on a line (5000 ms).
StreamPtr make_socket_stream(int fd);
void set_tcp_read_timeout_ms(int ms);

}  // namespace platform_detail
